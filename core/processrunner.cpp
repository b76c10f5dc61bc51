#include "processrunner.h"

#include "childguard.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace processrunner {

namespace {

// How often a wait looks whether the process is ending.
constexpr int kSliceMs = 50;

std::mutex g_mutex;
int g_stopping = 0; // Stopping objects alive; g_mutex

bool stopping() {
    std::lock_guard lock(g_mutex);
    return g_stopping > 0;
}

} // namespace

Stopping::Stopping() {
    std::lock_guard lock(g_mutex);
    ++g_stopping;
}

Stopping::~Stopping() {
    std::lock_guard lock(g_mutex);
    --g_stopping;
}

QString findTool(const QString& name) {
    static QMutex mutex;
    static QHash<QPair<QString, QByteArray>, QString> found;
    // A changed PATH is a new search: tests and callers that narrow it get what it now holds.
    const QPair<QString, QByteArray> key(name, qgetenv("PATH"));
    QMutexLocker lock(&mutex);
    const auto it = found.constFind(key);
    if (it != found.constEnd())
        return *it;
    const QString path = QStandardPaths::findExecutable(name);
    // A tool that is missing may be installed while the program runs; only hits are kept.
    if (!path.isEmpty())
        found.insert(key, path);
    return path;
}

Result run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout,
           int inherited) {
    Result result;
    if (program.isEmpty())
        return result;
    if (stopping()) {
        result.stopped = true;
        return result;
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // The tools read invoices; they have no business with the key of the settings database.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("BRUNVELT_DB_KEY"));
    process.setProcessEnvironment(environment);
    // The parent-death signal is sent when the thread that forks ends: run() waits for the
    // program on that thread, so it never ends first. A parent that died before the signal was
    // set is seen by the parent's id having changed.
    const pid_t parent = ::getpid();
    const int guard = childguard::channel();
    process.setChildProcessModifier([parent, guard, inherited] {
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        // Kept open across exec in this child only: the descriptor is close-on-exec in this
        // process, so a tool another thread starts meanwhile does not get it.
        if (inherited >= 0 && ::fcntl(inherited, F_SETFD, 0) != 0)
            ::_exit(127);
        childguard::watchSelf(guard);
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(30000)) {
        // A start still under way has an unreaped child, whose pid still names our group and
        // nobody else's; one that failed has been reaped and left no pid.
        const pid_t child = static_cast<pid_t>(process.processId());
        if (child > 0)
            ::kill(-child, SIGKILL);
        process.kill();
        process.waitForFinished(5000);
        childguard::sweep();
        return result;
    }
    result.started = true;
    const pid_t group = static_cast<pid_t>(process.processId());

    // Waited for in slices, so that a process that is ending cuts the wait short.
    QDeadlineTimer deadline(std::max<qint64>(1, timeout.count()));
    std::optional<QDeadlineTimer> grace;
    bool finished = false;
    while (!finished) {
        if (!grace && stopping())
            grace.emplace(kStopGrace.count());
        const qint64 left =
            std::min(deadline.remainingTime(), grace ? grace->remainingTime() : qint64(kSliceMs));
        finished = process.waitForFinished(static_cast<int>(std::clamp<qint64>(left, 1, kSliceMs)));
        if (finished || process.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired()) {
            result.timedOut = true;
            break;
        }
        if (grace && grace->hasExpired()) {
            result.stopped = true;
            break;
        }
    }
    if (result.timedOut || result.stopped) {
        // The leader is not reaped yet, so its pid still names our group and nobody else's.
        if (group > 0)
            ::kill(-group, SIGKILL);
        process.kill();
        process.waitForFinished(10000);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
    } else {
        result.exitCode = process.exitCode();
    }
    childguard::forget(group);
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

} // namespace processrunner
