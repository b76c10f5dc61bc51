// Waits for the settings database's lock while another program gets on with its writes and never
// lets the lock go meanwhile: a run's thread waits as long as the other gets on, so its open and
// its log row succeed once the other stops; the window's thread gives up after its one short wait.
// How long each thread waits is read back from the engine; how often it waited is counted by the
// connections it made.

#include "core/Declaraties.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "core/writeprogress.h"
#include "lockholder.h"
#include "lockwaits.h"
#include "testsupport.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

// The operation of a row: an open of the database or a log row; whether it succeeded.
std::function<bool()> operationNamed(const QString& name) {
    if (name == "open")
        return [] { return settingsdb::openSettingsDatabase().isOpen(); };
    return [] { return Functies::ADDlog("ERROR", "HOUT01", "naast een drukke schrijver"); };
}

// The log rows, each as "Soort|Masker|Info".
QStringList logRows() {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement st = c.prepare("SELECT Soort, Masker, Info FROM Logboek ORDER BY rowid");
    QStringList rows;
    while (st.next())
        rows << st.text(0) + "|" + st.text(1) + "|" + st.text(2);
    return rows;
}

} // namespace

class TestLockWaits : public QObject {
    Q_OBJECT

    static void operationRows() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("open") << "open";
        QTest::newRow("log row") << "log row";
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(startup::run().ok); }

    void init() {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("DELETE FROM Logboek"));
    }

    // On a run's thread the first connection waits out a whole wait of a run while the other
    // program gets on, and the thread tries again instead of giving up: the operation succeeds
    // once the other stops.
    void runThreadOutwaitsAWriterThatGetsOn_data() { operationRows(); }
    void runThreadOutwaitsAWriterThatGetsOn() {
        QFETCH(QString, operation);
        qint64 waitMs = -1;
        std::thread([&] { waitMs = testsupport::settingsWaitMsHere(); }).join();
        QCOMPARE(waitMs, qint64(settingsdb::kRunWaitMs));

        testsupport::LockHolder writer(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                       testsupport::LockHolder::Mode::KeepWriting);
        QVERIFY2(writer.holds(), qPrintable(writer.error()));
        testsupport::ClosedConnections connections(Declaraties::DBfolderALG);
        QVERIFY(connections.watching());
        std::atomic<bool> done{false};
        bool succeeded = false;
        std::thread run([&, work = operationNamed(operation)] {
            succeeded = work();
            done = true;
        });
        // A connection closed while the thread goes on: its wait ran out, and it waits again.
        const bool waitedOut =
            QTest::qWaitFor([&] { return connections.count() >= 1 || done; }, 300000);
        const bool goneOn = !done;
        const bool wroteAll = writer.stop();
        run.join();
        QVERIFY(waitedOut);
        QVERIFY(goneOn);
        // Every commit the writer tried was made: it held the database the whole time.
        QVERIFY2(wroteAll, qPrintable(writer.error()));
        QVERIFY(succeeded);
        if (operation == "log row")
            QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|naast een drukke schrijver"});
    }

    // On the window's thread the operation gives up after one connection, whose wait is the
    // window's short one, though the other program got on all the while.
    void windowThreadWaitsOnce_data() { operationRows(); }
    void windowThreadWaitsOnce() {
        QFETCH(QString, operation);
        qint64 waitMs = -1;
        std::thread([&] {
            settingsdb::waitBrieflyOnThisThread();
            waitMs = testsupport::settingsWaitMsHere();
        }).join();
        QCOMPARE(waitMs, qint64(settingsdb::kWindowWaitMs));

        testsupport::LockHolder writer(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                       testsupport::LockHolder::Mode::KeepWriting);
        QVERIFY2(writer.holds(), qPrintable(writer.error()));
        testsupport::ClosedConnections connections(Declaraties::DBfolderALG);
        QVERIFY(connections.watching());
        const std::function<bool()> work = operationNamed(operation);
        // Until a wait that the writer's progress spans: it gets on in every wait but a rare one
        // on a machine too busy to let it.
        for (bool spanned = false; !spanned;) {
            const int before = connections.count();
            const writeprogress::Stamp progress = writeprogress::take(Declaraties::DBfolderALG);
            std::atomic<bool> done{false};
            bool succeeded = true;
            std::thread window([&] {
                settingsdb::waitBrieflyOnThisThread();
                succeeded = work();
                done = true;
            });
            // A second connection while the writer goes on is a second wait, and there may be
            // no end to them: the writer is stopped so that the thread ends.
            const bool settled =
                QTest::qWaitFor([&] { return done || connections.count() - before >= 2; }, 300000);
            const bool ended = done;
            spanned = !(writeprogress::take(Declaraties::DBfolderALG) == progress);
            if (!ended)
                writer.stop();
            window.join();
            QVERIFY(settled);
            QVERIFY(ended);
            QVERIFY(!succeeded);
            QCOMPARE(connections.count() - before, 1);
        }
        QVERIFY2(writer.stop(), qPrintable(writer.error()));
        QCOMPARE(logRows(), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestLockWaits)
#include "test_lockwaits.moc"
