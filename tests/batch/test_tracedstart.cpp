// The programs started under a tracer, as a debugger or another process of the same user traces
// one from its exec on (this test is that tracer). A tracer that makes the step that makes the
// program not dumpable do nothing (or makes it turn dumpability on), and leaves, would keep the
// program's memory readable to every process of the user for its whole life, the database key in
// it: the program says so in one line on stderr and ends before it takes a key, whatever program
// of the two was tricked, also when brunvelt's own step held and the window program's did not. A
// tracer that is still attached is said in one line and the program goes on. Untraced, a start
// says nothing. Without /proc no tracer can be seen, and none is said.

#include "batchfixture.h"
#include "childprocess.h"
#include "execvectors.h"
#include "programrun.h"
#include "testsupport.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace batchfixture;

namespace {

const QString kWindow = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-window");

enum class Form { Batch, Window, WindowThroughBrunvelt };

// What the tracer does, from the program's exec on.
enum class Tracer {
    None,       // there is none
    Stays,      // stays attached to the end and passes every signal on, as a debugger or strace
    Skips,      // makes the step that makes the program not dumpable do nothing, then leaves
    SkipsStays, // the same, and stays
    TurnsOn,    // makes that step make the program dumpable instead, then leaves
};

// ptrace() with its address and data, which it takes as pointers, given as numbers.
long traceCall(__ptrace_request request, pid_t pid, std::uintptr_t address = 0,
               std::uintptr_t data = 0) {
    return ::ptrace(request, pid, reinterpret_cast<void*>(address), reinterpret_cast<void*>(data));
}

// Whether this process may trace a child of its own here (no Yama scope 3, no filter against it).
bool tracingAllowed() {
    static const bool allowed = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (traceCall(PTRACE_TRACEME, 0) != 0)
                ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return false;
        const bool stopped = WIFSTOPPED(status);
        if (stopped) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return stopped;
    }();
    return allowed;
}

// At a system call's entry: the call skipped, or its second argument made 1.
#if defined(__x86_64__)
constexpr bool kChangesCalls = true;
bool changeCall(pid_t pid, bool skip) {
    user_regs_struct registers{};
    if (::ptrace(PTRACE_GETREGS, pid, nullptr, &registers) != 0)
        return false;
    if (skip)
        registers.orig_rax = ~0ULL;
    else
        registers.rsi = 1;
    return ::ptrace(PTRACE_SETREGS, pid, nullptr, &registers) == 0;
}
#else
constexpr bool kChangesCalls = false;
bool changeCall(pid_t, bool) {
    return false;
}
#endif

// A program started with fork and exec in a folder of its own, its standard error into a file
// there, traced by this process as tracer says; with withoutProc an empty /proc in a mount
// namespace of its own. step counts the program's calls that make it not dumpable: the one the
// tracer changes (the window program's is the second when brunvelt starts it).
class Traced {
public:
    Traced(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment, const QString& folder, Tracer tracer, int step,
           bool withoutProc) {
        const testsupport::ExecVectors exec(program, arguments, environment);
        const QByteArray where = QFile::encodeName(folder);
        const QByteArray errors = QFile::encodeName(folder + "/stderr");
        const bool traced = tracer != Tracer::None;

        // Between fork and exec only calls that are safe in the child of a process with threads.
        m_pid = ::fork();
        if (m_pid == 0) {
            // Close-on-exec: only the standard streams go to the program.
            const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            const int written =
                ::open(errors.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (::chdir(where.constData()) != 0 || null < 0 || written < 0)
                ::_exit(127);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(written, STDERR_FILENO);
            if (withoutProc && (::unshare(CLONE_NEWNS) != 0 ||
                                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
                ::_exit(kNoEmptyProc);
            if (traced && traceCall(PTRACE_TRACEME, 0) != 0)
                ::_exit(127);
            ::execve(exec.argv()[0], exec.argv(), exec.envp());
            ::_exit(127);
        }
        if (m_pid < 0 || !traced)
            return;
        // The exec stops the program before its first instruction.
        if (!waitStop())
            return;
        if (traceCall(PTRACE_SETOPTIONS, m_pid, 0,
                      PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
            return;
        if (tracer == Tracer::Stays) {
            m_done = traceCall(PTRACE_CONT, m_pid) == 0;
            return;
        }
        int calls = 0;
        int signal = 0;
        while (traceCall(PTRACE_SYSCALL, m_pid, 0, std::uintptr_t(signal)) == 0 && waitStop()) {
            signal = passedOn(m_status);
            if (WSTOPSIG(m_status) != (SIGTRAP | 0x80))
                continue;
            __ptrace_syscall_info call{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, m_pid, reinterpret_cast<void*>(sizeof call),
                         &call) <= 0)
                return;
            if (call.op != PTRACE_SYSCALL_INFO_ENTRY || call.entry.nr != SYS_prctl ||
                call.entry.args[0] != PR_SET_DUMPABLE || ++calls < step)
                continue;
            // The call changed, its end waited for: the program is back in its own code.
            if (!changeCall(m_pid, tracer != Tracer::TurnsOn) ||
                traceCall(PTRACE_SYSCALL, m_pid) != 0 || !waitStop())
                return;
            if (tracer == Tracer::SkipsStays) {
                m_done = traceCall(PTRACE_CONT, m_pid) == 0;
                return;
            }
            m_done = traceCall(PTRACE_DETACH, m_pid) == 0;
            return;
        }
    }
    ~Traced() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, __WALL) < 0 && errno == EINTR) {
            }
        }
    }
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;

    pid_t pid() const { return m_pid; }
    // Whether the tracer did what it was to do; otherwise the program ended first, or the system
    // refused a call of the tracer's (exitCode() says which).
    bool traced() const { return m_done; }

    // Waits up to timeoutMs for the process to end, passing its signals on while it is traced;
    // whether it did. Only catches a hang.
    bool ended(int timeoutMs) {
        return QTest::qWaitFor(
            [&] {
                pump();
                return m_ended;
            },
            timeoutMs);
    }
    // The program's exit code; -1 when it did not exit.
    int exitCode() const { return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    bool endedBy(int signal) const {
        return m_ended && WIFSIGNALED(m_status) && WTERMSIG(m_status) == signal;
    }
    // Takes the stops of a traced process that are waiting: each goes on with its signal.
    void pump() {
        while (!m_ended) {
            const pid_t got = ::waitpid(m_pid, &m_status, WNOHANG | __WALL);
            if (got != m_pid)
                return;
            if (WIFEXITED(m_status) || WIFSIGNALED(m_status))
                m_ended = true;
            else
                traceCall(PTRACE_CONT, m_pid, 0, std::uintptr_t(passedOn(m_status)));
        }
    }

    // The exit code of a child that could not be given an empty /proc.
    static constexpr int kNoEmptyProc = 125;

private:
    // Waits for the next stop; false when the process ended instead.
    bool waitStop() {
        while (::waitpid(m_pid, &m_status, __WALL) < 0) {
            if (errno != EINTR)
                return false;
        }
        m_ended = WIFEXITED(m_status) || WIFSIGNALED(m_status);
        return !m_ended;
    }
    // The signal a stop is to go on with: none for the tracer's own stops.
    static int passedOn(int status) {
        const int signal = WSTOPSIG(status);
        return signal == SIGTRAP || signal == (SIGTRAP | 0x80) ? 0 : signal;
    }

    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
    bool m_done = false;
};

// The lines the programs wrote on stderr under their own names, a stop they were told by this
// test apart.
QStringList programLines(const QString& folder) {
    QStringList lines;
    const QStringList all = QString::fromUtf8(readFile(folder + "/stderr")).split(u'\n');
    for (const QString& line : all) {
        if ((line.startsWith("brunvelt: ") || line.startsWith("brunvelt-window: ")) &&
            !line.contains("stopped by signal"))
            lines << line;
    }
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(Tracer)

class TestTracedStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startUnderTracer_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<Tracer>("tracer");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("withoutProc");
        QTest::addColumn<QStringList>("lines"); // %1 is this process's id
        const QString notStarted =
            ": not started: it stayed dumpable (a process that traced its start can make that "
            "step do nothing), and every process of the user could read its memory, the database "
            "key among it";
        const QString traced = ": traced by process %1 (a debugger, say): that process can "
                               "control the program and read its memory, the database key among "
                               "it";
        const QString batch = "brunvelt";
        const QString window = "brunvelt-window";
        const Form b = Form::Batch;
        const Form w = Form::Window;
        const Form bw = Form::WindowThroughBrunvelt;
        QTest::newRow("batch run, untraced") << b << Tracer::None << 1 << false << QStringList();
        QTest::newRow("batch run, a tracer stays")
            << b << Tracer::Stays << 1 << false << QStringList{batch + traced};
        QTest::newRow("batch run, its step skipped")
            << b << Tracer::Skips << 1 << false << QStringList{batch + notStarted};
        QTest::newRow("batch run, its step skipped by a tracer that stays")
            << b << Tracer::SkipsStays << 1 << false << QStringList{batch + notStarted};
        QTest::newRow("batch run, its step turned round")
            << b << Tracer::TurnsOn << 1 << false << QStringList{batch + notStarted};
        QTest::newRow("window program, untraced")
            << w << Tracer::None << 1 << false << QStringList();
        QTest::newRow("window program, a tracer stays")
            << w << Tracer::Stays << 1 << false << QStringList{window + traced};
        QTest::newRow("window program, its step skipped")
            << w << Tracer::Skips << 1 << false << QStringList{window + notStarted};
        QTest::newRow("window program without /proc, a tracer stays")
            << w << Tracer::Stays << 1 << true << QStringList();
        QTest::newRow("window program without /proc, its step skipped")
            << w << Tracer::Skips << 1 << true << QStringList{window + notStarted};
        QTest::newRow("brunvelt to the window, untraced")
            << bw << Tracer::None << 1 << false << QStringList();
        QTest::newRow("brunvelt to the window, a tracer stays")
            << bw << Tracer::Stays << 1 << false << QStringList{batch + traced, window + traced};
        QTest::newRow("brunvelt to the window, brunvelt's step skipped")
            << bw << Tracer::Skips << 1 << false << QStringList{batch + notStarted};
        QTest::newRow("brunvelt to the window, the window's step skipped")
            << bw << Tracer::Skips << 2 << false
            << QStringList{batch + traced, window + notStarted};
        QTest::newRow("brunvelt to the window, the window's step turned round")
            << bw << Tracer::TurnsOn << 2 << false
            << QStringList{batch + traced, window + notStarted};
    }
    void startUnderTracer() {
        QFETCH(Form, form);
        QFETCH(Tracer, tracer);
        QFETCH(int, step);
        QFETCH(bool, withoutProc);
        QFETCH(QStringList, lines);
        if (tracer != Tracer::None && !tracingAllowed())
            QSKIP("this process may not trace a child of its own here (Yama scope 3?)");
        if ((tracer == Tracer::Skips || tracer == Tracer::SkipsStays ||
             tracer == Tracer::TurnsOn) &&
            !kChangesCalls)
            QSKIP("the tracer changes system calls on x86-64 only");
        for (QString& line : lines) {
            if (line.contains("%1"))
                line = line.arg(::getpid());
        }
        const bool refused =
            tracer == Tracer::Skips || tracer == Tracer::SkipsStays || tracer == Tracer::TurnsOn;
        const QByteArray key = "Traced0Key1Abcdefg";

        Home home;
        QProcessEnvironment env = home.environment();
        QStringList arguments;
        QString program = programrun::kProgram;
        const QString output = home.path() + "/x.xml";
        if (form == Form::Batch) {
            programrun::prepareHome(home);
            arguments = QStringList{kExamplePdf, "-m", "HOUT01", "-o", output};
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
            if (form == Form::Window)
                program = kWindow;
            else
                env.insert("BRUNVELT_DB_KEY", QString::fromLatin1(key));
        }
        const QStringList rowsBefore = form == Form::Batch ? logRows() : QStringList();
        const QStringList dataBefore = entries(home.dataHome());
        const QStringList configBefore = entries(home.configHome());

        QTemporaryDir folder;
        Traced started(program, arguments, env, folder.path(), tracer, step, withoutProc);
        if (withoutProc && started.ended(0) && started.exitCode() == Traced::kNoEmptyProc)
            QSKIP("no mount namespace with an empty /proc can be made here (not root?)");
        if (tracer != Tracer::None)
            QVERIFY2(started.traced(), "the tracer could not do its part");

        if (refused) {
            QVERIFY2(started.ended(120000), "the program did not end");
            QCOMPARE(started.exitCode(), int(batchmode::kStartupFailed));
            QCOMPARE(programLines(folder.path()), lines);
            // Nothing was made or read with a key: no output, no log row, no key file or
            // database on a fresh home.
            QVERIFY(!QFileInfo::exists(output));
            QCOMPARE(entries(home.dataHome()), dataBefore);
            QCOMPARE(entries(home.configHome()), configBefore);
            if (form == Form::Batch)
                QCOMPARE(logRows(), rowsBefore);
            return;
        }
        if (form == Form::Batch) {
            QVERIFY2(started.ended(120000), "the program did not end");
            QCOMPARE(programLines(folder.path()), lines);
            QCOMPARE(started.exitCode(), int(batchmode::kAllConverted));
            QVERIFY(QFileInfo::exists(output));
            return;
        }
        // The window program's start-up made a key file or a database (with the key handed
        // on) in the fresh home, and it waits for the user.
        const auto startedUp = [&] {
            started.pump();
            return (entries(home.dataHome()) != dataBefore ||
                    entries(home.configHome()) != configBefore) &&
                   testsupport::catches(started.pid(), SIGTERM);
        };
        QVERIFY2(QTest::qWaitFor([&] { return startedUp() || started.ended(0); }, 120000),
                 "the window program's start-up did not come to the database");
        QVERIFY2(startedUp(), "the window program ended");
        QCOMPARE(programLines(folder.path()), lines);
        QCOMPARE(::kill(started.pid(), SIGTERM), 0);
        QVERIFY2(started.ended(120000), "the program did not end");
        QVERIFY(started.endedBy(SIGTERM));
    }
};

BRUNVELT_TEST_MAIN(TestTracedStart)
#include "test_tracedstart.moc"
