// The watcher that ends the tools' process groups when the program dies signals only groups that
// are still the program's own: a tool that could not start leaves nothing to it, so a process that
// takes the tool's number afterwards, with a group of its own, lives on when the program is
// killed. And failed starts do not fill its table: a tool started after thousands of them is still
// ended, with its own child, when the program is killed.
//
// The same executable plays the other parts, chosen by its first argument:
//   --namespace-init KIND DIR PID  the first process of a private pid namespace: starts the
//                                  program below, reaps what is left to it, and says on stdout
//                                  what became of the process at PID
//   --program KIND DIR PID         the program: runs a tool of kind KIND whose child gets pid PID,
//                                  puts a process of its own group at PID, and kills itself
//   --many-failures DIR COUNT TOOL the program: COUNT tools that cannot start, "failed" on
//                                  stdout, then TOOL, waited for until it is killed

#include "core/childguard.h"
#include "core/processrunner.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QProcess>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kNamespaceInit[] = "--namespace-init";
const char kProgram[] = "--program";
const char kManyFailures[] = "--many-failures";

// Tells the kernel of this pid namespace that pid was the last one it gave out.
bool setLastPid(pid_t pid) {
    const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray text = QByteArray::number(pid);
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

bool writeTool(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int say(const char* text, int code) {
    std::printf("%s\n", text);
    std::fflush(stdout);
    return code;
}

// The processes whose parent is parent, with their names.
QList<QPair<pid_t, QByteArray>> childrenOf(pid_t parent) {
    QList<QPair<pid_t, QByteArray>> found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QByteArray stat = readAll("/proc/" + entry + "/stat");
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state, then the parent's pid.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            found.append({pid, stat.mid(open + 1, close - open - 1)});
    }
    return found;
}

// Whether a process other than this one and except is left in this pid namespace.
bool othersLeft(pid_t except) {
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number && pid != ::getpid() && pid != except)
            return true;
    }
    return false;
}

// The program in the namespace. Its messages go to stdout, which it shares with the first
// process; "skip: ..." when this machine cannot do what the test needs.
int runProgram(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return say("usage", 2);
    const QString kind = QString::fromLocal8Bit(argv[2]);
    const QString dir = QString::fromLocal8Bit(argv[3]);
    const pid_t target = pid_t(std::atoi(argv[4]));
    QString tool = dir + "/tool";
    QByteArray script;
    if (kind == "no interpreter line") {
        script = "echo this file names no interpreter\n";
    } else if (kind == "missing interpreter") {
        script = "#!/nonexistent/interpreter\n";
    } else if (kind == "noexec mount") {
        const QString mounted = dir + "/noexec";
        if (!QDir().mkpath(mounted) ||
            ::mount("brunvelt-test", QFile::encodeName(mounted).constData(), "tmpfs",
                    MS_NOEXEC | MS_NOSUID | MS_NODEV, "mode=0700") != 0)
            return say("skip: cannot mount a noexec file system in the namespace", 13);
        tool = mounted + "/tool";
        script = "#!/bin/sh\nexit 0\n";
    } else if (kind == "ran and ended") {
        script = "#!/bin/sh\necho $$ > '" + QFile::encodeName(dir) + "/pid'\n";
    } else {
        return say("unknown kind", 2);
    }
    if (!writeTool(tool, script))
        return say("cannot write the tool", 2);
    // Started now, so that the tool's child is the next process made here.
    if (childguard::channel() < 0)
        return say("no watcher", 2);
    if (!setLastPid(target - 1))
        return say("skip: cannot set the namespace's last pid", 12);
    const processrunner::Result result = processrunner::run(tool, {}, std::chrono::minutes(1));
    const bool runs = kind == "ran and ended";
    if (result.started != runs || (runs && !result.succeeded()))
        return say("the tool's start did not come out as expected", 11);
    if (runs && readAll(dir + "/pid").trimmed() != QByteArray::number(target))
        return say("the tool's child did not get the pid asked for", 10);

    // A process of this program's own, with a group of its own, at the number. The number is free
    // once nothing holds the tool's group any more; until then another pid comes out.
    for (int attempt = 0; attempt < 6000; ++attempt) {
        if (!setLastPid(target - 1))
            return say("skip: cannot set the namespace's last pid", 12);
        const pid_t victim = ::fork();
        if (victim == 0) {
            // Nothing of the program's held open: its end of the watcher's socket keeps the
            // watcher waiting.
            ::close_range(0, ~0U, 0);
            ::setpgid(0, 0);
            for (;;)
                ::pause();
        }
        if (victim < 0)
            return say("cannot fork", 2);
        ::setpgid(victim, victim);
        if (victim == target) {
            std::fflush(stdout);
            ::kill(::getpid(), SIGKILL);
        }
        ::kill(victim, SIGKILL);
        ::waitpid(victim, nullptr, 0);
        ::usleep(10000);
    }
    return say("the number stayed taken", 10);
}

// The first process of the namespace: every orphan comes to it. One thread, no Qt application.
int runNamespaceInit(char** argv) {
    const pid_t target = pid_t(std::atoi(argv[4]));
    const pid_t program = ::fork();
    if (program == 0) {
        char* args[] = {argv[0], const_cast<char*>(kProgram), argv[2], argv[3], argv[4], nullptr};
        ::execv("/proc/self/exe", args);
        ::_exit(127);
    }
    if (program < 0)
        return say("cannot fork", 2);
    int programStatus = 0;
    bool programGone = false;
    int victimStatus = 0;
    bool victimGone = false;
    // Until the program, its watcher and whatever they left have gone: only the victim may stay.
    // The limit catches a hang only.
    for (int round = 0; round < 12000; ++round) {
        int status = 0;
        pid_t pid;
        while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
            if (pid == program) {
                programGone = true;
                programStatus = status;
            } else if (pid == target) {
                victimGone = true;
                victimStatus = status;
            }
        }
        if (programGone && !othersLeft(target))
            break;
        ::usleep(10000);
    }
    if (!programGone || othersLeft(target))
        return say("hang: processes were left in the namespace", 1);
    if (!WIFSIGNALED(programStatus) || WTERMSIG(programStatus) != SIGKILL)
        return say("the program did not get to its end", 1);
    if (victimGone) {
        std::printf("victim ended: %s %d\n", WIFSIGNALED(victimStatus) ? "signal" : "exit code",
                    WIFSIGNALED(victimStatus) ? WTERMSIG(victimStatus) : WEXITSTATUS(victimStatus));
        std::fflush(stdout);
        return 1;
    }
    const QByteArray stat = readAll(QString("/proc/%1/stat").arg(target));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || stat.mid(close + 2, 1) == "Z")
        return say("victim gone", 1);
    return say("victim alive", 0);
}

// The program of the many failed starts.
int runManyFailures(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return say("usage", 2);
    const QString broken = QString::fromLocal8Bit(argv[2]) + "/broken";
    if (!writeTool(broken, "echo this file names no interpreter\n"))
        return say("cannot write the tool", 2);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        // Now and then a tool that runs and ends, whose group is forgotten the usual way.
        const bool runs = i % 100 == 0;
        const processrunner::Result result = processrunner::run(
            runs ? QStringLiteral("/bin/true") : broken, {}, std::chrono::minutes(1));
        if (runs ? !result.succeeded() : result.started)
            return say("a start did not come out as expected", 11);
    }
    say("failed", 0);
    processrunner::run(QString::fromLocal8Bit(argv[4]), {}, std::chrono::minutes(30));
    return say("the never-ending tool ended", 1);
}

} // namespace

class TestChildGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failedStartLeavesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no interpreter line") << "no interpreter line";
        QTest::newRow("missing interpreter") << "missing interpreter";
        QTest::newRow("noexec mount") << "noexec mount";
        QTest::newRow("ran and ended") << "ran and ended";
    }
    // The tool's child gets a known pid in a namespace of its own; after the run a process of the
    // program's, with a group of its own, gets that pid, and the program is killed. That process
    // is not the tool's: the watcher must leave it alone.
    void failedStartLeavesNothing() {
        QFETCH(QString, kind);
        const QStringList namespaces = {"--user", "--map-root-user", "--pid",
                                        "--fork", "--mount-proc",    "--kill-child"};
        QProcess probe;
        probe.start("unshare", namespaces + QStringList{"true"});
        if (!probe.waitForFinished(120000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            QSKIP(qPrintable("no private pid namespace here: " +
                             QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess init;
        init.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        init.start("unshare", namespaces + QStringList{QCoreApplication::applicationFilePath(),
                                                       kNamespaceInit, kind, dir.path(), "4000"});
        QVERIFY(init.waitForStarted(60000));
        QVERIFY2(init.waitForFinished(300000), "the namespace did not end");
        const QString said = QString::fromLocal8Bit(init.readAllStandardOutput()).trimmed();
        for (const QString& line : said.split('\n')) {
            if (line.startsWith("skip: "))
                QSKIP(qPrintable(line.mid(6)));
        }
        QVERIFY2(said.endsWith("victim alive"), qPrintable(said));
        QCOMPARE(init.exitCode(), 0);
    }

    // Thousands of failed starts, some successful ones between, then a tool that never ends and
    // starts a child: the program is killed, and neither is left.
    void manyFailedStarts() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath("bin");
        const NeverEndingTool tool(bin, "tool", dir.filePath("starts"));
        QVERIFY(tool.ok());
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(),
                      {kManyFailures, dir.path(), "2000", bin + "/tool"});
        QVERIFY(program.waitForStarted(60000));
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return program.canReadLine() || program.state() == QProcess::NotRunning; },
                480000),
            "the failed starts did not end");
        QCOMPARE(program.readLine().trimmed(), QByteArray("failed"));
        QVERIFY2(tool.running(120000), "the never-ending tool did not start");

        const pid_t pid = pid_t(program.processId());
        pid_t watcher = 0;
        for (const auto& child : childrenOf(pid)) {
            if (child.second == "brunvelt-watch")
                watcher = child.first;
        }
        const auto held = childrenOf(watcher);

        QCOMPARE(::kill(pid, SIGKILL), 0);
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(tool.noneLeft(60000),
                 qPrintable(
                     QString("left running: %1 of the tool's processes").arg(tool.alive().size())));
        // The running tool's group is held; nothing is held for the others.
        QVERIFY2(watcher > 0, "no watcher among the program's children");
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().second, QByteArray("brunvelt-anchor"));
    }
};

int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], kNamespaceInit) == 0)
        return runNamespaceInit(argv);
    if (argc > 1 && qstrcmp(argv[1], kProgram) == 0)
        return runProgram(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kManyFailures) == 0)
        return runManyFailures(argc, argv);
    testsupport::PrivateHome home;
    QCoreApplication app(argc, argv);
    TestChildGuard tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_childguard.moc"
