#include "processrunner.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace processrunner {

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

Result run(const QString& program, const QStringList& arguments,
           std::chrono::milliseconds timeout) {
    Result result;
    if (program.isEmpty())
        return result;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // The tools read invoices; they have no business with the key of the settings database.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("BRUNVELT_DB_KEY"));
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.started = true;

    const int ms = static_cast<int>(std::max<qint64>(1, timeout.count()));
    if (!process.waitForFinished(ms)) {
        result.timedOut = true;
        // The leader is not reaped yet, so its pid still names our group and nobody else's.
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        process.kill();
        process.waitForFinished(10000);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
    } else {
        result.exitCode = process.exitCode();
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

} // namespace processrunner
