// What a tool started by processrunner::run gets and what comes back: all it writes on either
// output however much it is, its exit code or the signal that ended it, a start that cannot be
// made reported as such and leaving nothing behind, only the descriptors meant for it, the
// signals as the program left them, its whole group ended on a time-out or a stop, nothing of it
// running in this process's place (no handler of the program runs in a starting child), and a
// start refused for want of descriptors waiting for another tool's end.
//
// The same executable plays the tools, chosen by its first argument:
//   --descriptors         prints the numbers of the descriptors it was started with
//   --signals             prints its blocked and ignored signals (as /proc shows them, in hex)
//   --signalled-starts N  a program of its own group that starts /bin/true N times on eight
//                         threads while it keeps sending SIGUSR1, which it handles, to its group;
//                         "ok" on stdout when no handler ran outside it and every tool ran
//   --without-pidfds      a program whose kernel refuses clone() a pidfd (as one before 5.2, or
//                         a filter, does): its tools' outputs, exit codes and time-outs come out
//                         as they do with one; "ok" on stdout, or what did not

#include "core/processrunner.h"
#include "descriptorsleft.h"
#include "proctree.h"
#include "testsupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

const char kDescriptors[] = "--descriptors";
const char kSignals[] = "--signals";
const char kSignalledStarts[] = "--signalled-starts";
const char kWithoutPidfds[] = "--without-pidfds";

// The tool: the descriptors it holds, but the one it lists them through.
int printDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return 1;
    std::vector<int> numbers;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(folder))
            numbers.push_back(std::atoi(entry->d_name));
    }
    ::closedir(folder);
    std::sort(numbers.begin(), numbers.end());
    for (const int number : numbers)
        std::printf("%d ", number);
    return 0;
}

// The tool: "SigBlk: ..." and "SigIgn: ..." from its status.
int printSignals() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0)
            std::fputs(line, stdout);
    }
    std::fclose(status);
    return 0;
}

pid_t g_program = 0;
std::atomic<int> g_handled{0};
std::atomic<int> g_handledElsewhere{0};

void onSignal(int) {
    if (::getpid() == g_program)
        ++g_handled;
    else
        ++g_handledElsewhere;
}

// The program whose group keeps getting a signal it handles while it starts tools. A child that
// is still in the group gets the signal too; its handler there would run in this process's
// memory.
int runSignalledStarts(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || ::setpgid(0, 0) != 0)
        return 2;
    g_program = ::getpid();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    const int starts = std::atoi(argv[2]);
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done) {
            ::kill(0, SIGUSR1);
            ::usleep(50);
        }
    });
    std::atomic<int> failed{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < 8; ++t) {
        starters.emplace_back([&] {
            for (int i = 0; i < starts / 8; ++i) {
                if (!processrunner::run("/bin/true", {}, 1min).succeeded())
                    ++failed;
            }
        });
    }
    for (std::thread& starter : starters)
        starter.join();
    done = true;
    signaller.join();
    std::printf("handled here %d, elsewhere %d; tools that did not run %d\n", g_handled.load(),
                g_handledElsewhere.load(), failed.load());
    if (g_handled == 0)
        return 3;
    if (g_handledElsewhere == 0 && failed == 0)
        std::printf("ok\n");
    return 0;
}

// clone() refused with EINVAL whenever it is asked for a pidfd, from now on, in this process and
// all it starts.
bool refusePidfds() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
        // The flags: the low half of the first argument on a little-endian machine.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_PIDFD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

int runWithoutPidfds(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!refusePidfds()) {
        std::printf("skip: no seccomp filter can be installed here\n");
        return 0;
    }
    int pidfd = -1;
    const pid_t probe =
        pid_t(::syscall(SYS_clone, CLONE_PIDFD | SIGCHLD, nullptr, &pidfd, nullptr, nullptr));
    if (probe == 0)
        ::_exit(0);
    if (probe > 0 || errno != EINVAL) {
        std::printf("clone still gives a pidfd\n");
        return 1;
    }
    const auto shell = [](const char* script, std::chrono::milliseconds timeout) {
        return processrunner::run("/bin/sh", {"-c", script}, timeout);
    };
    const processrunner::Result both =
        shell("head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero", 5min);
    if (!both.succeeded() || both.standardOutput.size() != 5000000 ||
        both.standardError.size() != 3000000) {
        std::printf("megabytes on both outputs did not come whole\n");
        return 1;
    }
    const processrunner::Result code = shell("echo out; exit 3", 5min);
    if (!code.started || code.crashed || code.exitCode != 3 || code.standardOutput != "out\n") {
        std::printf("the exit code did not come\n");
        return 1;
    }
    const processrunner::Result held = shell("sleep 600 & echo $!", 5min);
    if (!held.succeeded())
        return 1;
    ::kill(pid_t(held.standardOutput.trimmed().toInt()), SIGKILL);
    const processrunner::Result late = shell("sleep 600 & echo $!; exec sleep 600", 500ms);
    if (!late.timedOut) {
        std::printf("the time-out did not end the tool\n");
        return 1;
    }
    const pid_t sleeper = pid_t(late.standardOutput.trimmed().toInt());
    if (!QTest::qWaitFor(
            [sleeper] {
                const char state = proctree::statOf(sleeper).state;
                return state == 0 || state == 'Z';
            },
            60000)) {
        std::printf("the time-out left the tool's own process\n");
        return 1;
    }
    std::printf("ok\n");
    return 0;
}

QString self() {
    return QCoreApplication::applicationFilePath();
}

// The descriptors this process holds open.
qsizetype openDescriptors() {
    return QDir("/proc/self/fd")
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// This process's children but its watcher: tools left running or unreaped.
QList<QPair<pid_t, QByteArray>> toolsLeft() {
    QList<QPair<pid_t, QByteArray>> left;
    for (const auto& child : proctree::childrenOf(::getpid())) {
        if (child.second != "brunvelt-watch")
            left << child;
    }
    return left;
}

// Whether pid is gone, or only waits to be reaped (by init, or a subreaper).
bool goneBy(pid_t pid, std::chrono::milliseconds wait) {
    return QTest::qWaitFor(
        [pid] {
            const char state = proctree::statOf(pid).state;
            return state == 0 || state == 'Z';
        },
        int(wait.count()));
}

bool writeTool(const QString& path, const QByteArray& text, mode_t mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A mask of signals as /proc shows it in field of a status.
quint64 maskOf(const QByteArray& status, const char* field) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().toULongLong(nullptr, 16);
    }
    return ~0ULL;
}

void noHandling(int) {}

// The fewest descriptors that must be left for a tool to start, found by trying with ever more
// left while no other tool runs; -1 where even many do not do.
int descriptorsAStartNeeds() {
    for (int left = 0; left <= 64; ++left) {
        processrunner::Result r;
        {
            const DescriptorsLeft limit(left);
            if (!limit.ok())
                return -1;
            r = processrunner::run("/bin/true", {}, 1min);
        }
        if (r.succeeded())
            return left;
        if (r.started || r.startError != EMFILE)
            return -1;
    }
    return -1;
}

} // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputs_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qsizetype>("outputBytes");
        QTest::addColumn<qsizetype>("errorBytes");
        QTest::addColumn<int>("exitCode"); // -1: ended by a signal
        // Far more than a pipe holds, on the channel that is not read first, then on the other:
        // a tool waits for a reader of each in turn.
        QTest::newRow("megabytes on both outputs")
            << "head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero; "
               "head -c 1000000 /dev/zero >&2"
            << qsizetype(5000000) << qsizetype(4000000) << 0;
        QTest::newRow("nothing written") << "true" << qsizetype(0) << qsizetype(0) << 0;
        QTest::newRow("exit code")
            << "echo out; echo error >&2; exit 3" << qsizetype(4) << qsizetype(6) << 3;
        QTest::newRow("ended by a signal")
            << "echo before; kill -KILL $$" << qsizetype(7) << qsizetype(0) << -1;
    }
    void outputs() {
        QFETCH(QString, script);
        QFETCH(qsizetype, outputBytes);
        QFETCH(qsizetype, errorBytes);
        QFETCH(int, exitCode);
        const processrunner::Result r = processrunner::run("/bin/sh", {"-c", script}, 5min);
        QVERIFY(r.started);
        QVERIFY(!r.timedOut && !r.stopped);
        QCOMPARE(r.standardOutput.size(), outputBytes);
        QCOMPARE(r.standardError.size(), errorBytes);
        QCOMPARE(r.crashed, exitCode < 0);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.succeeded(), exitCode == 0);
        QCOMPARE(toolsLeft(), (QList<QPair<pid_t, QByteArray>>()));
    }

    // A process of the tool's own that keeps its output open does not hold the run once the
    // tool has ended.
    void outputHeldByAProcessOfTheTool() {
        const processrunner::Result r =
            processrunner::run("/bin/sh", {"-c", "sleep 600 & echo $!"}, 5min);
        QVERIFY(r.succeeded());
        const pid_t sleeper = pid_t(r.standardOutput.trimmed().toInt());
        QVERIFY(sleeper > 0);
        // Forked by the shell, it may not have become "sleep" yet.
        QVERIFY(QTest::qWaitFor([sleeper] { return proctree::statOf(sleeper).name == "sleep"; },
                                60000));
        QCOMPARE(::kill(sleeper, SIGKILL), 0);
        QVERIFY(goneBy(sleeper, 60s));
    }

    void notStarted_data() {
        QTest::addColumn<QByteArray>("text"); // the file's, when there is one
        QTest::addColumn<int>("mode");        // 0: no file; -1: a folder
        QTest::newRow("no such file") << QByteArray() << 0;
        QTest::newRow("a folder") << QByteArray() << -1;
        QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n") << 0600;
        QTest::newRow("no interpreter line") << QByteArray("echo no interpreter named\n") << 0700;
        QTest::newRow("missing interpreter") << QByteArray("#!/nonexistent/sh\nexit 0\n") << 0700;
    }
    // Reported as not started, with nothing left behind: no child, no descriptor.
    void notStarted() {
        QFETCH(QByteArray, text);
        QFETCH(int, mode);
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tool = dir.filePath("tool");
        if (mode < 0)
            QVERIFY(QDir().mkdir(tool));
        else if (mode > 0)
            QVERIFY(writeTool(tool, text, mode_t(mode)));
        // Once, so that what a first start keeps for good (the watcher's end) is there.
        QVERIFY(processrunner::run("/bin/true", {}, 1min).succeeded());
        const qsizetype held = openDescriptors();
        for (int i = 0; i < 20; ++i) {
            const processrunner::Result r = processrunner::run(tool, {}, 1min);
            QVERIFY(!r.started);
            QVERIFY(!r.stopped && !r.timedOut && !r.crashed);
            QCOMPARE(r.exitCode, -1);
        }
        QCOMPARE(openDescriptors(), held);
        QCOMPARE(toolsLeft(), (QList<QPair<pid_t, QByteArray>>()));
    }

    void descriptors_data() {
        QTest::addColumn<bool>("inherits");
        QTest::newRow("none inherited") << false;
        QTest::newRow("one inherited") << true;
    }
    // The tool gets its three standard streams and the descriptor meant for it, under its own
    // number; not one that this process holds without close-on-exec. The one it inherits stays
    // close-on-exec here.
    void descriptors() {
        QFETCH(bool, inherits);
        const int open = ::open("/dev/null", O_RDONLY);
        QVERIFY(open > 2);
        const int meant = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(meant > 2);
        const processrunner::Result r =
            processrunner::run(self(), {kDescriptors}, 1min, inherits ? meant : -1);
        const int flags = ::fcntl(meant, F_GETFD);
        ::close(open);
        ::close(meant);
        QVERIFY2(r.succeeded(), r.standardError.constData());
        QCOMPARE(QString::fromLatin1(r.standardOutput),
                 inherits ? QString("0 1 2 %1 ").arg(meant) : QString("0 1 2 "));
        QVERIFY(flags & FD_CLOEXEC);
    }

    void signalsAsLeft_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("here"); // ignored, handled, blocked or default
        QTest::addColumn<bool>("ignored"); // in the tool
        QTest::addColumn<bool>("blocked"); // in the tool
        QTest::newRow("ignored stays ignored") << int(SIGUSR1) << "ignored" << true << false;
        QTest::newRow("handled comes to its default")
            << int(SIGUSR2) << "handled" << false << false;
        QTest::newRow("SIGPIPE ignored comes to its default")
            << int(SIGPIPE) << "ignored" << false << false;
        QTest::newRow("at its default stays so") << int(SIGHUP) << "default" << false << false;
        QTest::newRow("blocked in the starting thread stays blocked")
            << int(SIGWINCH) << "blocked" << false << true;
    }
    // The start holds every signal back while it lasts; the tool gets none of that, only what
    // the program left.
    void signalsAsLeft() {
        QFETCH(int, signal);
        QFETCH(QString, here);
        QFETCH(bool, ignored);
        QFETCH(bool, blocked);
        struct sigaction before;
        QCOMPARE(::sigaction(signal, nullptr, &before), 0);
        struct sigaction changed = {};
        changed.sa_handler = here == "ignored" ? SIG_IGN : here == "handled" ? noHandling : SIG_DFL;
        QCOMPARE(::sigaction(signal, &changed, nullptr), 0);
        sigset_t mask;
        sigemptyset(&mask);
        if (here == "blocked")
            sigaddset(&mask, signal);
        sigset_t threadBefore;
        QCOMPARE(::pthread_sigmask(SIG_SETMASK, &mask, &threadBefore), 0);
        const processrunner::Result r = processrunner::run(self(), {kSignals}, 1min);
        ::pthread_sigmask(SIG_SETMASK, &threadBefore, nullptr);
        ::sigaction(signal, &before, nullptr);
        QVERIFY2(r.succeeded(), r.standardError.constData());
        const quint64 bit = 1ULL << (signal - 1);
        QCOMPARE(bool(maskOf(r.standardOutput, "SigIgn:") & bit), ignored);
        // Nothing else held back.
        QCOMPARE(maskOf(r.standardOutput, "SigBlk:"), blocked ? bit : 0);
    }

    // Signals to the program's group while eight threads start tools: a child that is still in
    // the group never runs the program's handler (in the program's memory), and every tool runs.
    void handlersStayInTheProgram() {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(self(), {kSignalledStarts, "4000"});
        QVERIFY(program.waitForStarted(60000));
        QVERIFY2(program.waitForFinished(600000), "the program did not end");
        const QByteArray said = program.readAllStandardOutput();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(said.endsWith("ok\n"), said.constData());
    }

    // Where the kernel gives no pidfd, the end of a tool is looked for instead of waited on.
    void withoutPidfds() {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(self(), {kWithoutPidfds});
        QVERIFY(program.waitForStarted(60000));
        QVERIFY2(program.waitForFinished(600000), "the program did not end");
        const QByteArray said = program.readAllStandardOutput().trimmed();
        if (said.startsWith("skip: "))
            QSKIP(said.mid(6).constData());
        QCOMPARE(said, QByteArray("ok"));
        QCOMPARE(program.exitCode(), 0);
    }

    void endedByUs_data() {
        QTest::addColumn<bool>("timeOut"); // or a stop while it runs
        QTest::newRow("time-out") << true;
        QTest::newRow("stop") << false;
    }
    // The tool's whole group ends: the tool and a process it started.
    void endedByUs() {
        QFETCH(bool, timeOut);
        std::optional<processrunner::Stopping> stopping;
        std::atomic<bool> returned{false};
        std::thread stopper;
        if (!timeOut) {
            // Once the tool runs: a stop while it is still starting starts nothing.
            stopper = std::thread([&] {
                const auto running = [] {
                    const auto tools = toolsLeft();
                    return !tools.isEmpty() && tools.first().second == "sleep";
                };
                while (!returned && !running())
                    QThread::msleep(10);
                stopping.emplace();
            });
        }
        const processrunner::Result r = processrunner::run(
            "/bin/sh", {"-c", "sleep 600 & echo $!; exec sleep 600"}, timeOut ? 1000ms : 10min);
        returned = true;
        if (stopper.joinable())
            stopper.join();
        stopping.reset();
        QVERIFY(r.started);
        QCOMPARE(r.timedOut, timeOut);
        QCOMPARE(r.stopped, !timeOut);
        QVERIFY(!r.succeeded());
        const pid_t sleeper = pid_t(r.standardOutput.trimmed().toInt());
        QVERIFY(sleeper > 0);
        QVERIFY2(goneBy(sleeper, 60s), "the tool's own process was left running");
        QCOMPARE(toolsLeft(), (QList<QPair<pid_t, QByteArray>>()));
    }

    // Once the program is ending nothing starts.
    void stoppedBeforeTheStart() {
        const processrunner::Stopping stopping;
        const processrunner::Result r = processrunner::run("/bin/true", {}, 1min);
        QVERIFY(!r.started);
        QVERIFY(r.stopped);
        QCOMPARE(toolsLeft(), (QList<QPair<pid_t, QByteArray>>()));
    }

    // A start refused for want of descriptors (a tight "ulimit -n"): with another tool running
    // it waits for that one's end and is tried again, also where that tool ended between the
    // refusal and the wait; with none running it fails at once with the system's reason; a stop
    // during the wait ends it as stopped.
    void refusedStartWaitsForRoom_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("none running") << "";
        QTest::newRow("another ends during the wait") << "ends later";
        QTest::newRow("another ends before the wait") << "ends at the refusal";
        QTest::newRow("stopped during the wait") << "stop later";
    }
    void refusedStartWaitsForRoom() {
        QFETCH(QString, meanwhile);
        QVERIFY(processrunner::run("/bin/true", {}, 1min).succeeded());
        const int needs = descriptorsAStartNeeds();
        QVERIFY2(needs > 0, "no start is refused for want of descriptors");

        // The other tool ends once its gate is renamed into place: that needs no descriptor.
        const QTemporaryDir dir;
        const QString ready = dir.filePath("ready");
        const QString gate = dir.filePath("go");
        QFile made(ready);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        const auto letOtherEnd = [&] {
            ::rename(QFile::encodeName(ready).constData(), QFile::encodeName(gate).constData());
        };
        std::thread other;
        std::atomic<bool> otherReturned{false};
        const qsizetype before = openDescriptors();
        if (!meanwhile.isEmpty()) {
            other = std::thread([&] {
                processrunner::run("/bin/sh",
                                   {"-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done", "sh", gate},
                                   10min);
                otherReturned = true;
            });
            // Running, and done with the descriptors only its start needed: as many held as at
            // the last look.
            qsizetype last = -1;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const auto tools = toolsLeft();
                    const qsizetype now = openDescriptors();
                    const bool settled = now == last;
                    last = now;
                    return settled && !tools.isEmpty() && tools.first().second == "sh" &&
                           now <= before + 3;
                },
                60000));
        }
        std::optional<processrunner::Stopping> stopping;
        std::thread later;
        const auto cleanup = qScopeGuard([&] {
            processrunner::setRefusedForTesting({});
            if (later.joinable())
                later.join();
            letOtherEnd();
            if (other.joinable())
                other.join();
        });
        std::atomic<int> refusals{0};
        processrunner::setRefusedForTesting([&] {
            if (refusals++ > 0)
                return;
            if (meanwhile == "ends at the refusal") {
                letOtherEnd();
                while (!otherReturned)
                    std::this_thread::sleep_for(1ms);
            } else if (meanwhile == "ends later") {
                later = std::thread([&] {
                    std::this_thread::sleep_for(200ms);
                    letOtherEnd();
                });
            } else if (meanwhile == "stop later") {
                later = std::thread([&] {
                    std::this_thread::sleep_for(200ms);
                    stopping.emplace();
                });
            }
        });
        processrunner::Result r;
        {
            // Every descriptor the start needs but one.
            const DescriptorsLeft limit(needs - 1);
            QVERIFY(limit.ok());
            r = processrunner::run("/bin/true", {}, 1min);
        }
        QVERIFY(refusals >= 1);
        if (meanwhile.isEmpty()) {
            QCOMPARE(refusals.load(), 1);
            QVERIFY(!r.started && !r.stopped);
            QCOMPARE(r.startError, EMFILE);
        } else if (meanwhile == "stop later") {
            QVERIFY(!r.started);
            QVERIFY(r.stopped);
        } else {
            QVERIFY2(r.succeeded(),
                     qPrintable(QString::fromLocal8Bit(std::strerror(r.startError))));
            QCOMPARE(r.startError, 0);
        }
    }

    // Eight threads at once, each getting what its own tools wrote.
    void eightAtOnce() {
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t, &wrong] {
                for (int i = 0; i < 40; ++i) {
                    const QString token = QString("thread %1 start %2").arg(t).arg(i);
                    const processrunner::Result r = processrunner::run(
                        "/bin/sh", {"-c", "printf %s \"$1\"; printf %s \"$1\" >&2", "sh", token},
                        5min);
                    if (!r.succeeded() || r.standardOutput != token.toUtf8() ||
                        r.standardError != token.toUtf8())
                        ++wrong;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(toolsLeft(), (QList<QPair<pid_t, QByteArray>>()));
    }
};

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], kDescriptors) == 0)
        return printDescriptors();
    if (argc == 2 && qstrcmp(argv[1], kSignals) == 0)
        return printSignals();
    if (argc > 1 && qstrcmp(argv[1], kSignalledStarts) == 0)
        return runSignalledStarts(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], kWithoutPidfds) == 0)
        return runWithoutPidfds(argc, argv);
    testsupport::PrivateHome home;
    QCoreApplication app(argc, argv);
    TestProcessRunner tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_processrunner.moc"
