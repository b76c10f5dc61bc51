// The batch program told to end, or killed, while its tools never end: nothing it started is left
// running, a run told to end says so in the log and exits with 128 + the signal's number.

#include "batchfixture.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>

using namespace batchfixture;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
constexpr int kItems = 12;

} // namespace

class TestStopSignals : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;
    QString m_out;

    QProcessEnvironment environment(const QString& bin) const {
        QProcessEnvironment env = m_home.environment();
        env.insert("PATH", bin + ":" + env.value("PATH"));
        return env;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.activate());
        QCOMPARE(m_home.importMask(readFile(kExampleMask)), QString("HOUT01"));
        m_in = m_home.path() + "/in";
        m_out = m_home.path() + "/out";
        QVERIFY(QDir().mkpath(m_in) && QDir().mkpath(m_out));
        for (int i = 1; i <= kItems; ++i)
            QVERIFY(QFile::copy(kExamplePdf, m_in + QString("/f%1.pdf").arg(i, 2, 10, QChar('0'))));
    }

    void signalDuringRun_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("folderForm");
        QTest::newRow("folder, INT") << SIGINT << true;
        QTest::newRow("folder, TERM") << SIGTERM << true;
        QTest::newRow("folder, HUP") << SIGHUP << true;
        QTest::newRow("folder, KILL") << SIGKILL << true;
        QTest::newRow("file, TERM") << SIGTERM << false;
        QTest::newRow("file, KILL") << SIGKILL << false;
    }
    void signalDuringRun() {
        QFETCH(int, signal);
        QFETCH(bool, folderForm);
        clearLog();
        QTemporaryDir bin;
        const NeverEndingTool tool(bin.path(), "pdftotext", bin.filePath("starts"));
        QVERIFY(tool.ok());

        QProcess program;
        program.setProcessEnvironment(environment(bin.path()));
        program.start(kProgram, folderForm ? QStringList{m_in, "-m", "HOUT01", "-f", m_out}
                                           : QStringList{m_in + "/f01.pdf", "-m", "HOUT01", "-o",
                                                         m_out + "/x.xml"});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY2(tool.running(120000), "the stand-in pdftotext did not start");

        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        // The tool never ends: a program that waited for it would not end either.
        QVERIFY2(program.waitForFinished(120000), "the program did not end");
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(tool.noneLeft(60000),
                 qPrintable(
                     QString("left running: %1 of the tool's processes").arg(tool.alive().size())));

        if (signal == SIGKILL) {
            QCOMPARE(program.exitStatus(), QProcess::CrashExit);
            return;
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + signal);
        QVERIFY2(err.startsWith(QString("brunvelt: stopped by signal %1 (SIG").arg(signal)),
                 qPrintable(err));
        // The run's row says it was stopped, after the row of the item that was cut short.
        const QStringList rows = logRows();
        QVERIFY(!rows.isEmpty());
        const QRegularExpression stopped(
            QString("^FINISH\\|HOUT01\\|(\\d+) of %1 files / (\\d+) errors / stopped / from: file "
                    "to: file / HOUT01 - ")
                .arg(folderForm ? kItems : 1));
        const QRegularExpressionMatch m = stopped.match(rows.last());
        QVERIFY2(m.hasMatch(), qPrintable(rows.join('\n')));
        QCOMPARE(rows.filter("FINISH|").size(), 1);
        QVERIFY2(m.captured(1).toInt() >= 1 && m.captured(1).toInt() < kItems,
                 qPrintable(rows.last()));
        // The item under way was not converted, and says why.
        QVERIFY2(rows.filter("pdftotext was stopped: the program is ending").size() >= 1,
                 qPrintable(rows.join('\n')));
        QCOMPARE(entries(m_out), QStringList());
    }

    // Told to end a second time while it ends: still one stopped row, and the code of whichever
    // came first.
    void secondSignal() {
        clearLog();
        QTemporaryDir bin;
        const NeverEndingTool tool(bin.path(), "pdftotext", bin.filePath("starts"));
        QVERIFY(tool.ok());
        QProcess program;
        program.setProcessEnvironment(environment(bin.path()));
        program.start(kProgram, {m_in, "-m", "HOUT01", "-f", m_out});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY(tool.running(120000));
        const pid_t pid = pid_t(program.processId());
        QCOMPARE(::kill(pid, SIGINT), 0);
        ::kill(pid, SIGTERM);
        QVERIFY(program.waitForFinished(120000));
        QVERIFY(tool.noneLeft(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 128 + SIGINT || program.exitCode() == 128 + SIGTERM,
                 qPrintable(QString::number(program.exitCode())));
        QCOMPARE(logRows().filter("FINISH|").size(), 1);
    }
};

BRUNVELT_TEST_MAIN(TestStopSignals)
#include "test_stopsignals.moc"
