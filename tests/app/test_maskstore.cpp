/*
 * Tests maskstore against a real settings database built by dbfixture. MaskSelected writes the
 * shared globals sCurMASK and sGetCom and returns a MaskSelection carrying the header and the
 * command count. readMask reads one header, deleteMask removes a mask's Maskers and Commando rows,
 * and senderAddress picks the sender address from INKVERK. Because the globals and the tables
 * outlive each test, init empties both before every test function. Further cases cover an
 * unreachable database, IDs holding SQL text, deletion of the selected mask, a deletion stopped
 * midway, and the error text readMask reports.
 */
#include "app/maskstore.h"
#include "core/settingsstore.h"
#include "dbfixture.h"
#include "testsupport.h"

using namespace Declaraties;

class TestMaskstore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The database is created once for the whole class; each test only clears its rows.
    void initTestCase() { QVERIFY(dbfixture::createDatabase()); }
    // sCurMASK and sGetCom are written by MaskSelected, so a value left by the previous test could
    // otherwise satisfy an assertion.
    void init() {
        dbfixture::clearMasks();
        sCurMASK.clear();
        sGetCom.clear();
    }

    // Rows are inserted out of order, plus one row of another mask, so sGetCom must come out
    // sorted by number and filtered by ID; maskLabel joins the ID and the name with " - ".
    void loadsLinesInTheOrderOfTheirNumbers() {
        dbfixture::addMask("ACME01", "Acme BV", "V", "boek@acme.example");
        dbfixture::addCommand("ACME01", 3, "third");
        dbfixture::addCommand("ACME01", 1, "first");
        dbfixture::addCommand("ACME01", 2, "second");
        dbfixture::addCommand("OTHE01", 1, "someone else's");

        const maskstore::MaskSelection s = maskstore::MaskSelected("ACME01");
        QCOMPARE(sCurMASK, QString("ACME01"));
        QCOMPARE(sGetCom, QStringList({"first", "second", "third"}));
        QVERIFY(s.databaseOpened);
        QCOMPARE(s.commandCount, 3);
        QCOMPARE(s.maskLabel(), QString("ACME01 - Acme BV"));
        QCOMPARE(s.bookkeepingAddress(), QString("boek@acme.example"));
    }

    // Selecting a mask replaces sGetCom whole: after the five lines of LONG01, the two lines of
    // SHOR01 leave no long lines behind.
    void shorterMaskReplacesLongerOne() {
        dbfixture::addMask("LONG01", "Long");
        for (int nr = 1; nr <= 5; ++nr)
            dbfixture::addCommand("LONG01", nr, QString("long %1").arg(nr));
        dbfixture::addMask("SHOR01", "Short");
        dbfixture::addCommand("SHOR01", 1, "short 1");
        dbfixture::addCommand("SHOR01", 2, "short 2");

        maskstore::MaskSelected("LONG01");
        QCOMPARE(sGetCom.size(), 5);
        maskstore::MaskSelected("SHOR01");
        QCOMPARE(sGetCom, QStringList({"short 1", "short 2"}));
    }

    // Gaps and repeats in the numbering still give one entry per stored row, in number order.
    void brokenNumberingKeepsEveryRow() {
        // Two rows share number 1, and the expected list keeps "one a" before "one b", the order
        // in which they were added.
        dbfixture::addMask("GAPS01", "Gaps");
        dbfixture::addCommand("GAPS01", 7, "seven");
        dbfixture::addCommand("GAPS01", 1, "one a");
        dbfixture::addCommand("GAPS01", 1, "one b");
        dbfixture::addCommand("GAPS01", 0, "zero");
        maskstore::MaskSelected("GAPS01");
        QCOMPARE(sGetCom, QStringList({"zero", "one a", "one b", "seven"}));
    }

    // An ID without a Maskers row still becomes sCurMASK, and its empty line list replaces the old
    // one; with no header, maskLabel is empty.
    void unknownMaskEmptiesTheLines() {
        sGetCom = QStringList{"old"};
        const maskstore::MaskSelection s = maskstore::MaskSelected("NONE01");
        QCOMPARE(sCurMASK, QString("NONE01"));
        QVERIFY(sGetCom.isEmpty());
        QVERIFY(s.databaseOpened);
        QVERIFY(!s.header);
        QCOMPARE(s.maskLabel(), QString());
    }

    // A header without lines gives an empty sGetCom and a commandCount of 0; s.header is what
    // tells this case apart from an unknown ID.
    void maskWithoutLines() {
        dbfixture::addMask("EMPT01", "Empty");
        sGetCom = QStringList{"old"};
        const maskstore::MaskSelection s = maskstore::MaskSelected("EMPT01");
        QVERIFY(sGetCom.isEmpty());
        QVERIFY(s.header);
        QCOMPARE(s.commandCount, 0);
    }

    // When the database cannot be opened, only sCurMASK takes the new ID; sGetCom keeps the lines
    // of ACME01, which then do not belong to OTHE01.
    void unreachableDatabaseChangesOnlyTheId() {
        dbfixture::addMask("ACME01", "Acme");
        dbfixture::addCommand("ACME01", 1, "GET|X");
        maskstore::MaskSelected("ACME01");

        dbfixture::UnreachableDatabase away;
        const maskstore::MaskSelection s = maskstore::MaskSelected("OTHE01");
        QVERIFY(!s.databaseOpened);
        QCOMPARE(sCurMASK, QString("OTHE01"));
        QCOMPARE(sGetCom, QStringList({"GET|X"}));
    }

    // An ID is data: quotes and SQL in it find nothing and change nothing.
    void hostileIds_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("always true") << "x' OR '1'='1";
        QTest::newRow("second statement") << "x'; DELETE FROM Commando; --";
        QTest::newRow("comment") << "ACME01' --";
    }
    // Every call must treat the ID as a plain value: nothing is found, deleteMask reports Done
    // although it removes nothing, and both tables keep their one row.
    void hostileIds() {
        QFETCH(QString, id);
        dbfixture::addMask("ACME01", "Acme");
        dbfixture::addCommand("ACME01", 1, "GET|X");

        const maskstore::MaskSelection s = maskstore::MaskSelected(id);
        QVERIFY(sGetCom.isEmpty());
        QVERIFY(!s.header);
        QVERIFY(!maskstore::readMask(id));
        QCOMPARE(maskstore::deleteMask(id).outcome, maskrows::Outcome::Done);
        QCOMPARE(dbfixture::count("Maskers"), 1);
        QCOMPARE(dbfixture::count("Commando"), 1);
    }

    // Only "V", in either case, selects MAILverkoop; "I", an empty value and longer words such as
    // "VERKOOP" all fall back to MAILinkoop.
    void senderAddress_data() {
        QTest::addColumn<QString>("inkverk");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sales") << "V"
                               << "sales@me.example";
        QTest::newRow("sales, small letter") << "v"
                                             << "sales@me.example";
        QTest::newRow("purchase") << "I"
                                  << "purchase@me.example";
        QTest::newRow("empty") << ""
                               << "purchase@me.example";
        QTest::newRow("other word") << "VERKOOP"
                                    << "purchase@me.example";
    }
    // Both the free function and the selection's own senderAddress are checked, so the selection
    // must take INKVERK from the stored header and arrive at the same address.
    void senderAddress() {
        QFETCH(QString, inkverk);
        QFETCH(QString, expected);
        MAILverkoop = "sales@me.example";
        MAILinkoop = "purchase@me.example";
        dbfixture::addMask("ACME01", "Acme", inkverk);
        QCOMPARE(maskstore::senderAddress(inkverk), expected);
        QCOMPARE(maskstore::MaskSelected("ACME01").senderAddress(), expected);
    }

    // ACME02 shares the name but not the ID; its command must survive with its number and text
    // intact, listed as "1:c".
    void deleteRemovesOnlyThatMask() {
        dbfixture::addMask("ACME01", "Acme");
        dbfixture::addCommand("ACME01", 1, "a");
        dbfixture::addCommand("ACME01", 2, "b");
        dbfixture::addMask("ACME02", "Acme");
        dbfixture::addCommand("ACME02", 1, "c");

        QCOMPARE(maskstore::deleteMask("ACME01").outcome, maskrows::Outcome::Done);
        QCOMPARE(dbfixture::count("Maskers", "ACME01"), 0);
        QCOMPARE(dbfixture::count("Commando", "ACME01"), 0);
        QCOMPARE(dbfixture::count("Maskers", "ACME02"), 1);
        QCOMPARE(dbfixture::commands("ACME02"), QStringList({"1:c"}));
    }

    // The selected mask stays loaded and usable after its deletion, and "FIXMASK" keeps naming it.
    void deletingTheSelectedMaskKeepsTheSelection() {
        // Deleting touches only the database: the in-memory selection and the FIXMASK setting are
        // left as they were.
        dbfixture::addMask("ACME01", "Acme");
        dbfixture::addCommand("ACME01", 1, "GET|X");
        Functies::SetALGEMEEN("FIXMASK", "ACME01");
        maskstore::MaskSelected("ACME01");

        QCOMPARE(maskstore::deleteMask("ACME01").outcome, maskrows::Outcome::Done);
        QCOMPARE(sCurMASK, QString("ACME01"));
        QCOMPARE(sGetCom, QStringList({"GET|X"}));
        QCOMPARE(Functies::sGetALGEMEEN("FIXMASK"), QString("ACME01"));
    }

    // The two deletions stand or fall together.
    void failedDeletionDeletesNothing() {
        // A trigger aborts every delete on Commando; the Maskers row must remain as well, so a
        // failure in either delete leaves the mask whole.
        dbfixture::addMask("ACME01", "Acme");
        dbfixture::addCommand("ACME01", 1, "a");
        dbfixture::Trigger refuse("BEFORE DELETE ON Commando BEGIN SELECT RAISE(ABORT, 'no'); END");
        QVERIFY(refuse.ok());

        const maskrows::StoreResult removed = maskstore::deleteMask("ACME01");
        QCOMPARE(removed.outcome, maskrows::Outcome::Failed);
        QCOMPARE(removed.errorText, QString("no")); // the masks read: the step's own failure
        QCOMPARE(dbfixture::count("Maskers", "ACME01"), 1);
        QCOMPARE(dbfixture::count("Commando", "ACME01"), 1);
    }

    // readMask returns a header even when Naam is empty; without the database it returns nothing,
    // and deleteMask reports DatabaseUnavailable rather than Failed.
    void readMaskAndDeleteWithoutDatabase() {
        dbfixture::addMask("ACME01", "", "V", "a@b.example");
        const std::optional<maskstore::MaskHeader> h = maskstore::readMask("ACME01");
        QVERIFY(h);
        QCOMPARE(h->Naam, QString());
        QCOMPARE(h->INKVERK, QString("V"));

        dbfixture::UnreachableDatabase away;
        QVERIFY(!maskstore::readMask("ACME01"));
        QCOMPARE(maskstore::deleteMask("ACME01").outcome, maskrows::Outcome::DatabaseUnavailable);
    }

    // No row and a read that failed are told apart: only a failure has a reason.
    void readMaskSaysWhyItCouldNotRead_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("why"); // its start; "" for a mask that is not there
        QTest::newRow("no such mask") << "no such mask" << QString();
        QTest::newRow("table gone")
            << "table gone"
            << "the database " + Declaraties::DBfolderALG + " is damaged: no such table: Maskers";
        QTest::newRow("unreachable")
            << "unreachable"
            << "the database " + Declaraties::DBfolderALG + ".missing cannot be read: ";
    }
    void readMaskSaysWhyItCouldNotRead() {
        QFETCH(QString, situation);
        QFETCH(QString, why);
        dbfixture::addMask("ACME01", "Acme");
        // The error starts as "not asked", so the no-such-mask row proves that readMask empties it
        // rather than leaving it untouched.
        QString error = "not asked";
        std::optional<maskstore::MaskHeader> read;
        if (situation == "no such mask") {
            read = maskstore::readMask("NONE01", &error);
        } else if (situation == "unreachable") {
            // away lives only inside this branch, so the database is reachable again for the other
            // rows and for later tests.
            dbfixture::UnreachableDatabase away;
            read = maskstore::readMask("ACME01", &error);
        } else {
            // With Maskers renamed, the query fails on a missing table; the table is renamed back
            // right after, so later tests find it.
            QVERIFY(settingsdb::openSettingsDatabase().exec("ALTER TABLE Maskers RENAME TO Oud"));
            read = maskstore::readMask("ACME01", &error);
            QVERIFY(settingsdb::openSettingsDatabase().exec("ALTER TABLE Oud RENAME TO Maskers"));
        }
        QVERIFY(!read);
        // A missing mask must leave the error empty; for a failure only the start of the text is
        // compared, since the test does not fix the rest.
        QVERIFY2(why.isEmpty() ? error.isEmpty() : error.startsWith(why), qPrintable(error));
    }
};

BRUNVELT_TEST_MAIN(TestMaskstore)
#include "test_maskstore.moc"
