// The log rows of batch runs while other programs hold or share the settings database: every row
// of runs at once reaches the log, a row behind a lock nobody lets go of is given up and said.

#include "batchfixture.h"
#include "core/settingsstore.h"
#include "lockholder.h"
#include "programrun.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <memory>
#include <vector>

using namespace batchfixture;
using namespace programrun;

class TestBatchLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Eight folder runs at once on one database, every item failing: every row reaches the log,
    // however long the others keep the lock, as long as they get on with their writes.
    void logRowsOfRunsAtOnce() {
        Home home;
        prepareHome(home);
        constexpr int kRuns = 8;
        constexpr int kItems = 300;
        // Ended with the test, also when a check fails half-way.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int k = 0; k < kRuns; ++k) {
            const QString base = home.path() + QString("/r%1").arg(k);
            QVERIFY(QDir().mkpath(base + "/in"));
            QVERIFY(QDir().mkpath(base + "/out"));
            // Links to nothing: refused at once, so the runs do little but write their rows.
            for (int i = 0; i < kItems; ++i)
                QVERIFY(QFile::link(base + "/gone.pdf",
                                    base + QString("/in/%1.pdf").arg(i, 4, 10, QChar('0'))));
        }
        for (int k = 0; k < kRuns; ++k) {
            const QString base = home.path() + QString("/r%1").arg(k);
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(home.environment());
            p->start(kProgram, {base + "/in", "-m", "HOUT01", "-f", base + "/out"});
            processes.push_back(std::move(p));
        }
        for (const std::unique_ptr<QProcess>& p : processes) {
            QVERIFY(p->waitForFinished(600000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            QCOMPARE(p->exitCode(), 1);
            QVERIFY2(!err.contains("not written"), qPrintable(err));
            QVERIFY2(err.startsWith(QString("brunvelt: %1 of %1 items not converted").arg(kItems)),
                     qPrintable(err));
        }
        QCOMPARE(logRows().size(), kRuns * kItems);
    }

    // A lock held by a program that writes nothing: the row is given up after the usual wait and
    // said; the run does not wait for ever.
    void logRowBehindAStuckLock() {
        Home home;
        const settingsdb::RunConnection runConnection;
        prepareHome(home);
        QStringList said;
        Functies::setLogFailureHandler(
            [&said](const QString& row, const QString& why) { said << why + ": " + row; });
        Functies::LostLogRows lost;
        bool written;
        {
            testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
            QVERIFY2(lock.holds(), qPrintable(lock.error()));
            QElapsedTimer clock;
            clock.start();
            written = Functies::ADDlog("ERROR", "HOUT01", "achter het slot");
            // Only a hang fails here: the wait itself is the busy time-out of a few seconds.
            QVERIFY(clock.elapsed() < 120000);
        }
        Functies::setLogFailureHandler({});
        QVERIFY(!written);
        QCOMPARE(said, QStringList{"database is locked: ERROR|HOUT01|achter het slot"});
        QCOMPARE(lost.count(), qint64(1));
        QCOMPARE(logRows(), QStringList());
    }

    // A log row that cannot be written is said on stderr, and the run still fails.
    void lostLogRowOnStderr() {
        Home home;
        prepareHome(home);
        {
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.exec("CREATE TRIGGER full BEFORE INSERT ON Logboek BEGIN "
                           "SELECT RAISE(ABORT, 'log is full'); END"));
        }
        QVERIFY(writeFile(home.path() + "/factuur.txt", "geen PDF\n"));
        const Run r =
            run(kProgram,
                {home.path() + "/factuur.txt", "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "No text from PDF / file 1 / factuur.txt: " + kNoPdf;
        QCOMPARE(r.err, "brunvelt: log row not written (log is full): ERROR|HOUT01|" + row +
                            "\nbrunvelt: not converted: " + row + "\n");
    }
};

BRUNVELT_TEST_MAIN(TestBatchLog)
#include "test_batch_log.moc"
