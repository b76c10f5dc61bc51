// The mask editor's save, open and delete on a real encrypted settings database.

#include "app/dbfixture.h"
#include "core/maskkind.h"
#include "editor/maskrecord.h"
#include "testsupport.h"

#include <QSet>
#include <QTest>
#include <latch>
#include <thread>
#include <vector>

using maskrecord::MaskRecord;
using maskrecord::Outcome;

// Runs maskrecord's save, open and remove against one settings database, created once in
// initTestCase and emptied of masks before every test.
class TestMaskRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();
    void newMasksGetConsecutiveIds();
    void parallelNewMasksKeepEveryMask();
    void savingAgainReplacesRowsAndKeepsTheId();
    void failureHalfwayKeepsTheStoredMask();
    void failureOfANewMaskStoresNothing();
    void nilIdStopsTheSave();
    void unreachableDatabase();
    void openOrdersByNrWithGapsAndRepeats();
    void openUnknownIdIsNotFound();
    void openWithAQuoteInTheId();
    void openOnABrokenDatabaseFails();
    void removeDeletesBothTables();
    void salesOrPurchase_data();
    void salesOrPurchase();
};

void TestMaskRecord::initTestCase() {
    QVERIFY(dbfixture::createDatabase());
}

void TestMaskRecord::init() {
    dbfixture::clearMasks();
}

// Only the name, the command lines and the sample text vary between tests; customer number,
// address and the purchase kind "I" stay fixed.
static MaskRecord sample(const QString& name, const QStringList& commands,
                         const QString& voorbeeld = QString()) {
    MaskRecord m;
    m.Naam = name;
    m.Klantnr = "K-17";
    m.EMAILadmin = "boekhouding@example.org";
    m.Voorbeeld = voorbeeld;
    m.INKVERK = "I";
    m.commands = commands;
    return m;
}

// Each row must come back from the database exactly as saved: quotes, "|", line breaks, tabs,
// non-ASCII letters, 250 lines, empty and blank lines, or no lines at all.
void TestMaskRecord::roundTrip_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("voorbeeld");

    QStringList many;
    // arg fills both %1 with the same number, giving lines like "SET|VAR7|waarde 7".
    for (int i = 1; i <= 250; ++i)
        many << QString("SET|VAR%1|waarde %1").arg(i);
    QTest::newRow("quotes and bars")
        << "O'Brien & Zn." << QStringList{"SET|SUPLNAME|O'Brien \"& Zoon\"", "SEARCH|'|", "NEXT"}
        << "Factuur 'A'\nRegel|2";
    QTest::newRow("non-ASCII") << "Øresund Bygg"
                               << QStringList{"SEARCH|Beløb i €", "GET|INVNR|RIGHTFROM|Fäktura:"}
                               << "Æble\nØl\tå";
    QTest::newRow("many lines") << "Groot" << many << "";
    QTest::newRow("no lines, empty and blank lines")
        << "Leeg" << QStringList{"", "  ", "NEXT", ""} << "\n\nregel drie\n";
    QTest::newRow("no commands") << "Niets" << QStringList{} << "";
}

void TestMaskRecord::roundTrip() {
    QFETCH(QString, name);
    QFETCH(QStringList, commands);
    QFETCH(QString, voorbeeld);

    const MaskRecord m = sample(name, commands, voorbeeld);
    // An empty ID asks for a new mask; the save makes its ID, six characters long.
    const maskrecord::SaveResult saved = maskrecord::save(QString(), m);
    QCOMPARE(saved.outcome, Outcome::Done);
    QCOMPARE(saved.id.size(), 6);

    const maskrecord::OpenResult opened = maskrecord::open(saved.id);
    QCOMPARE(opened.outcome, Outcome::Done);
    QCOMPARE(opened.mask.ID, saved.id);
    QCOMPARE(opened.mask.Naam, m.Naam);
    QCOMPARE(opened.mask.Klantnr, m.Klantnr);
    QCOMPARE(opened.mask.EMAILadmin, m.EMAILadmin);
    QCOMPARE(opened.mask.Voorbeeld, m.Voorbeeld);
    QCOMPARE(opened.mask.INKVERK, m.INKVERK);
    QCOMPARE(opened.mask.commands, m.commands);
    // Commando holds one row per command line, empty lines included: the "no lines, empty and
    // blank lines" row stores 4 rows.
    QCOMPARE(dbfixture::count("Commando", saved.id), qint64(commands.size()));
}

// A new ID is made of the name's letters, upper-cased and without spaces or punctuation, at most
// four, followed by a zero-padded counter filling six places: "Acme Trading" gives ACME01 then
// ACME02, "A.B & C's" gives ABCS01, "Jo" gives JO0001, and an empty name gives 000001.
void TestMaskRecord::newMasksGetConsecutiveIds() {
    QCOMPARE(maskrecord::save("", sample("Acme Trading", {"NEXT"})).id, QString("ACME01"));
    QCOMPARE(maskrecord::save("", sample("Acme Trading", {"NEXT"})).id, QString("ACME02"));
    QCOMPARE(maskrecord::save("", sample("A.B & C's", {})).id, QString("ABCS01"));
    QCOMPARE(maskrecord::save("", sample("Jo", {})).id, QString("JO0001"));
    QCOMPARE(maskrecord::save("", sample("", {})).id, QString("000001"));
    QCOMPARE(dbfixture::count("Maskers"), 5);
}

// New masks saved at the same moment, as from several editor windows or programs: each gets an ID
// of its own and none replaces another.
void TestMaskRecord::parallelNewMasksKeepEveryMask() {
    // Twenty threads wait at the latch until all have arrived, so their saves start together and
    // have to compete for the next ACME number.
    constexpr int kSaves = 20;
    QList<maskrecord::SaveResult> results(kSaves);
    std::latch start(kSaves);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSaves; ++i) {
        // i is captured by value, and each thread writes only its own slot of results.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = maskrecord::save(QString(), sample("Acme", {QString("regel %1").arg(i)}));
        });
    }
    for (std::thread& t : threads)
        t.join();
    QSet<QString> ids;
    for (int i = 0; i < kSaves; ++i) {
        // Every save must succeed; if one fails, its error text is shown with the failure.
        QVERIFY2(results[i].outcome == Outcome::Done, qPrintable(results[i].errorText));
        ids.insert(results[i].id);
        // Each ID holds the mask that was saved under it.
        QCOMPARE(dbfixture::commands(results[i].id), QStringList{QString("1:regel %1").arg(i)});
    }
    // Twenty distinct IDs and exactly twenty rows in each table: no save took another's ID or
    // overwrote its rows.
    QCOMPARE(ids.size(), kSaves);
    QCOMPARE(dbfixture::count("Maskers"), qint64(kSaves));
    QCOMPARE(dbfixture::count("Commando"), qint64(kSaves));
}

// Saving under an existing ID keeps the ID and replaces all of its rows: the five old lines become
// three new ones numbered 1 to 3, not eight.
void TestMaskRecord::savingAgainReplacesRowsAndKeepsTheId() {
    const QString id = maskrecord::save("", sample("Hout", {"a", "b", "c", "d", "e"})).id;
    QCOMPARE(id, QString("HOUT01"));
    MaskRecord second = sample("Hout hernoemd", {"x", "y", "z"});
    const maskrecord::SaveResult again = maskrecord::save(id, second);
    QCOMPARE(again.outcome, Outcome::Done);
    QCOMPARE(again.id, id);
    QCOMPARE(dbfixture::count("Maskers", id), 1);
    QCOMPARE(dbfixture::commands(id), (QStringList{"1:x", "2:y", "3:z"}));
    QCOMPARE(maskrecord::open(id).mask.Naam, QString("Hout hernoemd"));
    // Saving the very same mask twice leaves one row of each.
    QCOMPARE(maskrecord::save(id, second).outcome, Outcome::Done);
    QCOMPARE(dbfixture::count("Maskers"), 1);
    QCOMPARE(dbfixture::count("Commando"), 3);
}

void TestMaskRecord::failureHalfwayKeepsTheStoredMask() {
    const QString id = maskrecord::save("", sample("Staal", {"een", "twee"})).id;
    QCOMPARE(id, QString("STAA01"));
    {
        dbfixture::Trigger trigger("BEFORE INSERT ON Commando WHEN NEW.Nr = 3 "
                                   "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
        QVERIFY(trigger.ok());
        const maskrecord::SaveResult r =
            maskrecord::save(id, sample("Staal nieuw", {"1", "2", "3", "4"}));
        // On failure the result has no ID and carries the engine's message.
        QCOMPARE(r.outcome, Outcome::Failed);
        QVERIFY(r.id.isEmpty());
        QVERIFY2(r.errorText.contains("forced failure"), qPrintable(r.errorText));
    }
    // The whole save was undone: the old name and the two old lines are still stored.
    const maskrecord::OpenResult kept = maskrecord::open(id);
    QCOMPARE(kept.outcome, Outcome::Done);
    QCOMPARE(kept.mask.Naam, QString("Staal"));
    QCOMPARE(dbfixture::commands(id), (QStringList{"1:een", "2:twee"}));
}

void TestMaskRecord::failureOfANewMaskStoresNothing() {
    // Any insert into Maskers aborts; a new mask then leaves no row in either table, so no lines
    // are stored without their mask.
    dbfixture::Trigger trigger("BEFORE INSERT ON Maskers "
                               "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    QVERIFY(trigger.ok());
    QCOMPARE(maskrecord::save("", sample("Glas", {"NEXT"})).outcome, Outcome::Failed);
    QCOMPARE(dbfixture::count("Maskers"), 0);
    QCOMPARE(dbfixture::count("Commando"), 0);
}

void TestMaskRecord::nilIdStopsTheSave() {
    // sUniekID answers "NIL" when it cannot ask the table; a mask must never be stored under it.
    // The save then says that the masks cannot be read, as start-up says it.
    {
        db::Connection c = settingsdb::openSettingsDatabase();
        // The table is renamed away so that sUniekID cannot read it, and it is renamed back before
        // any check, so a failing check cannot leave the table missing for later tests.
        QVERIFY(c.exec("ALTER TABLE Maskers RENAME TO MaskersWeg"));
    }
    const maskrecord::SaveResult r = maskrecord::save("", sample("Nul", {"NEXT"}));
    {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("ALTER TABLE MaskersWeg RENAME TO Maskers"));
    }
    QCOMPARE(r.outcome, Outcome::MasksUnreadable);
    // The error text names the database file and gives the engine's message about the missing
    // table.
    QCOMPARE(r.errorText,
             "the database " + Declaraties::DBfolderALG + " is damaged: no such table: Maskers");
    QVERIFY(r.id.isEmpty());
    QCOMPARE(dbfixture::count("Maskers", "NIL"), 0);
    QCOMPARE(dbfixture::count("Commando", "NIL"), 0);
}

void TestMaskRecord::unreachableDatabase() {
    dbfixture::addMask("HOUT01", "Hout");
    // While this object exists the database cannot be reached. Every operation, for a new ID, for
    // an existing one, and for open and remove, must say DatabaseUnavailable rather than Failed.
    dbfixture::UnreachableDatabase away;
    QCOMPARE(maskrecord::save("", sample("Hout", {"NEXT"})).outcome, Outcome::DatabaseUnavailable);
    QCOMPARE(maskrecord::save("HOUT01", sample("Hout", {"NEXT"})).outcome,
             Outcome::DatabaseUnavailable);
    QCOMPARE(maskrecord::open("HOUT01").outcome, Outcome::DatabaseUnavailable);
    QCOMPARE(maskrecord::remove("HOUT01"), Outcome::DatabaseUnavailable);
}

// Lines come back sorted by Nr, with zero and negative numbers first. The two lines stored under
// Nr 1 keep the order they were stored in, and the line stored under OTHER1 is left out.
void TestMaskRecord::openOrdersByNrWithGapsAndRepeats() {
    dbfixture::addMask("MIX001", "Mix", "V");
    dbfixture::addCommand("MIX001", 3, "drie");
    dbfixture::addCommand("MIX001", 1, "een");
    dbfixture::addCommand("MIX001", 7, "zeven");
    dbfixture::addCommand("MIX001", 1, "een bis");
    dbfixture::addCommand("MIX001", 0, "nul");
    dbfixture::addCommand("MIX001", -4, "min vier");
    dbfixture::addCommand("OTHER1", 2, "van een ander");
    const maskrecord::OpenResult r = maskrecord::open("MIX001");
    QCOMPARE(r.outcome, Outcome::Done);
    QCOMPARE(r.mask.commands, (QStringList{"min vier", "nul", "een", "een bis", "drie", "zeven"}));
    QCOMPARE(r.mask.INKVERK, QString("V"));
}

// Lines without a Maskers row do not make a mask: the open is NotFound and returns an empty
// record, and an empty ID is NotFound too.
void TestMaskRecord::openUnknownIdIsNotFound() {
    dbfixture::addCommand("GHOST1", 1, "zonder kop");
    const maskrecord::OpenResult r = maskrecord::open("GHOST1");
    QCOMPARE(r.outcome, Outcome::NotFound);
    QVERIFY(r.mask.ID.isEmpty());
    QVERIFY(r.mask.commands.isEmpty());
    QCOMPARE(maskrecord::open("").outcome, Outcome::NotFound);
}

// A quote in the ID is matched as part of the text, and an ID shaped like an SQL condition is
// compared as a plain value, so it matches nothing.
void TestMaskRecord::openWithAQuoteInTheId() {
    dbfixture::addMask("O'B001", "Quote");
    dbfixture::addCommand("O'B001", 1, "NEXT");
    const maskrecord::OpenResult r = maskrecord::open("O'B001");
    QCOMPARE(r.outcome, Outcome::Done);
    QCOMPARE(r.mask.commands, QStringList{"NEXT"});
    QCOMPARE(maskrecord::open("x' OR '1'='1").outcome, Outcome::NotFound);
}

void TestMaskRecord::openOnABrokenDatabaseFails() {
    dbfixture::addMask("HOUT01", "Hout");
    {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("ALTER TABLE Commando RENAME TO CommandoWeg"));
    }
    const maskrecord::OpenResult r = maskrecord::open("HOUT01");
    {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("ALTER TABLE CommandoWeg RENAME TO Commando"));
    }
    // The masks are of no use without their lines; the settings still read.
    QCOMPARE(r.outcome, Outcome::MasksUnreadable);
    // Renaming Commando makes the open report MasksUnreadable, not Failed, with the missing table
    // named.
    QCOMPARE(r.errorText,
             "the database " + Declaraties::DBfolderALG + " is damaged: no such table: Commando");
    QVERIFY(r.mask.ID.isEmpty());
}

// Remove deletes the given mask's rows from both tables and leaves other masks alone.
void TestMaskRecord::removeDeletesBothTables() {
    const QString keep = maskrecord::save("", sample("Blijf", {"a"})).id;
    const QString gone = maskrecord::save("", sample("Weg", {"a", "b"})).id;
    QCOMPARE(maskrecord::remove(gone), Outcome::Done);
    QCOMPARE(dbfixture::count("Maskers", gone), 0);
    QCOMPARE(dbfixture::count("Commando", gone), 0);
    QCOMPARE(dbfixture::count("Maskers", keep), 1);
    QCOMPARE(dbfixture::count("Commando", keep), 1);
    {
        // A failing second delete takes the first one back with it.
        const QString id = maskrecord::save("", sample("Vast", {"a"})).id;
        // Deleting from Commando aborts, and the mask's row must stay with its line.
        dbfixture::Trigger trigger("BEFORE DELETE ON Commando "
                                   "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
        QVERIFY(trigger.ok());
        QCOMPARE(maskrecord::remove(id), Outcome::Failed);
        QCOMPARE(dbfixture::count("Maskers", id), 1);
        QCOMPARE(dbfixture::count("Commando", id), 1);
    }
}

// Only a single "V" or "v" counts as sales; empty, doubled or space-led values count as purchase.
void TestMaskRecord::salesOrPurchase_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("sales");
    QTest::newRow("V") << "V" << true;
    QTest::newRow("v") << "v" << true;
    QTest::newRow("I") << "I" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("VV") << "VV" << false;
    QTest::newRow("blank V") << " V" << false;
}

void TestMaskRecord::salesOrPurchase() {
    QFETCH(QString, stored);
    QFETCH(bool, sales);
    QCOMPARE(maskkind::isSales(stored), sales);
    // code maps the kind back to one letter, so a stored "v" comes back as "V".
    QCOMPARE(maskkind::code(maskkind::isSales(stored)), sales ? QString("V") : QString("I"));
}

BRUNVELT_TEST_MAIN(TestMaskRecord)
#include "test_maskrecord.moc"
