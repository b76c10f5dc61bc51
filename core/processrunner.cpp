#include "processrunner.h"

#include "childguard.h"
#include "execline.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace processrunner {

namespace {

// How often a wait looks whether the process is ending.
constexpr int kSliceMs = 50;

std::mutex g_mutex;
int g_stopping = 0; // Stopping objects alive; g_mutex
// Readable while a Stopping lives, for the children between their fork and their program, which
// see nothing else of this process: -1 until made, and when it could not be. g_mutex
int g_stoppingFd = -1;

bool stopping() {
    std::lock_guard lock(g_mutex);
    return g_stopping > 0;
}

int stoppingFdLocked() {
    if (g_stoppingFd < 0)
        g_stoppingFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return g_stoppingFd;
}

int stoppingFd() {
    std::lock_guard lock(g_mutex);
    return stoppingFdLocked();
}

// What became of the child before its program: a byte on a pipe of its own, as a child that ends
// there is otherwise reported as a program that started and ended with 127.
enum ChildFailure : char { kNotStarted = 'n', kStopped = 's' };

// Both ends close-on-exec: the program does not get one, nor does a tool another thread starts.
class FailurePipe {
public:
    FailurePipe() {
        if (::pipe2(m_ends, O_CLOEXEC | O_NONBLOCK) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~FailurePipe() {
        for (const int end : m_ends) {
            if (end >= 0)
                ::close(end);
        }
    }
    FailurePipe(const FailurePipe&) = delete;
    FailurePipe& operator=(const FailurePipe&) = delete;

    bool ok() const { return m_ends[0] >= 0; }
    int writeEnd() const { return m_ends[1]; }
    // What the child said, once it has run its program or ended; 0 when it said nothing.
    char said() const {
        char failure = 0;
        while (::read(m_ends[0], &failure, 1) < 0 && errno == EINTR) {
        }
        return failure;
    }

private:
    int m_ends[2];
};

} // namespace

Stopping::Stopping() {
    std::lock_guard lock(g_mutex);
    if (++g_stopping == 1 && stoppingFdLocked() >= 0)
        ::eventfd_write(g_stoppingFd, 1);
}

Stopping::~Stopping() {
    std::lock_guard lock(g_mutex);
    eventfd_t count;
    if (--g_stopping == 0 && g_stoppingFd >= 0)
        ::eventfd_read(g_stoppingFd, &count);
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
    // The child runs the program itself, once its channels are in place: where QProcess runs it
    // and that fails (no "#!", a missing interpreter, a noexec mount), Qt keeps a descriptor of the
    // start open for good, one more with every tool that cannot start, until this process can
    // open no file at all. The tools read invoices; they have no business with the key of the
    // settings database.
    const ExecLine line(program, arguments, {QByteArrayLiteral("BRUNVELT_DB_KEY")});
    // The parent-death signal is sent when the thread that forks ends: run() waits for the
    // program on that thread, so it never ends first. A parent that died before the signal was
    // set is seen by the parent's id having changed.
    const pid_t parent = ::getpid();
    const int guard = childguard::channel();
    const childguard::Start start = childguard::nextStart();
    const int abandon = stoppingFd();
    const FailurePipe failure;
    if (!failure.ok())
        return result;
    process.setChildProcessModifier(
        [parent, guard, inherited, start, abandon, report = failure.writeEnd(), &line] {
            const auto fail = [report](ChildFailure why) {
                [[maybe_unused]] const ssize_t written = ::write(report, &why, 1);
                ::_exit(127);
            };
            ::setpgid(0, 0);
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                fail(kNotStarted);
            // Kept open across exec in this child only: the descriptor is close-on-exec in this
            // process, so a tool another thread starts meanwhile does not get it.
            if (inherited >= 0 && ::fcntl(inherited, F_SETFD, 0) != 0)
                fail(kNotStarted);
            switch (childguard::watchSelf(guard, start, abandon)) {
            case childguard::Watch::Go:
                break;
            case childguard::Watch::NoAnswer:
                fail(kNotStarted);
                break;
            case childguard::Watch::Abandoned:
                fail(kStopped);
                break;
            }
            line.exec();
            fail(kNotStarted);
        });
    process.start(QIODevice::ReadOnly);
    const bool started = process.waitForStarted(30000);
    if (const char said = failure.said(); !started || said != 0) {
        // A start still under way, or a child that ended before its program, has an unreaped
        // child, whose pid still names our group and nobody else's; one that failed has been
        // reaped and left no pid.
        const pid_t child = static_cast<pid_t>(process.processId());
        if (child > 0)
            ::kill(-child, SIGKILL);
        process.kill();
        process.waitForFinished(5000);
        // After the child is gone: whatever it told the watcher came before this.
        childguard::forget(start);
        result.stopped = said == kStopped;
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
    childguard::forget(start);
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

} // namespace processrunner
