// The batch program keeps the signals as whoever started it set them: one that was ignored (nohup,
// a background job of a script) does not stop a run, and SIGCHLD left ignored by a daemon or a
// script runtime does not keep it from reading its tools' results.

#include "batchfixture.h"
#include "childprocess.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>

using namespace batchfixture;
using testsupport::ignoreInChild;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
constexpr int kItems = 6;

} // namespace

class TestInheritedSignals : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;
    QString m_out;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.activate());
        QCOMPARE(m_home.importMask(readFile(kExampleMask)), QString("HOUT01"));
        QVERIFY(sixCopies(m_home, &m_in, &m_out));
    }

    void init() { clearLog(); }

    // The ignored signal arrives first and passes the run by; the TERM after it stops the run as
    // the first signal it hears (a second one would have ended it at once, without its row).
    void ignoredSignalStaysIgnored_data() {
        QTest::addColumn<int>("ignored");
        QTest::addColumn<bool>("backgroundJob"); // started with "&" by sh, which ignores it then
        QTest::newRow("nohup: HUP") << int(SIGHUP) << false;
        QTest::newRow("ignored INT") << int(SIGINT) << false;
        QTest::newRow("background job of a script: INT") << int(SIGINT) << true;
    }
    void ignoredSignalStaysIgnored() {
        QFETCH(int, ignored);
        QFETCH(bool, backgroundJob);
        const NeverEndingTool tool("pdftotext");
        QVERIFY(tool.ok());
        const QStringList arguments{m_in, "-m", "HOUT01", "-f", m_out};

        QProcess process;
        process.setProcessEnvironment(tool.firstOnPath(m_home.environment()));
        pid_t pid = 0;
        if (backgroundJob) {
            // A shell without job control starts "&" commands with SIGINT and SIGQUIT ignored.
            process.start("sh", QStringList{"-c",
                                            "\"$0\" \"$@\" & echo \"$!\"; wait \"$!\"; "
                                            "echo \"status $?\"",
                                            kProgram} +
                                    arguments);
            QVERIFY(process.waitForStarted(30000));
            QVERIFY(process.waitForReadyRead(60000));
            pid = pid_t(process.readLine().trimmed().toInt());
        } else {
            ignoreInChild(process, {ignored});
            process.start(kProgram, arguments);
            QVERIFY(process.waitForStarted(30000));
            pid = pid_t(process.processId());
        }
        QVERIFY(pid > 0);
        QVERIFY2(tool.running(120000), "the stand-in pdftotext did not start");

        QCOMPARE(::kill(pid, ignored), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY2(process.waitForFinished(120000), "the program did not end");
        QVERIFY(tool.noneLeft(60000));
        if (backgroundJob) {
            // The shell reports a command ended by a signal as 128 + its number.
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                     QString("status %1").arg(128 + SIGTERM));
        } else {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(process.exitCode(), SIGTERM);
        }
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith("brunvelt: stopped by signal 15 (SIGTERM)"), qPrintable(err));
        const QStringList finish = logRows().filter("FINISH|");
        QCOMPARE(finish.size(), 1);
        QVERIFY2(QRegularExpression(QString("^FINISH\\|HOUT01\\|\\d+ of %1 files / \\d+ errors / "
                                            "stopped / ")
                                        .arg(kItems))
                     .match(finish.first())
                     .hasMatch(),
                 qPrintable(finish.first()));
    }

    // Started with SIGCHLD ignored, the real pdftotext's results are read and the example
    // converts, in either form.
    void childSignalIgnoredAtStart_data() {
        QTest::addColumn<bool>("folderForm");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }
    void childSignalIgnoredAtStart() {
        QFETCH(bool, folderForm);
        QTemporaryDir out;
        const QString xml = out.filePath("2026-0042.xml");
        QProcess program;
        program.setProcessEnvironment(m_home.environment());
        ignoreInChild(program, {SIGCHLD});
        program.start(kProgram, folderForm ? QStringList{m_in, "-m", "HOUT01", "-f", out.path()}
                                           : QStringList{kExamplePdf, "-m", "HOUT01", "-o", xml});
        QVERIFY(program.waitForStarted(30000));
        QVERIFY2(program.waitForFinished(300000), "the program did not end");
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, qPrintable(err));
        QCOMPARE(logRows().filter("ERROR|"), QStringList());
        QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        QCOMPARE(readFile(xml), readFile(kExampleXml));
    }
};

BRUNVELT_TEST_MAIN(TestInheritedSignals)
#include "test_inheritedsignals.moc"
