// The database key given in the environment is for the program alone. Once it has started, no
// /proc/<pid>/environ shows the key: not the program's, not its watcher's or anchors' (copies of
// the program), not its tools'. And the programs are not dumpable: a Ctrl-\ or a crash writes no
// core file, which would hold the key. Started as a user would start them; once more kept
// dumpable by tests/keepdumpable.cpp, so that whoever runs the tests reads their environment.
//
// "brunvelt" that becomes the window program hands the key on on a descriptor: the window
// program, readable from outside until its main() makes it not dumpable, never has the key in its
// environment, also when its caller closed standard streams. What it is handed is taken only from
// a socket the process made itself before its exec; anything else the variable names is left
// alone, and the window program then ends without making a key of its own.

#include "batchfixture.h"
#include "childprocess.h"
#include "core/database.h"
#include "core/dbkey.h"
#include "core/descriptor.h"
#include "execvectors.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace batchfixture;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
const QString kWindow = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-window");

enum class Form { Batch, Window, WindowThroughBrunvelt };

// What the window program is started with on the descriptor its variable names (7 unless the
// variable names another).
enum class Handed {
    Nothing,       // nothing at all
    File,          // a regular file this process opened
    OthersSocket,  // a socket this process made, a wrong key queued in it
    Closed,        // a descriptor not open
    Socket,        // a socket the process made before its exec, the key in it and its end
    Empty,         // the same with nothing in it but its end
    WriterOpen,    // the same, its writing end still open in the process
    TooLong,       // the same with more than a key can be
    StandardError, // the same as standard error (2), its other end open but done writing
};

constexpr int kHandedAt = 7;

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
// with waitpid, whose core flag QProcess does not hand on. beforeExec, when given, runs in the
// child just before the exec, and makes only calls that are safe there.
class Started {
public:
    Started(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment, const QString& folder,
            const std::function<void()>& beforeExec = {}) {
        const testsupport::ExecVectors exec(program, arguments, environment);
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
            if (beforeExec)
                beforeExec();
            ::execve(exec.argv()[0], exec.argv(), exec.envp());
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

// What the link at path names, as it names it ("" when there is none).
QByteArray linkOf(const QString& path) {
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

// Whether the environment as /proc shows it names the variable at all.
bool names(const QByteArray& environment, const QByteArray& variable) {
    const QList<QByteArray> entries = environment.split('\0');
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QByteArray& entry) { return entry.startsWith(variable + '='); });
}

// In the child before its exec: fd of this process open at target across the exec as well.
// dup2() onto the number fd already has would leave it close-on-exec.
void inheritAt(int fd, int target) {
    if (fd == target)
        ::fcntl(fd, F_SETFD, 0);
    else
        ::dup2(fd, target);
}

// In the child before its exec: fd moved to target, where it stays open across the exec.
void placeAt(int fd, int target) {
    ::dup2(fd, target);
    ::close(fd);
}

// In the child before its exec: a socket pair with bytes written into its first end, both ends
// numbered above every descriptor the tests place; false when it could not be made.
bool pairWith(const QByteArray& bytes, int ends[2]) {
    int made[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, made) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ends[i] = ::fcntl(made[i], F_DUPFD, 100);
        ::close(made[i]);
    }
    qsizetype written = 0;
    while (ends[0] >= 0 && ends[1] >= 0 && written < bytes.size()) {
        const ssize_t n =
            ::write(ends[0], bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n <= 0)
            return false;
        written += n;
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

// A home whose settings database, made with a key, lacks its log table: the window program's
// start-up completes it only when it opened the database, so only with that very key.
class LogLess {
public:
    // The database made with key; the key file holding keyFile, none when it is "".
    bool make(const QByteArray& key, const QByteArray& keyFile) {
        if (!QDir().mkpath(m_home.dataFolder()))
            return false;
        {
            db::Connection c =
                db::Connection::open(database(), QString::fromUtf8(key), db::OpenMode::Create);
            if (!c)
                return false;
            for (const settingsdb::TableDefinition& table : settingsdb::kSchema) {
                if (QLatin1String(table.name) != QLatin1String("Logboek") &&
                    !c.exec(QString::fromLatin1(table.createStatement)))
                    return false;
            }
        }
        if (keyFile.isEmpty())
            return true;
        const QString file = m_home.configHome() + "/Brunvelt/main.key";
        return writeFile(file, keyFile + '\n') &&
               QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
    QString database() const { return m_home.dataFolder() + "/main.sqlite"; }
    // Whether start-up has completed the database; it opens with key.
    bool completed(const QByteArray& key) const {
        db::Connection c =
            db::Connection::open(database(), QString::fromUtf8(key), db::OpenMode::ReadOnly);
        return c && c.tableNames().contains("Logboek");
    }
    // For the window program on this home, offscreen, its /proc details readable here.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = m_home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return testsupport::lookedInto(env);
    }
    const Home& home() const { return m_home; }

private:
    Home m_home;
};

// A stand-in "rm" first on the PATH: it writes its environment and the descriptors it was given
// into a record, then does the real rm's work.
class RecordingRemover {
public:
    RecordingRemover() {
        QFile script(m_dir.filePath("rm"));
        const QByteArray record = QFile::encodeName(m_dir.filePath("record"));
        m_ok =
            script.open(QIODevice::WriteOnly) &&
            script.write("#!/bin/sh\n{ env; echo '--- descriptors'; ls -l /proc/self/fd/; } > '" +
                         record + ".tmp'\nmv '" + record + ".tmp' '" + record +
                         "'\nexec /bin/rm \"$@\"\n") > 0;
        script.close();
        m_ok = m_ok && script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    bool ok() const { return m_ok; }
    QProcessEnvironment firstOnPath(QProcessEnvironment environment) const {
        environment.insert("PATH", m_dir.path() + ":" + environment.value("PATH"));
        return environment;
    }
    bool ran() const { return QFileInfo::exists(m_dir.filePath("record")); }
    // The record's environment, then its descriptors, as the remover wrote them.
    QByteArray environment() const { return record().left(split()); }
    QByteArray descriptors() const { return record().mid(split()); }

private:
    QByteArray record() const { return readFile(m_dir.filePath("record")); }
    qsizetype split() const { return record().indexOf("--- descriptors"); }

    QTemporaryDir m_dir;
    bool m_ok = false;
};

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
        QVERIFY2(!names(seen.bytes, "BRUNVELT_KEY_FD"), what);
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

    // From before its exec until its start-up is done, the window program that "brunvelt" becomes
    // never shows the key in /proc/<pid>/environ, read as fast as this process can, whenever the
    // process is called brunvelt-window just before and just after the read. Until then it is
    // brunvelt itself, whose environment holds the key until its main() has taken it: that
    // moment no program can avoid. Where this process cannot read a process that is not
    // dumpable, only the moment until the window program's main() makes it so is read.
    void keyNeverInWindowEnvironment_data() {
        QTest::addColumn<bool>("keptDumpable");
        QTest::newRow("as started") << false;
        QTest::newRow("kept dumpable") << true;
    }
    void keyNeverInWindowEnvironment() {
        QFETCH(bool, keptDumpable);
        QTemporaryDir folder;
        Started started(kProgram, {}, environment(Form::WindowThroughBrunvelt, keptDumpable),
                        folder.path());
        const pid_t pid = started.pid();
        QVERIFY(pid > 0);
        int read = 0; // environments of the window program read whole
        QElapsedTimer hang;
        hang.start();
        for (;;) {
            const QByteArray before = nameOf(pid);
            const Environ seen = environOf(pid);
            const QByteArray after = nameOf(pid);
            if (before == "brunvelt-window" && after == before && seen.error == 0 &&
                !seen.bytes.isEmpty()) {
                ++read;
                QVERIFY2(!seen.bytes.contains(m_key),
                         qPrintable(QString("the key, in read %1 of the window program's "
                                            "environment")
                                        .arg(read)));
            }
            if (after == "brunvelt-window" && testsupport::catches(pid, SIGTERM))
                break;
            QVERIFY2(!started.ended(0), "the program ended before its window had started");
            QVERIFY2(hang.elapsed() < 120000, "the window program did not start");
        }
        if (keptDumpable || testsupport::seesUndumpable())
            QVERIFY(read > 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY2(started.ended(120000), "the program did not end");
    }

    // "brunvelt" hands the key on to the window program, which opens the database made with it
    // (it completes the table the database lacks), the longest key a key file may hold as well.
    // The variable that named the descriptor is gone from its environment, also as /proc shows it,
    // and from that of the tool its start-up starts (the remover of pages a killed run left),
    // which is given no socket either.
    void keyHandedToWindow_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("a key") << QByteArray("Handed0Key1Abcdefg");
        QTest::newRow("the longest key") << QByteArray(dbkey::kMaxHandedKeyBytes, 'k');
    }
    void keyHandedToWindow() {
        QFETCH(QByteArray, key);
        LogLess home;
        QVERIFY(home.make(key, {}));
        QVERIFY(QDir().mkpath(home.home().dataFolder() + "/work-killed/pages"));
        const RecordingRemover remover;
        QVERIFY(remover.ok());
        QProcessEnvironment env = remover.firstOnPath(home.environment());
        env.insert("BRUNVELT_DB_KEY", QString::fromLatin1(key));
        QTemporaryDir folder;
        Started started(kProgram, {}, env, folder.path());
        const pid_t pid = started.pid();
        const auto startedUp = [&] {
            return home.completed(key) && remover.ran() && testsupport::catches(pid, SIGTERM);
        };
        QVERIFY2(QTest::qWaitFor([&] { return startedUp() || started.ended(0); }, 120000),
                 "the window program's start-up did not come to the database");
        QVERIFY2(startedUp(), "the window program ended");
        QCOMPARE(nameOf(pid), QByteArray("brunvelt-window"));
        QVERIFY(!QFileInfo::exists(home.home().configHome() + "/Brunvelt/main.key"));

        const Environ seen = environOf(pid);
        QCOMPARE(seen.error, 0);
        QVERIFY(names(seen.bytes, "XDG_DATA_HOME"));
        QVERIFY(!names(seen.bytes, "BRUNVELT_KEY_FD"));
        QVERIFY(!seen.bytes.contains(key));
        QByteArray toolEnvironment = remover.environment();
        toolEnvironment.replace('\n', '\0');
        QVERIFY(names(toolEnvironment, "XDG_DATA_HOME"));
        QVERIFY(!names(toolEnvironment, "BRUNVELT_KEY_FD"));
        QVERIFY(!names(toolEnvironment, "BRUNVELT_DB_KEY"));
        QVERIFY(!toolEnvironment.contains(key));
        QVERIFY2(!remover.descriptors().contains("socket:"), remover.descriptors().constData());

        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY2(started.ended(120000), "the program did not end");
    }

    // A key longer than a key file may hold is not handed on: "brunvelt" says so in one line and
    // ends before the window program starts; nothing is made.
    void keyTooLongToHandOn() {
        Home home;
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BRUNVELT_DB_KEY", QString(dbkey::kMaxHandedKeyBytes + 1, u'k'));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(kProgram, {});
        QVERIFY2(program.waitForFinished(120000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), int(batchmode::kStartupFailed));
        QCOMPARE(program.readAllStandardError(),
                 QByteArray("brunvelt: cannot start the window program: the database key is "
                            "longer than 65536 bytes\n"));
        QCOMPARE(entries(home.dataHome()), QStringList());
        QCOMPARE(entries(home.configHome()), QStringList());
    }

    // "brunvelt" started with standard streams closed, as "brunvelt >&- 2>&-" starts it, leaves
    // their numbers free for the socket that hands the key on: the key reaches the window program
    // all the same, which makes the database of a fresh home with it and no key file.
    void keyHandedOnWithStandardStreamsClosed_data() {
        QTest::addColumn<int>("closed"); // bit n: descriptor n closed
        QTest::newRow("standard input") << 0b001;
        QTest::newRow("standard output") << 0b010;
        QTest::newRow("standard error") << 0b100;
        QTest::newRow("standard input and output") << 0b011;
        QTest::newRow("standard output and error") << 0b110;
        QTest::newRow("all three") << 0b111;
    }
    void keyHandedOnWithStandardStreamsClosed() {
        QFETCH(int, closed);
        const QByteArray key = "Closed0Key1Abcdefg";
        Home home;
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BRUNVELT_DB_KEY", QString::fromLatin1(key));
        const QString database = home.dataFolder() + "/main.sqlite";
        const QString keyFile = home.configHome() + "/Brunvelt/main.key";
        const auto opensWithKey = [&] {
            if (!QFileInfo::exists(database))
                return false;
            db::Connection c =
                db::Connection::open(database, QString::fromLatin1(key), db::OpenMode::ReadOnly);
            return c && c.tableNames().contains("Logboek");
        };
        QTemporaryDir folder;
        Started started(kProgram, {}, env, folder.path(), [closed] {
            for (int fd = 0; fd < 3; ++fd) {
                if (closed & (1 << fd))
                    ::close(fd);
            }
        });
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return opensWithKey() || QFileInfo::exists(keyFile) || started.ended(0); },
                120000),
            "the window program's start-up did not come to the database");
        QVERIFY2(opensWithKey(), "the database does not open with the key given");
        QVERIFY(!QFileInfo::exists(keyFile));
        // Nothing written to a stream the caller closed lands in what the program opened since:
        // a warning once landed in the pipe that tells of signals, and the window closed by
        // itself as if told to end.
        QVERIFY2(!started.ended(5000), "the window program ended by itself");
        QCOMPARE(::kill(started.pid(), SIGTERM), 0);
        QVERIFY2(started.ended(120000), "the program did not end");
    }

    // The window program started with BRUNVELT_KEY_FD naming what holds no key handed on to it:
    // the variable is gone from its environment all the same, and what it names is left as it is
    // (a file or another's socket stays open, its bytes unread). The user's key is elsewhere, so
    // the program says why, on stderr and in a box that waits for the user, and ends there: it
    // neither makes a key file or a database on a fresh home, nor reads the key file or opens the
    // database of one that has both. Only a socket it made itself before its exec, at a number
    // the variable names exactly, gives the key; a key in its environment as well is wiped
    // there, the handed one opens the database.
    void windowTakesOnlyItsOwnSocket_data() {
        QTest::addColumn<Handed>("handed");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("fresh");     // a home without key file and database
        QTest::addColumn<QByteArray>("why"); // "" when the key is taken
        const QByteArray noNumber = "BRUNVELT_KEY_FD names no descriptor of 3 or above";
        QTest::newRow("a regular file") << Handed::File << QByteArray("7") << false
                                        << QByteArray("descriptor 7 is not a socket");
        QTest::newRow("a regular file, a fresh home") << Handed::File << QByteArray("7") << true
                                                      << QByteArray("descriptor 7 is not a socket");
        QTest::newRow("a descriptor not open")
            << Handed::Closed << QByteArray("7") << false << QByteArray("descriptor 7 is not open");
        QTest::newRow("a descriptor not open, a fresh home")
            << Handed::Closed << QByteArray("7") << true << QByteArray("descriptor 7 is not open");
        QTest::newRow("no number at all") << Handed::Nothing << QByteArray() << true << noNumber;
        QTest::newRow("not a number")
            << Handed::Nothing << QByteArray("seven") << false << noNumber;
        QTest::newRow("a number and more")
            << Handed::Socket << QByteArray("7 ") << false << noNumber;
        QTest::newRow("a sign") << Handed::Socket << QByteArray("+7") << false << noNumber;
        QTest::newRow("a socket of another process")
            << Handed::OthersSocket << QByteArray("7") << false
            << QByteArray("descriptor 7 is a socket of another process");
        QTest::newRow("its own socket as standard error")
            << Handed::StandardError << QByteArray("2") << true << noNumber;
        QTest::newRow("its own socket, its writing end still open")
            << Handed::WriterOpen << QByteArray("7") << false
            << QByteArray("descriptor 7 holds no whole key");
        QTest::newRow("its own socket, more than a key")
            << Handed::TooLong << QByteArray("7") << false
            << QByteArray("descriptor 7 holds more than 65536 bytes");
        QTest::newRow("its own socket, empty")
            << Handed::Empty << QByteArray("7") << true << QByteArray("descriptor 7 holds no key");
        QTest::newRow("its own socket, a key in the environment as well")
            << Handed::Socket << QByteArray("7") << false << QByteArray();
    }
    void windowTakesOnlyItsOwnSocket() {
        QFETCH(Handed, handed);
        QFETCH(QByteArray, variable);
        QFETCH(bool, fresh);
        QFETCH(QByteArray, why);
        const bool taken = why.isEmpty();
        const QByteArray right = "Right0Key1Abcdefgh";
        const QByteArray wrong = "Wrong0Key1Abcdefgh";
        const QByteArray wrongInEnvironment = "Wrong2Key3Abcdefgh";
        LogLess home;
        if (!fresh)
            QVERIFY(home.make(right, taken ? wrong : right));
        const QString keyFile = home.home().configHome() + "/Brunvelt/main.key";
        const QByteArray keyFileBefore = readFile(keyFile);
        // What the descriptor holds: the right key only where it is to be taken.
        const QByteArray inSocket = handed == Handed::TooLong
                                        ? QByteArray(dbkey::kMaxHandedKeyBytes + 1, 'k')
                                    : handed == Handed::Empty ? QByteArray()
                                    : taken                   ? right
                                                              : wrong;

        QTemporaryDir folder;
        const QString file = folder.filePath("a file");
        QVERIFY(writeFile(file, wrong));
        const sysfile::Descriptor opened(
            ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(opened.fd >= 0);
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const sysfile::Descriptor othersWriter(pair[0]);
        const sysfile::Descriptor others(pair[1]);
        QCOMPARE(::write(othersWriter.fd, wrong.constData(), std::size_t(wrong.size())),
                 ssize_t(wrong.size()));
        const QString errors = folder.filePath("stderr");
        const QByteArray errorsPath = QFile::encodeName(errors);
        const auto beforeExec = [&, handed] {
            const int written = ::open(errorsPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (written < 0)
                ::_exit(126);
            placeAt(written, STDERR_FILENO);
            int ends[2];
            switch (handed) {
            case Handed::Nothing:
                break;
            case Handed::File:
                inheritAt(opened.fd, kHandedAt);
                break;
            case Handed::OthersSocket:
                inheritAt(others.fd, kHandedAt);
                break;
            case Handed::Closed:
                ::close(kHandedAt);
                break;
            case Handed::Socket:
            case Handed::Empty:
            case Handed::TooLong:
            case Handed::WriterOpen:
            case Handed::StandardError:
                if (!pairWith(inSocket, ends))
                    ::_exit(126);
                // Standard error must take what the program writes there.
                if (handed == Handed::StandardError)
                    ::shutdown(ends[0], SHUT_WR);
                if (handed == Handed::WriterOpen || handed == Handed::StandardError)
                    placeAt(ends[0], kHandedAt + 1);
                else
                    ::close(ends[0]);
                placeAt(ends[1], handed == Handed::StandardError ? STDERR_FILENO : kHandedAt);
                break;
            }
        };
        QProcessEnvironment env = home.environment();
        env.insert("BRUNVELT_KEY_FD", QString::fromLatin1(variable));
        if (taken)
            env.insert("BRUNVELT_DB_KEY", QString::fromLatin1(wrongInEnvironment));
        Started started(kWindow, {}, env, folder.path(), beforeExec);
        const pid_t pid = started.pid();
        if (taken) {
            const auto startedUp = [&] {
                return home.completed(right) && testsupport::catches(pid, SIGTERM);
            };
            QVERIFY2(QTest::qWaitFor([&] { return startedUp() || started.ended(0); }, 120000),
                     "the window program's start-up did not come to the database");
            QVERIFY2(startedUp(), "the window program ended");
        } else {
            // Its standard error is the socket where that is handed: only its start is seen then.
            const QByteArray line =
                "brunvelt-window: the database key handed on did not arrive: " + why + "\n";
            // Before its exec the child is a copy of this process, which catches SIGTERM too.
            const auto refused = [&] {
                return nameOf(pid) == "brunvelt-window" && testsupport::catches(pid, SIGTERM) &&
                       (handed == Handed::StandardError || readFile(errors).contains(line));
            };
            QVERIFY2(QTest::qWaitFor([&] { return refused() || started.ended(0); }, 120000),
                     readFile(errors).constData());
            QVERIFY2(refused(), "the window program ended instead of saying why");
        }
        QCOMPARE(nameOf(pid), QByteArray("brunvelt-window"));

        const Environ seen = environOf(pid);
        QCOMPARE(seen.error, 0);
        QVERIFY(names(seen.bytes, "XDG_DATA_HOME"));
        QVERIFY(!names(seen.bytes, "BRUNVELT_KEY_FD"));
        QVERIFY(!seen.bytes.contains(wrongInEnvironment));
        const QString handedAt = QString("/proc/%1/fd/%2").arg(pid).arg(kHandedAt);
        if (handed == Handed::File)
            QCOMPARE(linkOf(handedAt), QFile::encodeName(QFileInfo(file).canonicalFilePath()));
        if (handed == Handed::OthersSocket) {
            struct stat socket;
            QCOMPARE(::fstat(others.fd, &socket), 0);
            QCOMPARE(linkOf(handedAt),
                     "socket:[" + QByteArray::number(quint64(socket.st_ino)) + "]");
            int queued = -1;
            QCOMPARE(::ioctl(others.fd, FIONREAD, &queued), 0);
            QCOMPARE(queued, int(wrong.size()));
        }

        // Told to end while its box waits, it ends by the signal: all it would have made or
        // changed was done before.
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY2(started.ended(120000), "the program did not end");
        QVERIFY(WIFSIGNALED(started.status()));
        QCOMPARE(WTERMSIG(started.status()), SIGTERM);
        if (taken)
            return;
        if (fresh) {
            QCOMPARE(entries(home.home().dataHome()), QStringList());
            QCOMPARE(entries(home.home().configHome()), QStringList());
        } else {
            QVERIFY(!home.completed(right));
            QCOMPARE(readFile(keyFile), keyFileBefore);
        }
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
