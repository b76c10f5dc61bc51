// The database key given in the environment is for the program alone. Once it has started, no
// /proc/<pid>/environ shows the key: not the program's, not its watcher's or anchors' (copies of
// the program), not its tools'. And the programs are not dumpable: a Ctrl-\ or a crash writes no
// core file, which would hold the key. Started as a user would start them; once more kept
// dumpable by tests/keepdumpable.cpp, so that whoever runs the tests reads their environment.

#include "batchfixture.h"
#include "childprocess.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QProcess>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace batchfixture;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
const QString kWindow = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-window");

enum class Form { Batch, Window, WindowThroughBrunvelt };

// What /proc/<pid>/environ gives this process: the bytes, or the error number of its refusal.
struct Environ {
    QByteArray bytes;
    int error = 0;
};

Environ environOf(pid_t pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/environ";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {{}, errno};
    Environ result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result.error = errno;
        if (n <= 0)
            break;
        result.bytes.append(buffer, n);
    }
    ::close(fd);
    return result;
}

// The name the process runs under ("" when it is gone).
QByteArray nameOf(pid_t pid) {
    return readFile("/proc/" + QString::number(pid) + "/comm").trimmed();
}

// The processes whose parent is parent and whose name is name.
QList<pid_t> childrenNamed(pid_t parent, const QByteArray& name) {
    QList<pid_t> found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (stat.mid(open + 1, close - open - 1) == name && fields.size() > 1 &&
            fields.at(1).toInt() == parent)
            found << pid;
    }
    return found;
}

// A process started with fork and exec in a folder of its own, with core files allowed as large
// as this process may allow them and its standard streams on /dev/null; its wait status read
// with waitpid, whose core flag QProcess does not hand on.
class Started {
public:
    Started(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment, const QString& folder) {
        std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
        for (const QString& argument : arguments)
            argumentBytes.push_back(argument.toLocal8Bit());
        std::vector<QByteArray> environmentBytes;
        for (const QString& entry : environment.toStringList())
            environmentBytes.push_back(entry.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& bytes : argumentBytes)
            argv.push_back(bytes.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& bytes : environmentBytes)
            envp.push_back(bytes.data());
        envp.push_back(nullptr);
        const QByteArray where = QFile::encodeName(folder);
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;

        // Between fork and exec only calls that are safe in the child of a process with threads.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setrlimit(RLIMIT_CORE, &core);
            const int null = ::open("/dev/null", O_RDWR);
            if (::chdir(where.constData()) != 0 || null < 0)
                ::_exit(127);
            for (int fd = 0; fd < 3; ++fd)
                ::dup2(null, fd);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Started() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0 && !m_ended; }

    // Waits up to timeoutMs for the process to end; whether it did. Only catches a hang.
    bool ended(int timeoutMs) {
        if (m_pid <= 0)
            return false;
        return QTest::qWaitFor(
            [&] {
                if (!m_ended)
                    m_ended = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
                return m_ended;
            },
            timeoutMs);
    }
    int status() const { return m_status; }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// The names in folder that a core file could have.
QStringList cores(const QString& folder) {
    return QDir(folder).entryList({"core*"}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestKeyPrivacy : public QObject {
    Q_OBJECT

    Home m_home;
    QByteArray m_key;
    QString m_in;
    QString m_out;

    // The environment of a program on the home, with the key given to it; the window platform
    // for a window; with keptDumpable, the library preloaded that keeps it dumpable.
    QProcessEnvironment environment(Form form, bool keptDumpable = false) const {
        QProcessEnvironment env = m_home.environment();
        if (keptDumpable)
            env.insert("LD_PRELOAD", QStringLiteral(BRUNVELT_KEEP_DUMPABLE));
        env.insert("BRUNVELT_DB_KEY", QString::fromLatin1(m_key));
        if (form != Form::Batch)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Starts the program in folder: a batch run whose pdftotext never ends, until the tool runs
    // (the program has long read its key then, and its watcher holds the tool's group), or the
    // window program until it catches SIGTERM, which it does only after the start of its main()
    // (before the exec the child is a copy of this process, which catches it too). Its pid, 0
    // when it did not come so far.
    pid_t start(Form form, const NeverEndingTool& tool, const QString& folder,
                std::unique_ptr<Started>& started, bool keptDumpable = false) const {
        if (form == Form::Batch) {
            started = std::make_unique<Started>(
                kProgram, QStringList{m_in, "-m", "HOUT01", "-f", m_out},
                tool.firstOnPath(environment(form, keptDumpable)), folder);
            if (!tool.running(120000))
                return 0;
        } else {
            started =
                std::make_unique<Started>(form == Form::Window ? kWindow : kProgram, QStringList{},
                                          environment(form, keptDumpable), folder);
            const pid_t pid = started->pid();
            const auto arrived = [&] {
                return nameOf(pid) == "brunvelt-window" && testsupport::catches(pid, SIGTERM);
            };
            if (!QTest::qWaitFor(arrived, 120000))
                return 0;
        }
        return started->pid();
    }

    // Whether the environment of pid, as this process can read it, gives away the key: it must
    // be either unreadable (the program is not dumpable, and this process may not look into such
    // a process) or read whole without the key's bytes. Kept dumpable, it must be readable.
    void checkEnvironment(pid_t pid, const char* what, bool keptDumpable) {
        const Environ seen = environOf(pid);
        if (seen.error != 0 && !keptDumpable) {
            QVERIFY2(seen.error == EACCES || seen.error == EPERM,
                     qPrintable(QString("%1: %2").arg(
                         what, QString::fromLocal8Bit(std::strerror(seen.error)))));
            return;
        }
        // Read indeed: the program's other variables are there.
        QVERIFY2(seen.bytes.split('\0').contains("XDG_DATA_HOME=" +
                                                 QFile::encodeName(m_home.dataHome())),
                 what);
        QVERIFY2(seen.error == 0, what);
        QVERIFY2(!seen.bytes.contains(m_key), what);
    }

private Q_SLOTS:
    void initTestCase() {
        // The database is made with the key from the environment; no key file is made, so a
        // program that opens it has had the key from its environment.
        m_key = "Key" + QUuid::createUuid().toByteArray(QUuid::Id128).left(15);
        qputenv("BRUNVELT_DB_KEY", m_key);
        const bool active = m_home.activate();
        qunsetenv("BRUNVELT_DB_KEY");
        QVERIFY(active);
        QCOMPARE(m_home.importMask(readFile(kExampleMask)), QString("HOUT01"));
        QVERIFY(!QFileInfo::exists(m_home.configHome() + "/Brunvelt/main.key"));
        QVERIFY(exampleFolders(m_home, {"a.pdf", "b.pdf", "c.pdf"}, &m_in, &m_out));
    }

    void keyGoneFromEnvironment_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<bool>("keptDumpable");
        for (const bool kept : {false, true}) {
            const char* as = kept ? ", kept dumpable" : "";
            QTest::addRow("batch run, its watcher, anchors and tools%s", as) << Form::Batch << kept;
            QTest::addRow("window program%s", as) << Form::Window << kept;
            QTest::addRow("window program through brunvelt%s", as)
                << Form::WindowThroughBrunvelt << kept;
        }
    }
    void keyGoneFromEnvironment() {
        QFETCH(Form, form);
        QFETCH(bool, keptDumpable);
        const NeverEndingTool tool("pdftotext");
        QVERIFY(tool.ok());
        QTemporaryDir folder;
        std::unique_ptr<Started> started;
        const pid_t pid = start(form, tool, folder.path(), started, keptDumpable);
        QVERIFY2(pid > 0, "the program did not come to its run");
        checkEnvironment(pid, "the program", keptDumpable);
        if (form == Form::Batch) {
            const QList<pid_t> watchers = childrenNamed(pid, "brunvelt-watch");
            QCOMPARE(watchers.size(), 1);
            checkEnvironment(watchers.first(), "its watcher", keptDumpable);
            const QList<pid_t> anchors = childrenNamed(watchers.first(), "brunvelt-anchor");
            QVERIFY(!anchors.isEmpty());
            for (pid_t anchor : anchors)
                checkEnvironment(anchor, "an anchor", keptDumpable);
            // Tools start as themselves: their environment is readable, and without the key.
            for (pid_t process : tool.alive()) {
                const Environ seen = environOf(process);
                QCOMPARE(seen.error, 0);
                QVERIFY(!seen.bytes.contains(m_key));
            }
        }
        QVERIFY(started->running());
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY2(started->ended(120000), "the program did not end");
        QVERIFY(tool.noneLeft(60000));
        // The key came from the environment: nothing else had it.
        QVERIFY(!QFileInfo::exists(m_home.configHome() + "/Brunvelt/main.key"));
    }

    // Ended by a signal that dumps core, with core files allowed and the default pattern, which
    // writes them into the working folder: none is written. A process that is no program of
    // ours, started the same way, shows that one would be.
    void noCoreDump_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("signal");
        QTest::newRow("batch run, Ctrl-\\") << Form::Batch << int(SIGQUIT);
        QTest::newRow("batch run, crash") << Form::Batch << int(SIGSEGV);
        QTest::newRow("window program, Ctrl-\\") << Form::Window << int(SIGQUIT);
        QTest::newRow("window program, abort") << Form::Window << int(SIGABRT);
    }
    void noCoreDump() {
        QFETCH(Form, form);
        QFETCH(int, signal);
        {
            QTemporaryDir folder;
            Started sleeper(QStringLiteral("/bin/sleep"), {"600"},
                            QProcessEnvironment::systemEnvironment(), folder.path());
            // Not before its exec: the child is a copy of this process until then.
            QVERIFY(QTest::qWaitFor([&] { return nameOf(sleeper.pid()) == "sleep"; }, 60000));
            QCOMPARE(::kill(sleeper.pid(), signal), 0);
            QVERIFY(sleeper.ended(60000));
            QVERIFY(WIFSIGNALED(sleeper.status()) && WTERMSIG(sleeper.status()) == signal);
            if (!WCOREDUMP(sleeper.status()) || cores(folder.path()).isEmpty()) {
                const QString pattern =
                    QString::fromUtf8(readFile("/proc/sys/kernel/core_pattern")).trimmed();
                QSKIP(qPrintable("a process that dumps core leaves no core file in its working "
                                 "folder here (core limit, core_pattern \"" +
                                 pattern + "\"): nothing to tell a dump from none"));
            }
        }

        const NeverEndingTool tool("pdftotext");
        QVERIFY(tool.ok());
        QTemporaryDir folder;
        std::unique_ptr<Started> started;
        const pid_t pid = start(form, tool, folder.path(), started);
        QVERIFY2(pid > 0, "the program did not come to its run");
        QCOMPARE(::kill(pid, signal), 0);
        QVERIFY2(started->ended(120000), "the program did not end");
        QVERIFY(WIFSIGNALED(started->status()));
        QCOMPARE(WTERMSIG(started->status()), signal);
        QVERIFY(!WCOREDUMP(started->status()));
        QCOMPARE(cores(folder.path()), QStringList());
        QVERIFY(tool.noneLeft(60000));
    }
};

BRUNVELT_TEST_MAIN(TestKeyPrivacy)
#include "test_keyprivacy.moc"
