// A folder that is moved while the real batch program reads it: moved away for a moment, moved
// away and back again and again, or replaced under its name by another folder. The run goes on
// through the folder it began with, to its end, each entry taken once, and ends as it would in a
// quiet folder. A folder that cannot be read to its end is a failed run with its row, never a
// short one that says nothing.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "app/folderwalk.h"
#include "batchfixture.h"
#include "childprocess.h"
#include "programrun.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace batchfixture;
using namespace programrun;

namespace {

constexpr int kEntries = 300;

// What a run left: its exit code, its log rows and its outputs.
struct Ran {
    int exitCode = -1;
    QStringList rows;
    QStringList outputs;
};

} // namespace

class TestMovedFolder : public QObject {
    Q_OBJECT

    Home m_home;
    QString m_in;
    QString m_out;

    // What a mover is told: how many rows the run has written so far, and whether the program
    // holds the folder that is now at the path given.
    struct Watch {
        std::function<qint64()> rows;
        std::function<bool(const QString&)> holds;
    };

    // Runs the program on m_in; while it holds the folder, mover() is called on a thread of its
    // own, until the program has ended.
    Ran runWhile(const std::function<void(std::stop_token, const Watch&)>& mover) {
        clearLog();
        QDir(m_out).removeRecursively();
        QDir().mkpath(m_out);
        QProcess program;
        program.setProcessEnvironment(m_home.environment());
        program.setWorkingDirectory(m_home.path());
        program.start(kProgram, {m_in, "-m", "HOUT01", "-f", m_out});
        Ran ran;
        if (!program.waitForStarted(30000))
            return ran;
        std::atomic<bool> ended = false;
        std::jthread moving;
        if (mover) {
            const qint64 pid = program.processId();
            const QString in = m_in;
            moving = std::jthread([pid, in, &mover, &ended](std::stop_token stop) {
                while (!stop.stop_requested() && !ended.load() && !testsupport::hasOpen(pid, in))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!stop.stop_requested() && !ended.load())
                    mover(stop,
                          {[] { return logRowCount(); },
                           [pid](const QString& path) { return testsupport::hasOpen(pid, path); }});
            });
        }
        const bool finished = program.waitForFinished(600000);
        ended = true;
        if (moving.joinable()) {
            moving.request_stop();
            moving.join();
        }
        if (!finished) {
            program.kill();
            program.waitForFinished(5000);
            return ran;
        }
        ran.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        ran.rows = logRows();
        ran.outputs = entries(m_out);
        return ran;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareHome(m_home);
        m_in = m_home.path() + "/in";
        m_out = m_home.path() + "/out";
        QVERIFY(QDir().mkpath(m_in));
        // Mostly files that are no PDF, each of which leaves a row naming it, so that every
        // entry taken can be seen and counted; and two invoices among them that convert.
        for (int i = 0; i < kEntries; ++i)
            QVERIFY(
                writeFile(m_in + QString("/e%1.pdf").arg(i, 3, 10, QChar('0')), "geen factuur\n"));
        QVERIFY(QFile::copy(kExamplePdf, m_in + "/e100 factuur.pdf"));
        QVERIFY(QFile::copy(kExamplePdf, m_in + "/e200 factuur.pdf"));
    }

    void movedDuringTheRun_data() {
        QTest::addColumn<QString>("move");
        QTest::newRow("moved away for a moment") << "once";
        QTest::newRow("moved away and back every 2 ms") << "flipping";
        QTest::newRow("replaced by another folder") << "replaced";
    }
    void movedDuringTheRun() {
        QFETCH(QString, move);
        const Ran quiet = runWhile({});
        QCOMPARE(quiet.exitCode, int(batchmode::kNotAllConverted));
        QCOMPARE(quiet.rows.size(), kEntries);
        QCOMPARE(quiet.outputs, QStringList{"2026-0042.xml"});

        const QString away = m_home.path() + "/elders";
        std::atomic<int> moves = 0;
        const Ran moved = runWhile([&](std::stop_token stop, const Watch& watch) {
            // A move counts only when the program still held the folder once it was moved:
            // one made after the program let go of it would prove nothing.
            const auto rename = [&](const QString& from, const QString& to) {
                if (std::rename(QFile::encodeName(from).constData(),
                                QFile::encodeName(to).constData()) == 0 &&
                    watch.holds(to))
                    ++moves;
            };
            // A third of the way in: the run has listed the folder and taken items from it.
            while (move != "flipping" && !stop.stop_requested() && watch.rows() < kEntries / 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (move == "once") {
                rename(m_in, away);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                rename(away, m_in);
            } else if (move == "replaced") {
                rename(m_in, away);
                QDir().mkpath(m_in);
                writeFile(m_in + "/e150 ander.pdf", "geen factuur\n");
                writeFile(m_in + "/z ander.pdf", "geen factuur\n");
            } else {
                while (!stop.stop_requested()) {
                    rename(m_in, away);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    rename(away, m_in);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
        if (move == "replaced") {
            QVERIFY(QDir(m_in).removeRecursively());
            QVERIFY(QDir().rename(away, m_in));
        } else if (!QFileInfo(m_in).isDir()) {
            QVERIFY(QDir().rename(away, m_in));
        }
        QVERIFY2(moves.load() >= 1, "the folder was not moved while the program held it");
        QCOMPARE(moved.exitCode, quiet.exitCode);
        // The same items, each once, under the same numbers.
        QCOMPARE(moved.rows, quiet.rows);
        QCOMPARE(moved.outputs, quiet.outputs);
    }

    // LibreOffice gets its document through the folder the run began with: moved away after the
    // first item and replaced by an empty folder, the Word document is still converted.
    void documentInAMovedFolder() {
        const QString in = m_home.path() + "/woord";
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a factuur.pdf"));
        QString docx;
        if (!wordDocument("factuur-2026-0043.docx", in, "b factuur.docx", &docx))
            QSKIP("LibreOffice is not installed here");
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        clearLog();
        const QString away = m_home.path() + "/woord elders";
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done == 1 && QDir().rename(in, away))
                QDir().mkpath(in);
        });
        const auto noHook = qScopeGuard([] { folderconversion::setBetweenItemsForTesting({}); });
        const batchmode::Outcome o = runFolderHere(in, m_out);
        QVERIFY2(QFileInfo(away).isDir(), "the folder was not moved during the run");
        QVERIFY2(o.exitCode == batchmode::kAllConverted, qPrintable(o.message));
        QCOMPARE(o.items, qint64(2));
        QCOMPARE(entries(m_out), (QStringList{"2026-0042.xml", "2026-0043.xml"}));
        QCOMPARE(logRows(), QStringList());
    }

    // A listing that fails partway ends the run with a row that names the folder, the cause and
    // what it had not taken, and the run has failed, whatever became of the items it took.
    void failingListing() {
        const QString in = m_home.path() + "/vier";
        QVERIFY(QDir().mkpath(in));
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
            QVERIFY(QFile::copy(kExamplePdf, in + "/" + name));
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        clearLog();
        Declaraties::iCOUNTfouten = 0;
        // The first listing holds all four; the look before the folder's end is said fails.
        FolderWalk::setListingFailureForTesting(
            [](qint64 listing) { return listing >= 2 ? EIO : 0; });
        const auto noHook = qScopeGuard([] { FolderWalk::setListingFailureForTesting({}); });
        // Newer than the walk trusts: it looks again before every item, and the second look
        // fails with three of the four not taken.
        QVERIFY(writeFile(in + "/a.pdf", readFile(kExamplePdf)));
        const batchmode::Outcome o = runFolderHere(in, m_out);
        QCOMPARE(o.exitCode, int(batchmode::kNotAllConverted));
        QCOMPARE(o.items, qint64(1));
        QCOMPARE(o.converted, qint64(1));
        const QString row = in + ": Input/output error; 3 entries of its last listing not taken";
        QCOMPARE(o.message, "the input folder cannot be read to its end: " + row);
        QCOMPARE(logRows(), errorRows({"Cannot read folder / " + row}));
        QCOMPARE(Declaraties::iCOUNTfouten.load(), qint64(3));
        QCOMPARE(entries(m_out), QStringList{"2026-0042.xml"});
    }

    // Without /proc mounted no item can be read through the folder held: the run says so once,
    // with what it did not take, instead of failing every item alike.
    void withoutProc() {
        const QString in = m_home.path() + "/zonder proc";
        QVERIFY(QDir().mkpath(in));
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            QVERIFY(QFile::copy(kExamplePdf, in + "/" + name));
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
        clearLog();
        // A mount namespace of its own, with an empty file system over /proc.
        const QString hideProc = "mount -t tmpfs none /proc || exit 200; exec \"$@\"";
        if (QProcess::execute("unshare", {"-m", "sh", "-c", hideProc, "sh", "true"}) != 0)
            QSKIP("no mount namespace with /proc hidden can be made here");
        QProcess program;
        program.setProcessEnvironment(m_home.environment());
        program.setWorkingDirectory(m_home.path());
        program.start("unshare", {"-m", "sh", "-c", hideProc, "sh", kProgram, in, "-m", "HOUT01",
                                  "-f", m_out});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), int(batchmode::kNotAllConverted));
        const QString row = in + ": its entries are read through /proc/self/fd/";
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].startsWith("ERROR|HOUT01|Cannot read folder / " + row),
                 qPrintable(rows[0]));
        QVERIFY2(rows[0].endsWith(", which needs /proc mounted; 3 entries of its last listing not "
                                  "taken"),
                 qPrintable(rows[0]));
        QVERIFY2(
            program.readAllStandardError().startsWith(
                "brunvelt: the input folder cannot be read to its end: " + QFile::encodeName(row)),
            "stderr");
        QCOMPARE(entries(m_out), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestMovedFolder)
#include "test_movedfolder.moc"
