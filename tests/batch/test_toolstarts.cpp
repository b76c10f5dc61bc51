// The real batch program's tool starts where the system or the watcher works against them. A
// watcher that stops answering (stopped, paused in a debugger) fails each start as a start that
// could not be made, holds no run told to end, and leaves nothing once it reads again. Where
// pidfd_open is refused, failed starts leave nothing held: the tool started after them is held
// alone, and ends with the program.

#include "batchfixture.h"
#include "neverendingtool.h"
#include "proctree.h"
#include "refusedpidfd.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <csignal>
#include <unistd.h>

using namespace batchfixture;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");

// More than the read-ahead ever runs at once: some items start only once the watcher is stopped.
constexpr int kItems = 16;
// Failed starts before the tool that never ends.
constexpr int kFailures = 40;

// A stand-in pdftotext that notes its start, waits until the file "go" beside it exists, and
// fails.
class WaitingTool {
public:
    WaitingTool() {
        const QString path = m_dir.filePath("pdftotext");
        m_ok = writeFile(path, "#!/bin/sh\n"
                               "export " +
                                   m_mark +
                                   "\n"
                                   "echo \"$$\" >> '" +
                                   QFile::encodeName(m_dir.filePath("starts")) +
                                   "'\n"
                                   "while [ ! -e '" +
                                   QFile::encodeName(m_dir.filePath("go")) +
                                   "' ]; do sleep 0.1; done\n"
                                   "echo 'stand-in pdftotext ends' >&2\n"
                                   "exit 3\n") &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool ok() const { return m_ok; }
    QString folder() const { return m_dir.path(); }
    int starts() const { return int(readFile(m_dir.filePath("starts")).count('\n')); }
    bool go() const { return writeFile(m_dir.filePath("go"), {}); }
    // Its processes still there.
    QList<pid_t> alive() const { return proctree::marked(m_mark); }

private:
    QTemporaryDir m_dir;
    QByteArray m_mark =
        "WAITING_TOOL_MARK=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    bool m_ok = false;
};

// A copy of environment with folder first on its PATH.
QProcessEnvironment firstOnPath(QProcessEnvironment environment, const QString& folder) {
    environment.insert("PATH", folder + ":" + environment.value("PATH"));
    return environment;
}

// The child of program that waits for the watcher's answer: neither the watcher nor a tool that
// runs. 0 while there is none.
pid_t waitingChild(pid_t program) {
    for (const auto& child : proctree::childrenOf(program)) {
        if (child.second != "brunvelt-watch" && child.second != "pdftotext")
            return child.first;
    }
    return 0;
}

// Sends SIGCONT to the stopped process when it goes: a test that fails must not leave it stopped.
struct GoOn {
    pid_t pid;
    ~GoOn() { ::kill(pid, SIGCONT); }
};

} // namespace

class TestToolStarts : public QObject {
    Q_OBJECT

    Home m_home;

    // Folders "in-NAME" with count copies of the example and an empty "out-NAME" in the home.
    bool folders(const QString& name, int count, QString* in, QString* out) const {
        *in = m_home.path() + "/in-" + name;
        *out = m_home.path() + "/out-" + name;
        if (!QDir().mkpath(*in) || !QDir().mkpath(*out))
            return false;
        for (int i = 1; i <= count; ++i) {
            if (!QFile::copy(kExamplePdf, *in + QString("/f%1.pdf").arg(i, 3, 10, QChar('0'))))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.activate());
        QCOMPARE(m_home.importMask(readFile(kExampleMask)), QString("HOUT01"));
    }

    void init() {
        QVERIFY(m_home.activate());
        clearLog();
    }

    void watcherStopped_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("run to its end") << 0;
        QTest::newRow("told TERM") << SIGTERM;
    }
    // The watcher is stopped while the first tools run. The starts after it fail as starts do,
    // each with its item's row, and the run ends; or, told to end while a start waits for the
    // answer, it ends by the signal. Once the watcher reads again it finds nothing to hold and
    // ends; no tool is left.
    void watcherStopped() {
        QFETCH(int, signal);
        QString in;
        QString out;
        QVERIFY(folders(QTest::currentDataTag(), kItems, &in, &out));
        const WaitingTool tool;
        QVERIFY(tool.ok());
        QProcess program;
        program.setProcessEnvironment(firstOnPath(m_home.environment(), tool.folder()));
        program.start(kProgram, {in, "-m", "HOUT01", "-f", out});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return tool.starts() > 0 || program.state() == QProcess::NotRunning; },
                     120000),
                 "no pdftotext started");
        QCOMPARE(program.state(), QProcess::Running);
        const pid_t pid = pid_t(program.processId());
        const pid_t watcher = proctree::childNamed(pid, "brunvelt-watch");
        QVERIFY2(watcher > 0, "no watcher among the program's children");
        QCOMPARE(::kill(watcher, SIGSTOP), 0);
        const GoOn goOn{watcher};
        QVERIFY(QTest::qWaitFor([&] { return proctree::statOf(watcher).state == 'T'; }, 60000));
        QVERIFY(tool.go());

        if (signal != 0) {
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return waitingChild(pid) > 0 ||
                                    program.state() == QProcess::NotRunning;
                         },
                         120000),
                     "no start waited for the watcher");
            QCOMPARE(program.state(), QProcess::Running);
            QCOMPARE(::kill(pid, signal), 0);
        }
        QVERIFY2(program.waitForFinished(600000), "the program did not end");
        const QString err = QString::fromUtf8(program.readAllStandardError());
        const QStringList rows = logRows();
        const int ran = tool.starts();
        if (signal == 0) {
            QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() != 0,
                     qPrintable(err));
            // Each item its row: those whose pdftotext ran say how it failed, the others that
            // it could not be started.
            QCOMPARE(rows.size(), kItems);
            QCOMPARE(rows.filter(QRegularExpression("^ERROR\\|HOUT01\\|")).size(), kItems);
            QCOMPARE(rows.filter("pdftotext failed with exit code 3").size(), ran);
            QCOMPARE(rows.filter("pdftotext could not be started").size(), kItems - ran);
            QVERIFY2(ran < kItems, "every pdftotext started before the watcher was stopped");
        } else {
            QCOMPARE(program.exitStatus(), QProcess::CrashExit);
            QCOMPARE(program.exitCode(), signal);
            QVERIFY2(err.contains(QString("stopped by signal %1").arg(signal)), qPrintable(err));
            QCOMPARE(rows.filter("FINISH|").size(), 1);
            QVERIFY2(rows.filter("FINISH|").first().contains(" / stopped / "),
                     qPrintable(rows.join('\n')));
        }
        QCOMPARE(entries(out), QStringList());
        QCOMPARE(m_home.workFolders(), QStringList());

        // The watcher reads what waited for it and ends, with nothing held that outlives it.
        QCOMPARE(::kill(watcher, SIGCONT), 0);
        QSet<pid_t> anchors;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const auto& child : proctree::childrenOf(watcher))
                             anchors << child.first;
                         const proctree::Stat stat = proctree::statOf(watcher);
                         return stat.name != "brunvelt-watch" || stat.state == 'Z';
                     },
                     120000),
                 "the watcher did not end");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const pid_t anchor : anchors) {
                             const proctree::Stat stat = proctree::statOf(anchor);
                             if (stat.name == "brunvelt-anchor" && stat.state != 'Z')
                                 return false;
                         }
                         return tool.alive().isEmpty();
                     },
                     60000),
                 "anchors or tools were left");
    }

    // Where pidfd_open is refused, many failed starts: none is held once it has failed, so the
    // tool that never ends (LibreOffice, for the last item) is held alone and goes with the
    // program when it is killed.
    void failedStartsWherePidfdRefused() {
        if (!refusedpidfd::available())
            QSKIP("no seccomp filter can be installed here");
        QString in;
        QString out;
        QVERIFY(folders("refused", kFailures, &in, &out));
        QVERIFY(writeFile(in + "/z.docx", "a document only LibreOffice would read"));
        const QTemporaryDir bin;
        QVERIFY(writeFile(bin.filePath("pdftotext"), "echo this file names no interpreter\n"));
        QVERIFY(QFile::setPermissions(bin.filePath("pdftotext"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const NeverEndingTool office(bin.path(), "soffice", bin.filePath("starts"));
        QVERIFY(office.ok());

        QProcess program;
        program.setProcessEnvironment(firstOnPath(m_home.environment(), bin.path()));
        program.setChildProcessModifier(refusedpidfd::installOrExit);
        program.start(kProgram, {in, "-m", "HOUT01", "-f", out});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return (office.starts() > 0 && office.alive().size() >= 2) ||
                                program.state() == QProcess::NotRunning;
                     },
                     300000),
                 "the stand-in LibreOffice did not start");
        QCOMPARE(program.state(), QProcess::Running);
        const pid_t pid = pid_t(program.processId());
        QVERIFY2(proctree::readAll(QString("/proc/%1/status").arg(pid)).contains("Seccomp:\t2"),
                 "the program runs without the filter");
        const pid_t watcher = proctree::childNamed(pid, "brunvelt-watch");
        QVERIFY2(watcher > 0, "no watcher among the program's children");
        const auto held = proctree::childrenOf(watcher);

        QCOMPARE(::kill(pid, SIGKILL), 0);
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(office.noneLeft(60000),
                 qPrintable(QString("left running: %1 of the stand-in LibreOffice's processes")
                                .arg(office.alive().size())));
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().second, QByteArray("brunvelt-anchor"));
        QCOMPARE(logRows().filter("pdftotext could not be started").size(), kFailures);
    }
};

BRUNVELT_TEST_MAIN(TestToolStarts)
#include "test_toolstarts.moc"
