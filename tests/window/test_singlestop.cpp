// A single-file run of the window ended while its item is under way in a text tool that never
// ends: closed with the close box or "Einde", or told to end by SIGTERM, SIGHUP or SIGINT. The
// item is cut short and counted, and the run's FINISH row says that it was stopped, in the form a
// folder run stopped so writes; rows that could not be written are said on stderr.
//
// The same executable, started with --single-run, is the program: a main window on the home it
// inherits, made as the window program makes its window, that converts one file, says "started"
// on stdout once the run is under way, and on a line on its stdin is closed as by its close box
// ("close") or quits through "Einde" (any other line).

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "batch/batchfixture.h"
#include "childwindow.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "fakedialogs.h"
#include "lockholder.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QApplication>
#include <QRegularExpression>
#include <csignal>
#include <optional>

using namespace batchfixture;

namespace {

const char kChildFlag[] = "--single-run";

// The child: "<flag> <input file> <output folder> <mask>".
int runWindow(QApplication& app, const QStringList& args, const startup::Result& started) {
    if (args.size() != 5)
        return 2;
    auto fake = std::make_unique<FakeDialogs>();
    fake->files << args[2];
    fake->folders << args[3];
    const std::unique_ptr<Hoofdscherm> window =
        childwindow::open(started, std::move(fake), args[4]);
    if (!window)
        return 4;
    window->show();
    window->PBenkelbestand_Action();
    if (!window->backgroundWorkActive())
        return 5;
    return childwindow::serve(app, *window);
}

} // namespace

class TestSingleStop : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_pdf;

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        m_pdf = m_dir.filePath("factuur.pdf");
        QVERIFY(QFile::copy(kExamplePdf, m_pdf));
    }

    void stoppedDuringItsItem_data() {
        QTest::addColumn<QByteArray>("line"); // written to the child; "" when a signal is sent
        QTest::addColumn<int>("signal");
        // Another program holds the database from before the end: the run's rows cannot be
        // written, and the program says so on stderr, as a folder run stopped so does.
        QTest::addColumn<bool>("held");
        QTest::newRow("close box") << QByteArray("close\n") << 0 << false;
        QTest::newRow("Einde") << QByteArray("quit\n") << 0 << false;
        QTest::newRow("TERM") << QByteArray() << int(SIGTERM) << false;
        QTest::newRow("HUP") << QByteArray() << int(SIGHUP) << false;
        QTest::newRow("INT") << QByteArray() << int(SIGINT) << false;
        QTest::newRow("TERM, the database held") << QByteArray() << int(SIGTERM) << true;
    }
    void stoppedDuringItsItem() {
        QFETCH(QByteArray, line);
        QFETCH(int, signal);
        QFETCH(bool, held);
        clearLog();
        QTemporaryDir out;
        const NeverEndingTool tool{"pdftotext"};
        QVERIFY(tool.ok());
        QProcess child;
        child.setProcessEnvironment(tool.firstOnPath(QProcessEnvironment::systemEnvironment()));
        child.start(QCoreApplication::applicationFilePath(),
                    {kChildFlag, m_pdf, out.path(), "HOUT01"});
        QVERIFY(child.waitForStarted(30000));
        QVERIFY(child.waitForReadyRead(120000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("started"));
        // The item is under way: its text tool runs, and never ends by itself.
        QVERIFY2(tool.running(120000), "the stand-in pdftotext did not start");
        std::optional<testsupport::LockHolder> lock;
        if (held) {
            lock.emplace(Declaraties::DBfolderALG, Declaraties::sALGkey);
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
        }

        if (signal == 0)
            child.write(line);
        else
            QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(tool.noneLeft(60000), "the stand-in pdftotext was left running");
        if (signal == 0) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        } else {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.exitCode(), signal);
            QVERIFY2(
                err.contains(QString("brunvelt-window: stopped by signal %1 (SIG").arg(signal)),
                qPrintable(err));
        }

        if (held) {
            // Neither the item's row nor the run's could be written; that is said instead.
            QVERIFY2(err.contains("brunvelt-window: 2 regels van deze run konden niet in het "
                                  "logboek worden geschreven: "),
                     qPrintable(err));
            lock.reset();
            QCOMPARE(logRows(), QStringList());
            return;
        }
        // The item cut short has its row, and the run's row says that it was stopped.
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY2(QRegularExpression("^ERROR\\|HOUT01\\|.* / file 1 / factuur\\.pdf")
                     .match(rows.first())
                     .hasMatch(),
                 qPrintable(rows.join('\n')));
        QCOMPARE(rows.last(), QString("FINISH|HOUT01|1 of 1 files / 1 errors / stopped / from: "
                                      "file to: file / HOUT01 - Houtwerk Jansen B.V."));
        QCOMPARE(entries(out.path()), QStringList());
    }
};

BRUNVELT_CHILD_WINDOW_TEST_MAIN(TestSingleStop, kChildFlag, runWindow)

#include "test_singlestop.moc"
