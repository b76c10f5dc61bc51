// The batch program told to end, or killed, while its tools never end: nothing it started is left
// running, a run told to end says so in the log and then ends by the signal it was told with, so
// a shell loop ends with it; its end is bounded however others use the database, and a second
// signal ends it at once.

#include "batchfixture.h"
#include "childprocess.h"
#include "lockholder.h"
#include "neverendingtool.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace batchfixture;
using testsupport::catches;
using testsupport::hasOpen;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
constexpr int kItems = 12;

// The stopped run's FINISH row as it stands in the log, or on stderr after "): " when it was lost.
QRegularExpression stoppedRow(int items) {
    return QRegularExpression(
        QString("FINISH\\|HOUT01\\|(\\d+) of %1 files / (\\d+) errors / stopped / from: file "
                "to: file / HOUT01 - ")
            .arg(items));
}

// The program under way, its pdftotext one that never ends.
struct StuckRun {
    const NeverEndingTool tool{"pdftotext"};
    QProcess program;
};

} // namespace

class TestStopSignals : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;
    QString m_out;

    // Starts run's program with arguments on the home, its tool first on its PATH; true once the
    // program has started the tool.
    bool startStuck(StuckRun& run, const QStringList& arguments) const {
        if (!run.tool.ok())
            return false;
        run.program.setProcessEnvironment(run.tool.firstOnPath(m_home.environment()));
        run.program.start(kProgram, arguments);
        return run.program.waitForStarted(30000) && run.tool.running(120000);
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

    // Each case starts as the next start would find the home: work folders of killed runs swept.
    // A killed program's child that was between its fork and its tool still holds the folder's
    // lock for a moment (the sweep leaves a folder somebody holds), so a start then leaves the
    // folder to the next one.
    void init() {
        QVERIFY(m_home.activate());
        QTRY_VERIFY_WITH_TIMEOUT(m_home.activate() && m_home.workFolders().isEmpty(), 60000);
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
        StuckRun run;
        QVERIFY2(startStuck(run, folderForm ? QStringList{m_in, "-m", "HOUT01", "-f", m_out}
                                            : QStringList{m_in + "/f01.pdf", "-m", "HOUT01", "-o",
                                                          m_out + "/x.xml"}),
                 "the program or the stand-in pdftotext did not start");

        QCOMPARE(::kill(pid_t(run.program.processId()), signal), 0);
        // The tool never ends: a program that waited for it would not end either.
        QVERIFY2(run.program.waitForFinished(120000), "the program did not end");
        const QString err = QString::fromUtf8(run.program.readAllStandardError());
        QVERIFY2(
            run.tool.noneLeft(60000),
            qPrintable(
                QString("left running: %1 of the tool's processes").arg(run.tool.alive().size())));

        if (signal == SIGKILL) {
            QCOMPARE(run.program.exitStatus(), QProcess::CrashExit);
            return;
        }
        // Ended by the signal, as a shell or a service manager expects of a tool told to end.
        QCOMPARE(run.program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.program.exitCode(), signal);
        QVERIFY2(err.startsWith(QString("brunvelt: stopped by signal %1 (SIG").arg(signal)),
                 qPrintable(err));
        // The run's row says it was stopped, after the row of the item that was cut short.
        const QStringList rows = logRows();
        QVERIFY(!rows.isEmpty());
        const QRegularExpressionMatch m =
            QRegularExpression("^" + stoppedRow(folderForm ? kItems : 1).pattern())
                .match(rows.last());
        QVERIFY2(m.hasMatch(), qPrintable(rows.join('\n')));
        QCOMPARE(rows.filter("FINISH|").size(), 1);
        QVERIFY2(m.captured(1).toInt() >= 1 && m.captured(1).toInt() < kItems,
                 qPrintable(rows.last()));
        // The item under way was not converted, and says why.
        QVERIFY2(rows.filter("pdftotext was stopped: the program is ending").size() >= 1,
                 qPrintable(rows.join('\n')));
        QCOMPARE(entries(m_out), QStringList());
        // Its work folder went before it did.
        QCOMPARE(m_home.workFolders(), QStringList());
    }

    // Told to end a second time while it ends (a second Ctrl-C): it ends at once, by the second
    // signal, before its run has written a row; the watcher still ends its tools, and the next
    // start sweeps up its work folder.
    void secondSignal() {
        clearLog();
        StuckRun run;
        QVERIFY2(startStuck(run, {m_in, "-m", "HOUT01", "-f", m_out}),
                 "the program or the stand-in pdftotext did not start");
        // Both arrive together: the second is handled the moment the first has been.
        const pid_t pid = pid_t(run.program.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QCOMPARE(::kill(pid, SIGINT), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY(run.program.waitForFinished(120000));
        QVERIFY(run.tool.noneLeft(60000));
        QCOMPARE(run.program.exitStatus(), QProcess::CrashExit);
        QVERIFY2(run.program.exitCode() == SIGINT || run.program.exitCode() == SIGTERM,
                 qPrintable(QString::number(run.program.exitCode())));
        QVERIFY(
            !QString::fromUtf8(run.program.readAllStandardError()).contains("stopped by signal"));
        QCOMPARE(logRows().filter("FINISH|"), QStringList());
        QCOMPARE(m_home.workFolders().size(), 1);
    }

    // One Ctrl-C ends a shell loop of conversions: the shell goes on only when its command did not
    // die of the signal. Nothing is started after it either: neither a tool of the program told
    // to end, for the items it has not done, nor the loop's next program.
    void oneInterruptEndsAShellLoop() {
        clearLog();
        const NeverEndingTool tool("pdftotext");
        QVERIFY(tool.ok());
        // The program reads ahead on as many workers as this machine gives it, each its own item,
        // while the run waits for the first: one start each, and each start stuck for good.
        const int starts = std::min(ReadAhead::defaultWorkers(), kItems);
        QProcess loop;
        loop.setProcessEnvironment(tool.firstOnPath(m_home.environment()));
        // A group of its own, as a terminal gives the job it runs in the foreground.
        loop.setChildProcessModifier([] { ::setpgid(0, 0); });
        loop.start("bash", {"-c", "for i in 1 2 3; do echo \"item $i\"; \"$0\" \"$@\"; done",
                            kProgram, m_in, "-m", "HOUT01", "-f", m_out});
        QVERIFY(loop.waitForStarted(30000));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return tool.starts() >= starts && tool.alive().size() >= 2 * starts; },
                     120000),
                 "the stand-in pdftotext did not start on every worker");

        QCOMPARE(::kill(-pid_t(loop.processId()), SIGINT), 0);
        QVERIFY2(loop.waitForFinished(120000), "the loop did not end");
        QVERIFY(tool.noneLeft(60000));
        QCOMPARE(loop.exitStatus(), QProcess::CrashExit);
        QCOMPARE(loop.exitCode(), SIGINT);
        QCOMPARE(QString::fromUtf8(loop.readAllStandardOutput()), QString("item 1\n"));
        QCOMPARE(logRows().filter("FINISH|").size(), 1);
        QCOMPARE(tool.starts(), starts);
    }

    // Told to end while another program keeps the database busy with its writes, for longer
    // than any wait of the run: the program still ends, while that program still writes, and the
    // row it could not write is said on stderr.
    void stopWhileAnotherKeepsWriting() {
        clearLog();
        StuckRun run;
        QVERIFY2(startStuck(run, {m_in, "-m", "HOUT01", "-f", m_out}),
                 "the program or the stand-in pdftotext did not start");
        testsupport::LockHolder writer(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                       testsupport::LockHolder::Mode::KeepWriting);
        QVERIFY2(writer.holds(), qPrintable(writer.error()));

        QCOMPARE(::kill(pid_t(run.program.processId()), SIGTERM), 0);
        QVERIFY2(run.program.waitForFinished(120000), "the program did not end");
        QVERIFY2(writer.running(), qPrintable(writer.error()));
        const QString err = QString::fromUtf8(run.program.readAllStandardError());
        // Every commit the writer tried was made: it held the database the whole time.
        QVERIFY2(writer.stop(), qPrintable(writer.error()));
        QVERIFY(run.tool.noneLeft(60000));
        QCOMPARE(run.program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.program.exitCode(), SIGTERM);
        QVERIFY2(QRegularExpression("brunvelt: log row not written \\([^\n]+\\): " +
                                    stoppedRow(kItems).pattern())
                     .match(err)
                     .hasMatch(),
                 qPrintable(err));
        QVERIFY2(err.contains("brunvelt: stopped by signal 15 (SIGTERM)"), qPrintable(err));
        QCOMPARE(logRows().filter("FINISH|"), QStringList());
        QCOMPARE(m_home.workFolders(), QStringList());
    }

    // Told to end while another program keeps writing into the folder it reads, a large one: the
    // row still counts what was left, from the listing the run holds, and the program ends with
    // its tool's grace and about a second more. Counted by walking the folder anew at every
    // entry, a stop here took minutes, long past the limit below.
    void stopWhileTheFolderKeepsChanging() {
        clearLog();
        constexpr int kEntries = 20000;
        const QString in = m_home.path() + "/drop";
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a.pdf"));
        for (int i = 0; i < kEntries; ++i) {
            QFile f(in + QString("/e%1.pdf").arg(i, 5, 10, QChar('0')));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        StuckRun run;
        QVERIFY2(startStuck(run, {in, "-m", "HOUT01", "-f", m_out}),
                 "the program or the stand-in pdftotext did not start");
        std::atomic<int> written = 0;
        std::jthread writer([&in, &written](std::stop_token stop) {
            while (!stop.stop_requested()) {
                QFile f(in + QString("/n%1.pdf").arg(written.load(), 6, 10, QChar('0')));
                if (f.open(QIODevice::WriteOnly))
                    ++written;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return written.load() >= 50; }, 60000));

        QElapsedTimer sinceStop;
        sinceStop.start();
        QCOMPARE(::kill(pid_t(run.program.processId()), SIGTERM), 0);
        QVERIFY2(run.program.waitForFinished(120000), "the program did not end");
        const qint64 tookMs = sinceStop.elapsed();
        QVERIFY2(written.load() > 50, "the folder did not keep changing through the stop");
        writer.request_stop();
        writer.join();
        QVERIFY(run.tool.noneLeft(60000));
        QCOMPARE(run.program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.program.exitCode(), SIGTERM);
        // Only a hang is caught here: the stop takes about a second (docs/performance.md).
        QVERIFY2(tookMs < 60000, qPrintable(QString("%1 ms from SIGTERM to the end").arg(tookMs)));
        const QStringList finish = logRows().filter("FINISH|");
        QCOMPARE(finish.size(), 1);
        const QRegularExpressionMatch m =
            QRegularExpression("^FINISH\\|HOUT01\\|1 of (\\d+) files / (\\d+) errors / "
                               "stopped / from: file to: file / HOUT01 - ")
                .match(finish.first());
        QVERIFY2(m.hasMatch(), qPrintable(finish.first()));
        QVERIFY2(m.captured(1).toInt() > kEntries, qPrintable(finish.first()));
        QCOMPARE(m_home.workFolders(), QStringList());
    }

    // Told to end while start-up waits for the database, which another program keeps busy with
    // its writes (start-up would wait as long as they go on): it ends by the signal, converting
    // nothing.
    void stopDuringStartupLockWait() {
        testsupport::LockHolder writer(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                       testsupport::LockHolder::Mode::KeepWriting);
        QVERIFY2(writer.holds(), qPrintable(writer.error()));
        QProcess program;
        program.setProcessEnvironment(testsupport::lookedInto(m_home.environment()));
        program.start(kProgram, {m_in, "-m", "HOUT01", "-f", m_out});
        QVERIFY(program.waitForStarted(30000));
        const qint64 pid = program.processId();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return (catches(pid, SIGTERM) && hasOpen(pid, Declaraties::DBfolderALG)) ||
                                program.state() == QProcess::NotRunning;
                     },
                     120000),
                 "start-up did not come to the database");
        QCOMPARE(program.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY2(program.waitForFinished(120000), "the program did not end");
        QVERIFY2(writer.running(), qPrintable(writer.error()));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), SIGTERM);
        QVERIFY2(err.startsWith("brunvelt: stopped by signal 15 (SIGTERM): during start-up"),
                 qPrintable(err));
        QCOMPARE(m_home.workFolders(), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestStopSignals)
#include "test_stopsignals.moc"
