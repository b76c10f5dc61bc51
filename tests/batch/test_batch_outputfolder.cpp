// The output folder that the real batch program writes into, changed under it while it runs: the
// run writes into the folder it began with, to its end, and never into another folder that takes
// its name. An output folder removed ends the run at once, with one row for what it did not
// convert and exit code 1.

#include "app/batchmode.h"
#include "batchfixture.h"
#include "childprocess.h"
#include "programrun.h"
#include "testsupport.h"

#include <QDateTime>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace batchfixture;
using namespace programrun;

namespace {

// Files that are no PDF, each of which leaves a row naming it, and two invoices among them that
// convert into the same output, one early and one late in the run.
constexpr int kNotPdf = 300;
constexpr int kEntries = kNotPdf + 2;
const QString kEarlyInvoice = QStringLiteral("e050 factuur.pdf");
const QString kLateInvoice = QStringLiteral("e290 factuur.pdf");
const QString kOutput = QStringLiteral("2026-0042.xml");
// Where the run is when the folder is changed: some hundred items in, the late invoice to come
// (the rows of the files before it).
constexpr qint64 kChangeAtRow = 100;
constexpr qint64 kRowsBeforeLateInvoice = 290;

// What a run left: its exit code, stderr, its log rows, and how many rows there were just after
// the change.
struct Ran {
    int exitCode = -1;
    QString err;
    QStringList rows;
    // -1 when the change was not made while the program held the folder.
    qint64 rowsAtChange = -1;
    QDateTime changedAt;
    bool changed = false; // and all of it was made
};

// What stands in folder: every name with its content, for a folder that must stay as it was.
QStringList contents(const QString& folder) {
    QStringList all;
    for (const QString& name : entries(folder))
        all << name + "=" + QString::fromUtf8(readFile(folder + "/" + name));
    return all;
}

} // namespace

class TestBatchOutputFolder : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;

    // Runs the program on m_in into output; once it holds output and has written kChangeAtRow
    // rows, change() is called on a thread of its own; it says whether it made its change.
    Ran runChanging(const QString& output, const std::function<bool()>& change) {
        clearLog();
        QProcess program;
        program.setProcessEnvironment(m_home.environment());
        program.setWorkingDirectory(m_home.path());
        program.start(kProgram, {m_in, "-m", "HOUT01", "-f", output});
        Ran ran;
        if (!program.waitForStarted(30000))
            return ran;
        std::atomic<bool> ended = false;
        std::jthread changing;
        if (change) {
            changing = std::jthread([&, pid = program.processId()](std::stop_token stop) {
                const auto waiting = [&] { return !stop.stop_requested() && !ended.load(); };
                while (waiting() && !testsupport::hasOpen(pid, output))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                while (waiting() && logRowCount() < kChangeAtRow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!waiting())
                    return;
                ran.changedAt = QDateTime::currentDateTime();
                ran.changed = change();
                ran.rowsAtChange = logRowCount();
            });
        }
        const bool finished = program.waitForFinished(600000);
        ended = true;
        if (changing.joinable()) {
            changing.request_stop();
            changing.join();
        }
        if (!finished) {
            program.kill();
            program.waitForFinished(5000);
            return ran;
        }
        ran.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        ran.err = QString::fromUtf8(program.readAllStandardError());
        ran.rows = logRows();
        return ran;
    }

    // The run's rows and exit code with its output folder left alone.
    Ran quietRun() {
        const QString out = m_home.path() + "/rustig";
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return runChanging(out, {});
    }

private Q_SLOTS:
    void initTestCase() {
        prepareHome(m_home);
        m_in = m_home.path() + "/in";
        QVERIFY(QDir().mkpath(m_in));
        for (int i = 0; i < kNotPdf; ++i)
            QVERIFY(
                writeFile(m_in + QString("/e%1.pdf").arg(i, 3, 10, QChar('0')), "geen factuur\n"));
        QVERIFY(QFile::copy(kExamplePdf, m_in + "/" + kEarlyInvoice));
        QVERIFY(QFile::copy(kExamplePdf, m_in + "/" + kLateInvoice));
    }

    // The output folder moved away, or put aside for another folder of its name, while the run
    // goes on; also where it is the input folder itself. Every output goes into the folder the
    // run began with, beside the invoices where that is the input folder; the other folder keeps
    // exactly what it had (its own file of the output's name too), and the run takes the same
    // items with the same rows as one left alone.
    void outputFolderMovedOrReplaced_data() {
        QTest::addColumn<bool>("intoInput");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("the input folder, replaced by another") << true << true;
        QTest::newRow("moved away for good") << false << false;
        QTest::newRow("replaced by another folder") << false << true;
    }
    void outputFolderMovedOrReplaced() {
        QFETCH(bool, intoInput);
        QFETCH(bool, replaced);
        const Ran quiet = quietRun();
        QCOMPARE(quiet.exitCode, int(batchmode::kNotAllConverted));
        QCOMPARE(quiet.rows.size(), kNotPdf);

        const QString out = intoInput ? m_in : m_home.path() + "/uit";
        const QString away = out + " elders";
        if (!intoInput) {
            QDir(out).removeRecursively();
            QVERIFY(QDir().mkpath(out));
        }
        const QStringList before = entries(out);
        QStringList other;
        const Ran ran = runChanging(out, [&] {
            if (!QDir().rename(out, away))
                return false;
            if (!replaced)
                return true;
            const bool made = QDir().mkpath(out) &&
                              writeFile(out + "/" + kOutput, "van de andere map") &&
                              writeFile(out + "/e150 ander.pdf", "geen factuur\n");
            other = contents(out);
            return made;
        });
        const QStringList otherAfter = replaced ? contents(out) : QStringList();
        if (replaced)
            QVERIFY(QDir(out).removeRecursively());
        const QStringList held = entries(away);
        const QDateTime written = QFileInfo(away + "/" + kOutput).lastModified();
        if (QFileInfo(away).isDir())
            QVERIFY(QDir().rename(away, out));
        // The input folder as it was for the next case, whatever this one finds.
        if (intoInput)
            QFile::remove(m_in + "/" + kOutput);
        QVERIFY2(ran.rowsAtChange >= 0, "the folder was not changed while the program held it");
        QVERIFY(ran.changed);
        QVERIFY2(ran.rowsAtChange < kRowsBeforeLateInvoice,
                 "the late invoice was taken before the change");

        QCOMPARE(otherAfter, other);
        QStringList expected = before + QStringList{kOutput};
        expected.sort();
        QCOMPARE(held, expected);
        // The late invoice, after the change, wrote it.
        QVERIFY2(written >= ran.changedAt.addSecs(-1), qPrintable(written.toString()));
        QCOMPARE(ran.exitCode, quiet.exitCode);
        QCOMPARE(ran.rows, quiet.rows);
    }

    // The output folder removed while the run goes on, and left so or made again under its name:
    // no item is read after it is gone (the one under way at most), and the run ends with one row
    // that names the folder, the cause and how many items were not converted, each of them an
    // error, and exit code 1. A folder made again under its name gets nothing.
    void outputFolderRemoved_data() {
        QTest::addColumn<bool>("madeAgain");
        QTest::newRow("removed") << false;
        QTest::newRow("removed and made again") << true;
    }
    void outputFolderRemoved() {
        QFETCH(bool, madeAgain);
        const Ran quiet = quietRun();
        const QString out = m_home.path() + "/weg";
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        const Ran ran = runChanging(out, [&] {
            return QDir(out).removeRecursively() && (!madeAgain || QDir().mkpath(out));
        });
        QVERIFY2(ran.rowsAtChange >= 0, "the folder was not removed while the program held it");
        QVERIFY(ran.changed);
        QVERIFY2(ran.rowsAtChange < kRowsBeforeLateInvoice,
                 "the late invoice was taken before the change");
        QCOMPARE(ran.exitCode, int(batchmode::kNotAllConverted));
        QVERIFY(!ran.rows.isEmpty());
        const qint64 itemRows = ran.rows.size() - 1;
        QVERIFY2(itemRows <= ran.rowsAtChange + 1,
                 qPrintable(QString("%1 item rows, %2 when the folder was removed")
                                .arg(itemRows)
                                .arg(ran.rowsAtChange)));
        QCOMPARE(ran.rows.mid(0, itemRows), quiet.rows.mid(0, itemRows));
        // The items taken: those with rows and the early invoice, converted before the change.
        const qint64 taken = itemRows + 1;
        const QString row =
            out + QString(": the folder was removed; %1 items not converted").arg(kEntries - taken);
        QCOMPARE(ran.rows.last(), "ERROR|HOUT01|Cannot write folder / " + row);
        QVERIFY2(
            ran.err.startsWith(
                "brunvelt: the output folder cannot be written: " + row +
                QString("; %1 of %2 items not converted, the first: ").arg(itemRows).arg(taken)),
            qPrintable(ran.err));
        QCOMPARE(ran.err.count('\n'), 1);
        QCOMPARE(QFileInfo(out).isDir(), madeAgain);
        if (madeAgain)
            QCOMPARE(entries(out), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestBatchOutputFolder)
#include "test_batch_outputfolder.moc"
