// The watcher that ends the tools' process groups when the program dies signals only groups that
// are still the program's own: a tool that could not start leaves nothing to it, so a process that
// takes the tool's number afterwards, with a group of its own, lives on when the program is
// killed. And failed starts do not fill its table: a tool started after thousands of them is still
// ended, with its own child, when the program is killed. Both also where the system refuses
// pidfd_open. A watcher that does not answer holds neither a start nor a stop.
//
// The same executable plays the other parts, chosen by its first argument (PIDFD is "refused" to
// have pidfd_open refused to the program and all it starts, "given" to leave it as it is):
//   --namespace-init KIND DIR PID PIDFD  the first process of a private pid namespace: starts the
//                                        program below, reaps what is left to it, and says on
//                                        stdout what became of the process at PID
//   --program KIND DIR PID PIDFD         the program: runs a tool of kind KIND whose child gets
//                                        pid PID, puts a process of its own group at PID, and
//                                        kills itself; or, KIND "no answer", stops its watcher
//                                        and kills itself while the child waits, and the first
//                                        process puts its own at PID before the watcher reads
//   --many-failures DIR COUNT TOOL PIDFD the program: COUNT tools that cannot start, "failed" on
//                                        stdout, then TOOL, waited for until it is killed
//   --watcher-stopped HOW                the program whose watcher is stopped: "ok" on stdout
//                                        when its starts came out as expected
//   --watcher-under-signals              the program that starts its watcher while its group
//                                        gets a storm of a signal it handles: on stdout, the
//                                        watcher's caught and blocked signals and how often the
//                                        program's handler ran outside the program

#include "core/childguard.h"
#include "core/processrunner.h"
#include "neverendingtool.h"
#include "proctree.h"
#include "refusedpidfd.h"
#include "testsupport.h"

#include <QProcess>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char kNamespaceInit[] = "--namespace-init";
const char kProgram[] = "--program";
const char kManyFailures[] = "--many-failures";
const char kWatcherStopped[] = "--watcher-stopped";
const char kWatcherUnderSignals[] = "--watcher-under-signals";
const char kRefused[] = "refused";

using proctree::childrenOf;
using proctree::readAll;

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

int say(const char* text, int code) {
    std::printf("%s\n", text);
    std::fflush(stdout);
    return code;
}

// The descriptors this process holds open.
qsizetype openDescriptors() {
    return QDir("/proc/self/fd")
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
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

// A process of the caller's own at target, with a group of its own: the number is free once
// nothing holds the tool's group any more, until then another pid comes out. 0 when it stayed
// taken, -1 when the namespace's last pid cannot be set.
pid_t victimAt(pid_t target) {
    for (int attempt = 0; attempt < 6000; ++attempt) {
        if (!setLastPid(target - 1))
            return -1;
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
            return 0;
        ::setpgid(victim, victim);
        if (victim == target)
            return victim;
        ::kill(victim, SIGKILL);
        ::waitpid(victim, nullptr, 0);
        ::usleep(10000);
    }
    return 0;
}

pid_t processNamed(const QByteArray& name) {
    for (const pid_t pid : proctree::allProcesses()) {
        if (proctree::statOf(pid).name == name)
            return pid;
    }
    return 0;
}

// Stops the program's watcher, which it has started already (it names itself a moment later);
// its pid, 0 when it cannot.
pid_t stopWatcher() {
    pid_t watcher = 0;
    if (!QTest::qWaitFor(
            [&] { return (watcher = proctree::childNamed(::getpid(), "brunvelt-watch")) > 0; },
            120000) ||
        ::kill(watcher, SIGSTOP) != 0)
        return 0;
    return QTest::qWaitFor([&] { return proctree::statOf(watcher).state == 'T'; }, 120000) ? watcher
                                                                                           : 0;
}

// The child of the program other than its watcher, 0 while there is none.
pid_t toolChild(pid_t watcher) {
    for (const auto& child : childrenOf(::getpid())) {
        if (child.first != watcher)
            return child.first;
    }
    return 0;
}

// The watcher stopped, a tool's child waits at target for its answer, and the program is killed:
// the child goes with it, and the first process of the namespace puts a process of its own at the
// number before the watcher reads the child's word.
int killedWhileUnanswered(pid_t target) {
    if (childguard::channel() < 0)
        return say("no watcher", 2);
    const pid_t watcher = stopWatcher();
    if (watcher <= 0)
        return say("the watcher cannot be stopped", 2);
    std::atomic<bool> lastPidSet{true};
    // The thread is made first: it would otherwise take the number asked for.
    std::thread starter([&] {
        if (!setLastPid(target - 1)) {
            lastPidSet = false;
            return;
        }
        processrunner::run("/bin/true", {}, std::chrono::minutes(1));
    });
    pid_t child = 0;
    const bool seen = QTest::qWaitFor(
        [&] {
            child = toolChild(watcher);
            return child > 0 || !lastPidSet;
        },
        120000);
    if (child == target) {
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
    starter.join();
    if (!lastPidSet)
        return say("skip: cannot set the namespace's last pid", 12);
    return say(seen ? "the tool's child did not get the pid asked for"
                    : "hang: the tool's child was not seen",
               10);
}

// The program in the namespace. Its messages go to stdout, which it shares with the first
// process; "skip: ..." when this machine cannot do what the test needs.
int runProgram(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6)
        return say("usage", 2);
    const QString kind = QString::fromLocal8Bit(argv[2]);
    const QString dir = QString::fromLocal8Bit(argv[3]);
    const pid_t target = pid_t(std::atoi(argv[4]));
    if (qstrcmp(argv[5], kRefused) == 0 && !refusedpidfd::refusedHere())
        return say("pidfd_open is not refused", 2);
    if (kind == "no answer")
        return killedWhileUnanswered(target);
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

    const pid_t victim = victimAt(target);
    if (victim == target) {
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
    return victim < 0 ? say("skip: cannot set the namespace's last pid", 12)
                      : say("the number stayed taken", 10);
}

// The first process of the namespace: every orphan comes to it. One thread, no Qt application.
int runNamespaceInit(char** argv) {
    const pid_t target = pid_t(std::atoi(argv[4]));
    const bool refused = qstrcmp(argv[5], kRefused) == 0;
    const pid_t program = ::fork();
    if (program == 0) {
        if (refused)
            refusedpidfd::installOrExit();
        char* args[] = {argv[0], const_cast<char*>(kProgram), argv[2], argv[3], argv[4], argv[5],
                        nullptr};
        ::execv("/proc/self/exe", args);
        ::_exit(127);
    }
    if (program < 0)
        return say("cannot fork", 2);
    // Made here, once the program and the tool's child are gone, when the program could not.
    bool victimMade = qstrcmp(argv[2], "no answer") != 0;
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
            } else if (pid == target && victimMade) {
                victimGone = true;
                victimStatus = status;
            }
        }
        if (programGone && !victimMade && proctree::statOf(target).state == 0) {
            const pid_t victim = victimAt(target);
            if (victim <= 0)
                return say(victim < 0 ? "skip: cannot set the namespace's last pid"
                                      : "the number stayed taken",
                           victim < 0 ? 12 : 10);
            victimMade = true;
            const pid_t watcher = processNamed("brunvelt-watch");
            if (watcher <= 0 || ::kill(watcher, SIGCONT) != 0)
                return say("no stopped watcher left by the program", 1);
        }
        if (programGone && victimMade && !othersLeft(target))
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
    if (argc != 6)
        return say("usage", 2);
    if (qstrcmp(argv[5], kRefused) == 0 && !refusedpidfd::refusedHere())
        return say("pidfd_open is not refused", 2);
    const QString broken = QString::fromLocal8Bit(argv[2]) + "/broken";
    if (!writeTool(broken, "echo this file names no interpreter\n"))
        return say("cannot write the tool", 2);
    const int count = std::atoi(argv[3]);
    // What this process holds open once a tool has run and one has failed; no start may leave
    // more behind, or a run of failing tools ends unable to open its own files.
    qsizetype held = 0;
    for (int i = 0; i < count; ++i) {
        // Now and then a tool that runs and ends, whose group is forgotten the usual way.
        const bool runs = i % 100 == 0;
        const processrunner::Result result = processrunner::run(
            runs ? QStringLiteral("/bin/true") : broken, {}, std::chrono::minutes(1));
        if (runs ? !result.succeeded() : result.started)
            return say("a start did not come out as expected", 11);
        if (i == 1)
            held = openDescriptors();
    }
    if (openDescriptors() > held)
        return say(QByteArray("descriptors left: " + QByteArray::number(held) + " before, " +
                              QByteArray::number(openDescriptors()) + " after")
                       .constData(),
                   11);
    say("failed", 0);
    processrunner::run(QString::fromLocal8Bit(argv[4]), {}, std::chrono::minutes(30));
    return say("the never-ending tool ended", 1);
}

// The program whose watcher stops answering after a tool has run: a start then fails as a start
// does (no answer in time, or a socket so full that the watch cannot be told at all, while no
// forget waits for the watcher), or as a stopped one when the program starts to end meanwhile.
// Once the watcher reads again tools run, and it is left holding nothing.
int runWatcherStopped(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return say("usage", 2);
    const QByteArray how = argv[2];
    const auto tool = [] { return processrunner::run("/bin/true", {}, std::chrono::minutes(1)); };
    if (!tool().succeeded())
        return say("a tool did not run", 11);
    const pid_t watcher = stopWatcher();
    if (watcher <= 0)
        return say("the watcher cannot be stopped", 2);
    std::printf("watcher %d\n", int(watcher));
    // However this ends: a stopped watcher would outlive it.
    const struct GoOn {
        pid_t watcher;
        ~GoOn() { ::kill(watcher, SIGCONT); }
    } goOn{watcher};

    processrunner::Result result;
    bool stopped = false;
    if (how == "no answer") {
        result = tool();
    } else if (how == "socket full") {
        // Far more than the socket holds: the rest waits in the program.
        for (int i = 0; i < 100000; ++i)
            childguard::forget(childguard::nextStart());
        result = tool();
    } else if (how == "program ending") {
        // Only the stop may end this wait, however long the stopper takes to see the child.
        childguard::setAnswerWaitForTesting(std::chrono::hours(1));
        std::optional<processrunner::Stopping> ending;
        // The program starts to end while the tool's child waits for the answer.
        std::thread stopper([&] {
            for (int round = 0; round < 12000 && toolChild(watcher) == 0; ++round)
                ::usleep(10000);
            ending.emplace();
        });
        result = tool();
        stopper.join();
        stopped = true;
    } else {
        return say("usage", 2);
    }
    if (result.started || result.stopped != stopped)
        return say("the start did not come out as expected", 11);

    ::kill(watcher, SIGCONT);
    if (!QTest::qWaitFor([&] { return tool().succeeded(); }, 300000))
        return say("hang: no tool ran once the watcher read again", 2);
    if (!QTest::qWaitFor([&] { return childrenOf(watcher).isEmpty(); }, 120000))
        return say("the watcher holds groups", 11);
    return say("ok", 0);
}

pid_t g_program = 0;
// In memory the watcher shares with the program after the fork: a handler run there counts.
std::atomic<int>* g_handledElsewhere = nullptr;

void onStorm(int) {
    if (::getpid() != g_program)
        g_handledElsewhere->fetch_add(1);
}

// A "SigCgt:" or "SigBlk:" mask of pid's status, as it stands there.
QByteArray maskOf(pid_t pid, const QByteArray& field) {
    for (const QByteArray& line : readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed();
    }
    return "?";
}

int runWatcherUnderSignals() {
    if (::setpgid(0, 0) != 0)
        return 2;
    g_program = ::getpid();
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return 2;
    g_handledElsewhere = new (shared) std::atomic<int>(0);
    struct sigaction action = {};
    action.sa_handler = onStorm;
    action.sa_flags = SA_RESTART;
    // One the watcher ignores of its own accord, one it does not.
    ::sigaction(SIGUSR1, &action, nullptr);
    ::sigaction(SIGWINCH, &action, nullptr);
    std::atomic<bool> done{false};
    std::vector<std::thread> storm;
    for (const int signal : {SIGUSR1, SIGWINCH}) {
        storm.emplace_back([&done, signal] {
            while (!done)
                ::kill(0, signal);
        });
    }
    ::usleep(2000);
    if (childguard::channel() < 0)
        return 2;
    ::usleep(20000);
    done = true;
    for (std::thread& thread : storm)
        thread.join();
    const pid_t watcher = proctree::childNamed(g_program, "brunvelt-watch");
    std::printf("caught %s blocked %s elsewhere %d\n", maskOf(watcher, "SigCgt:").constData(),
                maskOf(watcher, "SigBlk:").constData(), g_handledElsewhere->load());
    return 0;
}

} // namespace

class TestChildGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failedStartLeavesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pidfd");
        for (const char* pidfd : {"given", kRefused}) {
            for (const char* kind : {"no interpreter line", "missing interpreter", "noexec mount",
                                     "ran and ended", "no answer"})
                QTest::addRow("%s, pidfd_open %s", kind, pidfd) << kind << pidfd;
        }
    }
    // The tool's child gets a known pid in a namespace of its own; after the run a process of the
    // program's, with a group of its own, gets that pid, and the program is killed. That process
    // is not the tool's: the watcher must leave it alone. Or the program is killed while the
    // child waits for the answer of a watcher that is stopped, and that process gets the pid
    // before the watcher reads on.
    void failedStartLeavesNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, pidfd);
        if (pidfd == kRefused && !refusedpidfd::available())
            QSKIP("no seccomp filter can be installed here");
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
        init.start("unshare",
                   namespaces + QStringList{QCoreApplication::applicationFilePath(), kNamespaceInit,
                                            kind, dir.path(), "4000", pidfd});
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

    void manyFailedStarts_data() {
        QTest::addColumn<QString>("pidfd");
        QTest::newRow("pidfd_open given") << "given";
        QTest::newRow("pidfd_open refused") << kRefused;
    }
    // Thousands of failed starts, some successful ones between, then a tool that never ends and
    // starts a child: the program is killed, and neither is left.
    void manyFailedStarts() {
        QFETCH(QString, pidfd);
        if (pidfd == kRefused && !refusedpidfd::available())
            QSKIP("no seccomp filter can be installed here");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath("bin");
        const NeverEndingTool tool(bin, "tool", dir.filePath("starts"));
        QVERIFY(tool.ok());
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (pidfd == kRefused)
            program.setChildProcessModifier(refusedpidfd::installOrExit);
        program.start(QCoreApplication::applicationFilePath(),
                      {kManyFailures, dir.path(), "2000", bin + "/tool", pidfd});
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

    // The program's handlers never run in the watcher, which is forked from the program's memory
    // with another thread's locks as they were: not while its group gets a storm of signals as
    // it is forked, and none is left in place there.
    void watcherLeavesTheProgramsHandlers() {
        int elsewhere = 0;
        for (int run = 0; run < 20; ++run) {
            QProcess program;
            program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            program.start(QCoreApplication::applicationFilePath(), {kWatcherUnderSignals});
            QVERIFY(program.waitForStarted(60000));
            QVERIFY2(program.waitForFinished(300000), "the program did not end");
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            const QList<QByteArray> said = program.readAllStandardOutput().trimmed().split(' ');
            QCOMPARE(said.size(), 6);
            // But for the C library's own (32 and 33), which no program can change.
            const quint64 library = (quint64(1) << 31) | (quint64(1) << 32);
            QCOMPARE(said[1].toULongLong(nullptr, 16) & ~library, quint64(0));
            QCOMPARE(said[3].toULongLong(nullptr, 16), quint64(0));
            elsewhere += said[5].toInt();
        }
        QCOMPARE(elsewhere, 0);
    }

    void watcherNotAnswering_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("no answer") << "no answer";
        QTest::newRow("socket full") << "socket full";
        QTest::newRow("program ending") << "program ending";
    }
    // The program's watcher is stopped: its starts come back, failed, and it ends; its watcher
    // goes with it.
    void watcherNotAnswering() {
        QFETCH(QString, how);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {kWatcherStopped, how});
        QVERIFY(program.waitForStarted(60000));
        QVERIFY2(program.waitForFinished(600000), "the program did not end");
        const QList<QByteArray> said = program.readAllStandardOutput().trimmed().split('\n');
        QVERIFY2(said.size() == 2 && said.first().startsWith("watcher "),
                 said.join('\n').constData());
        QCOMPARE(said.last(), QByteArray("ok"));
        QCOMPARE(program.exitCode(), 0);
        const pid_t watcher = pid_t(said.first().mid(8).toInt());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const proctree::Stat stat = proctree::statOf(watcher);
                         return stat.name != "brunvelt-watch" || stat.state == 'Z';
                     },
                     120000),
                 "the watcher outlived the program");
    }
};

int main(int argc, char** argv) {
    if (argc == 6 && qstrcmp(argv[1], kNamespaceInit) == 0)
        return runNamespaceInit(argv);
    if (argc > 1 && qstrcmp(argv[1], kProgram) == 0)
        return runProgram(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kManyFailures) == 0)
        return runManyFailures(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kWatcherStopped) == 0)
        return runWatcherStopped(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], kWatcherUnderSignals) == 0)
        return runWatcherUnderSignals();
    testsupport::PrivateHome home;
    QCoreApplication app(argc, argv);
    TestChildGuard tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_childguard.moc"
