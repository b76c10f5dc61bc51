// The window closed, told to end or killed during a folder run whose text tool never ends: the
// program ends within moments instead of waiting for the item under way, no tool is started after
// the close, and none of the tools or their own children is left running. Told to end by a signal
// it ends as "Einde" ends it, and then by that signal; a signal it was started with ignored does
// not end it, a second one ends it at once.
//
// The same executable, started with --folder-run, is the program: a main window on the home it
// inherits that converts one folder, made as the window program makes its window, says "started"
// on stdout once the run is under way, and quits through "Einde" when a line arrives on its stdin.
// Its run reads ahead on a fixed number of workers, so the starts of its stuck tool are known: one
// for each worker, none for the run itself, which waits for the first worker's item.

#include "app/Hoofdscherm.h"
#include "app/folderconversion.h"
#include "app/maskexchange.h"
#include "batch/batchfixture.h"
#include "childprocess.h"
#include "childwindow.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "fakedialogs.h"
#include "lockholder.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <csignal>

using namespace batchfixture;
using testsupport::catches;

namespace {

const char kChildFlag[] = "--folder-run";
constexpr int kItems = 20;
// Fewer than the items, so that each worker has one of its own.
constexpr int kWorkers = 3;

// The child: "<flag> <input folder> <output folder> <mask>".
int runWindow(QApplication& app, const QStringList& args, const startup::Result& started) {
    if (args.size() != 5)
        return 2;
    folderconversion::setReadAheadWorkersForTesting(kWorkers);
    auto fake = std::make_unique<FakeDialogs>();
    fake->folders << args[2] << args[3];
    const std::unique_ptr<Hoofdscherm> window =
        childwindow::open(started, std::move(fake), args[4]);
    if (!window)
        return 4;
    window->CBmultipdf()->setChecked(false);
    window->show();
    window->PBmeerdere_Action();
    if (!window->folderRunActive())
        return 5;
    return childwindow::serve(app, *window);
}

// The work folders in the data folder of the home the child inherits.
QStringList workFolders() {
    return QDir(paths::dataFolder()).entryList({"work-*"}, QDir::Dirs | QDir::Hidden);
}

// A folder run of the child whose pdftotext never ends, into a folder of its own.
struct StuckRun {
    QTemporaryDir out;
    const NeverEndingTool tool{"pdftotext"};
    QProcess child;
};

} // namespace

class TestCloseChildren : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_in;

    // Starts the child on input with tool first on its PATH (none: the system's tools), the
    // signals in ignored ignored from its start; false if its run did not start.
    bool startChild(QProcess& child, const QString& input, const QString& output,
                    const NeverEndingTool* tool, const QList<int>& ignored = {}) {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        child.setProcessEnvironment(tool ? tool->firstOnPath(env) : env);
        if (!ignored.isEmpty())
            testsupport::ignoreInChild(child, ignored);
        child.start(QCoreApplication::applicationFilePath(), {kChildFlag, input, output, "HOUT01"});
        if (!child.waitForStarted(30000) || !child.waitForReadyRead(120000))
            return false;
        return child.readLine().trimmed() == "started";
    }

    // Starts run on the input folder, the signals in ignored ignored from its start, and waits
    // until every worker has its never-ending item, each with its grandchild; false when the run
    // or the tool did not start. A start beyond those is the tests' own count to find.
    bool startStuck(StuckRun& run, const QList<int>& ignored = {}) {
        return run.tool.ok() && startChild(run.child, m_in, run.out.path(), &run.tool, ignored) &&
               QTest::qWaitFor(
                   [&run] {
                       return run.tool.starts() >= kWorkers &&
                              run.tool.alive().size() >= 2 * kWorkers;
                   },
                   120000);
    }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        m_in = m_dir.filePath("in");
        QVERIFY(QDir().mkpath(m_in));
        for (int i = 1; i <= kItems; ++i)
            QVERIFY(QFile::copy(kExamplePdf, m_in + QString("/f%1.pdf").arg(i, 2, 10, QChar('0'))));
    }

    void endDuringRun_data() {
        QTest::addColumn<int>("signal");  // 0: "Einde"
        QTest::addColumn<int>("ignored"); // ignored from the start, and sent first; 0: none
        QTest::newRow("Einde") << 0 << 0;
        QTest::newRow("TERM") << int(SIGTERM) << 0;
        QTest::newRow("HUP") << int(SIGHUP) << 0;
        QTest::newRow("INT") << int(SIGINT) << 0;
        // Started with nohup: the closed terminal's SIGHUP passes it by, a logout's TERM does not.
        QTest::newRow("HUP ignored, then TERM") << int(SIGTERM) << int(SIGHUP);
        QTest::newRow("KILL") << int(SIGKILL) << 0;
    }
    void endDuringRun() {
        QFETCH(int, signal);
        QFETCH(int, ignored);
        clearLog();
        const QStringList workBefore = workFolders();
        StuckRun run;
        QVERIFY2(startStuck(run, ignored ? QList<int>{ignored} : QList<int>{}),
                 "the window's run or its stand-in pdftotext did not start");

        QElapsedTimer clock;
        clock.start();
        if (ignored != 0)
            QCOMPARE(::kill(pid_t(run.child.processId()), ignored), 0);
        if (signal == 0)
            run.child.write("quit\n");
        else
            QCOMPARE(::kill(pid_t(run.child.processId()), signal), 0);
        // Waiting for the item under way would take the tools' time limit, minutes.
        QVERIFY2(run.child.waitForFinished(60000), "the program did not end");
        qInfo("%lld ms from the close to the end of the program", clock.elapsed());
        const QString err = QString::fromLocal8Bit(run.child.readAllStandardError());
        QVERIFY2(
            run.tool.noneLeft(60000),
            qPrintable(
                QString("left running: %1 of the tool's processes").arg(run.tool.alive().size())));
        // One start for each worker, none after the close.
        QCOMPARE(run.tool.starts(), kWorkers);
        if (signal == SIGKILL) {
            QCOMPARE(run.child.exitStatus(), QProcess::CrashExit);
            return;
        }
        if (signal == 0) {
            QCOMPARE(run.child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(run.child.exitCode(), 0);
        } else {
            // Ended by the signal it was told with, as whoever sent it expects.
            QCOMPARE(run.child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(run.child.exitCode(), signal);
            QVERIFY2(
                err.contains(QString("brunvelt-window: stopped by signal %1 (SIG").arg(signal)),
                qPrintable(err));
        }
        const QStringList rows = logRows();
        QVERIFY(!rows.isEmpty());
        const QRegularExpression stopped(QString("^FINISH\\|HOUT01\\|1 of %1 files / 1 errors / "
                                                 "stopped / from: file to: file / HOUT01 - ")
                                             .arg(kItems));
        QVERIFY2(stopped.match(rows.last()).hasMatch(), qPrintable(rows.join('\n')));
        QCOMPARE(rows.filter("FINISH|").size(), 1);
        QCOMPARE(entries(run.out.path()), QStringList());
        // Its work folder went with it, not left to the next start.
        QCOMPARE(workFolders(), workBefore);
    }

    // Ended while another program keeps writing to the database without pause: the rows the run
    // still has to write wait for it as long as a program told to end by a signal waits, and the
    // program ends while the writer goes on.
    void endBesideAWriter_data() {
        QTest::addColumn<int>("signal"); // 0: "Einde"
        QTest::newRow("Einde") << 0;
        QTest::newRow("TERM") << int(SIGTERM);
    }
    void endBesideAWriter() {
        QFETCH(int, signal);
        clearLog();
        StuckRun run;
        QVERIFY2(startStuck(run), "the window's run or its stand-in pdftotext did not start");

        testsupport::LockHolder writer(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                       testsupport::LockHolder::Mode::KeepWriting);
        QVERIFY2(writer.holds(), qPrintable(writer.error()));
        if (signal == 0)
            run.child.write("quit\n");
        else
            QCOMPARE(::kill(pid_t(run.child.processId()), signal), 0);
        // The writer never stops by itself: a program that waited for it would not end.
        QVERIFY2(run.child.waitForFinished(120000), "the program did not end");
        QVERIFY2(writer.running(), "the writer stopped or failed meanwhile");
        QCOMPARE(run.child.exitStatus(), signal == 0 ? QProcess::NormalExit : QProcess::CrashExit);
        QCOMPARE(run.child.exitCode(), signal);
        QVERIFY(run.tool.noneLeft(60000));
        QCOMPARE(run.tool.starts(), kWorkers);
        QVERIFY(writer.stop());
        // The rows it could not write are not there, and nothing half.
        QCOMPARE(logRows().filter("FINISH|"), QStringList());
    }

    // Told twice (a logout that does not wait, a second Ctrl-C): the second ends it at once, before
    // its run could write a row, and the watcher still ends its tools.
    void secondSignal() {
        clearLog();
        StuckRun run;
        QVERIFY2(startStuck(run), "the window's run or its stand-in pdftotext did not start");

        // Both arrive together: the second is handled the moment the first has been.
        const pid_t pid = pid_t(run.child.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QCOMPARE(::kill(pid, SIGHUP), 0);
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY2(run.child.waitForFinished(60000), "the program did not end");
        QCOMPARE(run.child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(run.child.exitCode() == SIGTERM || run.child.exitCode() == SIGHUP,
                 qPrintable(QString::number(run.child.exitCode())));
        QVERIFY(!QString::fromLocal8Bit(run.child.readAllStandardError())
                     .contains("stopped by signal"));
        QVERIFY(run.tool.noneLeft(60000));
        QCOMPARE(run.tool.starts(), kWorkers);
        QCOMPARE(logRows().filter("FINISH|"), QStringList());
    }

    // The window program told to end while its message that the database cannot be used waits
    // for a click: nobody is there to click at a logout, and it ends by the signal all the same.
    void endWhileAMessageWaits() {
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        QProcess window;
        window.setProcessEnvironment(
            testsupport::lookedInto(QProcessEnvironment::systemEnvironment()));
        window.start(QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-window"), {});
        QVERIFY(window.waitForStarted(30000));
        const qint64 pid = window.processId();
        // Its ending is in place before start-up; start-up then tries the database, gives it up
        // and shows the message, which stays. A signal that comes before the message is taken
        // up by the message's own event loop, the first to run.
        QVERIFY2(QTest::qWaitFor([&] { return catches(pid, SIGTERM); }, 120000),
                 "the window program does not catch SIGTERM");
        QVERIFY(QTest::qWaitFor(
            [&] { return !testsupport::hasOpen(pid, Declaraties::DBfolderALG); }, 120000));
        QCOMPARE(window.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY2(window.waitForFinished(60000), "the program did not end");
        QCOMPARE(window.exitStatus(), QProcess::CrashExit);
        QCOMPARE(window.exitCode(), SIGTERM);
        const QString err = QString::fromLocal8Bit(window.readAllStandardError());
        QVERIFY2(err.contains("brunvelt-window: stopped by signal 15 (SIGTERM)"), qPrintable(err));
        QVERIFY(lock.running());
    }

    // Started with SIGCHLD ignored (some daemons and script runtimes leave it so for their
    // children): the window's run converts all the same.
    void childSignalIgnoredAtStart() {
        clearLog();
        QTemporaryDir in;
        QTemporaryDir out;
        QVERIFY(QFile::copy(kExamplePdf, in.filePath("a.pdf")));
        QVERIFY(QFile::copy(kExamplePdf, in.filePath("b.pdf")));
        QProcess child;
        QVERIFY2(startChild(child, in.path(), out.path(), nullptr, {SIGCHLD}),
                 "the window did not start its run");
        QVERIFY2(QTest::qWaitFor([] { return !logRows().filter("FINISH|").isEmpty(); }, 120000),
                 "the run did not end");
        child.write("quit\n");
        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList rows = logRows();
        QCOMPARE(rows.filter("ERROR|"), QStringList());
        QVERIFY2(QRegularExpression("^FINISH\\|HOUT01\\|2 files / 0 errors / ")
                     .match(rows.filter("FINISH|").value(0))
                     .hasMatch(),
                 qPrintable(rows.join('\n')));
        QCOMPARE(readFile(out.filePath("2026-0042.xml")), readFile(kExampleXml));
    }
};

BRUNVELT_CHILD_WINDOW_TEST_MAIN(TestCloseChildren, kChildFlag, runWindow)

#include "test_closechildren.moc"
