/*
 * Tests startup::run and the pieces it relies on: the data and config folders, the key file from
 * dbkey, the encrypted database, settings loaded into the Declaraties globals, the language with
 * its texts and flag, the country list from the resources folder, and the dbproblem messages. Each
 * test gets a fresh numbered case folder under one temporary root, with the paths set into it,
 * BRUNVELT_DB_KEY unset, a C system locale and the globals reset, so a run sees a first start
 * unless the test has built a key or database beforehand. A fatal stop sets ok false, with message
 * for the window and cause for the command line. When start-up carries on without the database, it
 * sets databaseOpen false and explains why in databaseProblem. Mask trouble goes to masksProblem
 * and unusableMasks.
 */
#include "core/Declaraties.h"
#include "core/database.h"
#include "core/dbkey.h"
#include "core/dbproblem.h"
#include "core/filefunctions.h"
#include "core/paths.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "core/taalkeuze.h"
#include "languagecheck.h"
#include "lockholder.h"
#include "smalltmpfs.h"
#include "systemlocale.h"
#include "testsupport.h"
#include "valuepages.h"
#include "window/damageddb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The Dutch start of every fatal message the window gets, since these failures come before any
// language is read.
const QString kCreateFailed = QStringLiteral("Fout met aanmaken database. Fout : ");

// Gives the permission bits together with setuid, setgid and sticky (07777), or -1 when stat
// fails, so a missing path never equals 0700 or 0600.
int modeOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Truncates any existing file. A failing QVERIFY returns only from this helper, so the calling
// test records the failure and goes on.
void write(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// An unreadable or missing file gives an empty array, which comparisons of a file before and after
// a run take as its content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Back to the values the program starts with.
void resetState() {
    using namespace Declaraties;
    sProgvers.clear();
    bAllowDOCX = false;
    sALGkey.clear();
    DBfolderALG.clear();
    fappDATA.clear();
    sLANDISOCODE.clear();
    sLANDISONAME.clear();
    MAILsmtp.clear();
    MAILgebruiker.clear();
    MAILww.clear();
    MAILinkoop.clear();
    MAILverkoop.clear();
    MAILpoort = 0;
    MAILsleep = 0;
    // MAILmode starts at 1, unlike the other numbers; firstStartOnAnEmptyDataFolder expects 1
    // after a run.
    MAILmode = 1;
    bPDFaan = false;
    sTaal.clear();
    // 201 empty entries, so index 1 can be read before any language is loaded and shows empty.
    sTeksten = QStringList(201);
    PDFfiletype = FileType{};
    FACTfiletype = FileType{};
    MASKfiletype = FileType{};
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_case; // a fresh folder per test
    // How often the language applier installed in initTestCase ran; init sets it back to 0.
    int m_applied = 0;
    // Optional so that init can emplace a new locale for each test; emplace ends the previous one
    // first.
    std::optional<testsupport::SystemLocale> m_locale;

    QString dataFolder() const { return m_case + "/data/Brunvelt"; }
    QString configFolder() const { return m_case + "/config/Brunvelt"; }
    QString databaseFile() const { return dataFolder() + "/main.sqlite"; }

    // A database made beforehand with key, holding the given tables and settings rows.
    void makeDatabase(const QString& key, const QStringList& createStatements,
                      const QList<QPair<QString, QString>>& settings) {
        QVERIFY(QDir().mkpath(dataFolder()));
        db::Connection c = db::Connection::open(databaseFile(), key, db::OpenMode::Create);
        // The connection tests true only when it opened.
        QVERIFY(c);
        for (const QString& sql : createStatements)
            QVERIFY(c.exec(sql));
        for (const auto& [tag, info] : settings)
            QVERIFY(c.exec("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)", {tag, info}));
    }

    // Reads every Algemeen row, in the order the table gives them, through a read-only connection
    // so the check leaves the file alone.
    QList<QPair<QString, QString>> settingsRows(const QString& key) {
        QList<QPair<QString, QString>> rows;
        db::Connection c = db::Connection::open(databaseFile(), key, db::OpenMode::ReadOnly);
        db::Statement st = c.prepare("SELECT Tag, Info FROM Algemeen");
        while (st.next())
            rows.append({st.text(0), st.text(1)});
        return rows;
    }

private Q_SLOTS:
    void initTestCase() {
        // Installed once for all tests; the lambda captures this to count the calls in m_applied.
        Functies::setTaalkeuzeApplier([this] { ++m_applied; });
    }

    void init() {
        // The number keeps rising through the whole run, so no test sees the files an earlier test
        // left under the shared root.
        static int n = 0;
        m_case = m_root.filePath(QString::number(++n));
        QVERIFY(QDir().mkpath(m_case));
        paths::setDataFolder(dataFolder());
        paths::setConfigFolder(configFolder());
        paths::setResourcesFolder(QStringLiteral(BRUNVELT_BINARY_DIR "/resources"));
        // Without this, the key would come from a variable an earlier test set rather than from
        // the key file.
        qunsetenv("BRUNVELT_DB_KEY");
        // A system that asks for no language of the program's: Dutch, whatever this machine's.
        m_locale.emplace(QByteArray(), QByteArray(), QByteArray("C.UTF-8"));
        resetState();
        m_applied = 0;
    }

    void firstStartOnAnEmptyDataFolder() {
        // Not even the parent of the data folder exists before the run.
        QVERIFY(!QFileInfo::exists(m_case + "/data"));
        const startup::Result r = startup::run();
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(r.message.isEmpty());
        QVERIFY(r.databaseOpen);
        QCOMPARE(r.flag, QString("Netherlands_flat"));

        using namespace Declaraties;
        QCOMPARE(sProgvers, QString("1.4"));
        QVERIFY(bAllowDOCX);
        QCOMPARE(fappDATA, dataFolder());
        QCOMPARE(DBfolderALG, databaseFile());

        // Key file, folders and database file are private.
        const QString keyFile = configFolder() + "/main.key";
        // The key file lies in the config folder and is named main.key.
        QCOMPARE(dbkey::keyFilePath(), keyFile);
        QCOMPARE(modeOf(configFolder()), 0700);
        QCOMPARE(modeOf(keyFile), 0600);
        // A generated key is 18 letters and digits, and the key file holds it, allowing for
        // surrounding whitespace.
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{18}$").match(sALGkey).hasMatch());
        QCOMPARE(QString::fromLatin1(readAll(keyFile)).trimmed(), sALGkey);
        QCOMPARE(modeOf(dataFolder()), 0700);
        QCOMPARE(modeOf(databaseFile()), 0600);
        // An encrypted file does not begin with the plain SQLite header.
        QVERIFY(!readAll(databaseFile()).startsWith("SQLite format 3"));
        // Only the database file is left in the data folder: no journal or temporary file.
        QVERIFY(QDir(dataFolder()).entryList(QDir::Files) == QStringList{"main.sqlite"});

        // Schema and the one settings row.
        {
            db::Connection c =
                db::Connection::open(databaseFile(), sALGkey, db::OpenMode::ReadOnly);
            QVERIFY(c);
            QStringList tables = c.tableNames();
            tables.sort();
            // A first start creates all four tables; Maskers has seven columns, the last of them
            // INKVERK.
            QCOMPARE(tables, (QStringList{"Algemeen", "Commando", "Logboek", "Maskers"}));
            db::Statement st = c.prepare("SELECT * FROM Maskers");
            QCOMPARE(st.columnCount(), 7);
            QCOMPARE(st.columnName(6), QString("INKVERK"));
        }
        // The only row written is the language, set to Dutch, the system's language under the C
        // locale.
        QCOMPARE(settingsRows(sALGkey), (QList<QPair<QString, QString>>{{"TAAL", "NL"}}));

        // Initial settings, Dutch texts, file types, countries.
        QCOMPARE(MAILmode, qint64(1));
        QCOMPARE(MAILpoort, qint64(0));
        QCOMPARE(MAILsleep, qint64(0));
        QVERIFY(MAILsmtp.isEmpty() && MAILww.isEmpty() && MAILinkoop.isEmpty());
        QVERIFY(!bPDFaan);
        QCOMPARE(sTaal, QString("NL"));
        QCOMPARE(sTeksten[1], QString("Bestand"));
        // The language choice was applied exactly once.
        QCOMPARE(m_applied, 1);
        QCOMPARE(PDFfiletype.Name, QString("PDF bestand"));
        QCOMPARE(PDFfiletype.Extensions, QStringList{"pdf"});
        QCOMPARE(PDFfiletype.MacType, QString("PDF "));
        QCOMPARE(FACTfiletype.Name, QString("PDF en WORD bestanden"));
        QCOMPARE(FACTfiletype.Extensions, (QStringList{"pdf", "doc", "docx", "odt"}));
        QCOMPARE(MASKfiletype.Name, QString("Masker bestanden"));
        QCOMPARE(MASKfiletype.Extensions, QStringList{"mask"});
        // The country list is filled from the shipped file, with the codes and names kept in lists
        // of equal length; the lookup ignores case, as "nl" and "DK" show.
        QVERIFY(sLANDISOCODE.size() > 200);
        QCOMPARE(sLANDISOCODE.size(), sLANDISONAME.size());
        QCOMPARE(Functies::sISOcountryNAME("nl"), QString("Netherlands"));
        QCOMPARE(Functies::sISOcountryNAME("DK"), QString("Denmark"));
        QCOMPARE(Functies::sISOcountryNAME("BE"), QString("Belgium"));
    }

    void secondStartKeepsKeyAndRows() {
        QVERIFY(startup::run().ok);
        const QString key = Declaraties::sALGkey;
        Functies::SetALGEMEEN("MAILsmtp", "smtp.example.org");
        // Resets the globals to act like a new process over the same folders.
        resetState();
        const startup::Result r = startup::run();
        QVERIFY(r.ok && r.databaseOpen);
        QCOMPARE(Declaraties::sALGkey, key);
        QCOMPARE(Declaraties::MAILsmtp, QString("smtp.example.org"));
        // The TAAL row and the MAILsmtp row: the second start adds none.
        QCOMPARE(settingsRows(key).size(), 2);
        // Countries are refilled, not appended twice.
        QCOMPARE(Functies::sISOcountryNAME("NL"), QString("Netherlands"));
        // The first fill is over 200 entries, so doubling it would pass 400.
        QVERIFY(Declaraties::sLANDISOCODE.size() < 300);
    }

    void onlyAlgemeenAndLogboek() {
        const QString key = "Only2Tables3Key4Ab";
        // The key comes from the environment, so no key file is written.
        qputenv("BRUNVELT_DB_KEY", key.toUtf8());
        // A database from before the Commando and Maskers tables, with one log row and two rows of
        // MAILsmtp.
        makeDatabase(key,
                     {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)",
                      "CREATE TABLE Logboek (DATTIJD TEXT, Soort TEXT, Masker TEXT, Info TEXT)",
                      "INSERT INTO Logboek VALUES ('2024-03-07 09:05:03','FINISH','','kept')"},
                     {{"MAILsmtp", "first.example"},
                      {"MAILsmtp", "second.example"},
                      {"MAILgebruiker", "jan"},
                      {"MAILww", "pa'ss"},
                      {"MAILinkoop", "inkoop@example.org"},
                      {"MAILverkoop", "verkoop@example.org"},
                      {"MAILpoort", "587"},
                      {"MAILsleep", "250"},
                      {"MAILmode", "0"},
                      {"PDFaan", "true"},
                      {"Unknown", "stays"},
                      {"TAAL", "DK"}});
        const startup::Result r = startup::run();
        QVERIFY(r.ok && r.databaseOpen);
        QVERIFY(!QFile::exists(configFolder() + "/main.key")); // the environment's key is used

        db::Connection c = db::Connection::open(databaseFile(), key, db::OpenMode::ReadOnly);
        QStringList tables = c.tableNames();
        tables.sort();
        // The missing tables are added while the existing log row stays.
        QCOMPARE(tables, (QStringList{"Algemeen", "Commando", "Logboek", "Maskers"}));
        db::Statement log = c.prepare("SELECT Info FROM Logboek");
        QVERIFY(log.next());
        QCOMPARE(log.text(0), QString("kept"));

        using namespace Declaraties;
        QCOMPARE(MAILsmtp, QString("second.example"));           // the last row read wins
        QCOMPARE(Functies::sGetALGEMEEN("MAILsmtp"), QString()); // while two rows read as none
        QCOMPARE(MAILgebruiker, QString("jan"));
        QCOMPARE(MAILww, QString("pa'ss"));
        QCOMPARE(MAILinkoop, QString("inkoop@example.org"));
        QCOMPARE(MAILverkoop, QString("verkoop@example.org"));
        // Number and boolean settings are converted from their text on loading.
        QCOMPARE(MAILpoort, qint64(587));
        QCOMPARE(MAILsleep, qint64(250));
        QCOMPARE(MAILmode, qint64(0));
        QVERIFY(bPDFaan);
        // A tag start-up does not know stays in the table and can still be read.
        QCOMPARE(Functies::sGetALGEMEEN("Unknown"), QString("stays"));
        QCOMPARE(sTaal, QString("DK"));
        QCOMPARE(r.flag, QString("Denmark_flat"));
        // The 12 rows given are all there and no row was added, since TAAL already existed.
        QCOMPARE(settingsRows(key).size(), 12); // nothing written: "TAAL" was there
    }

    void settingsConversions_data() {
        QTest::addColumn<QString>("pdfaan");
        QTest::addColumn<bool>("expected");
        // Only "true" in any case gives true for PDFaan; "ja", an empty value and "false" give
        // false.
        QTest::newRow("true") << "true" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("word") << "ja" << false;
    }
    void settingsConversions() {
        QFETCH(QString, pdfaan);
        QFETCH(bool, expected);
        const QString key = "Conv3ersions4Key5A";
        qputenv("BRUNVELT_DB_KEY", key.toUtf8());
        makeDatabase(key, {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"},
                     {{"PDFaan", pdfaan}, {"MAILpoort", "abc"}});
        QVERIFY(startup::run().ok);
        QCOMPARE(Declaraties::bPDFaan, expected);
        // A port that is not a number loads as 0.
        QCOMPARE(Declaraties::MAILpoort, qint64(0));
    }

    void storedLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("text1");
        QTest::newRow("EN") << "EN"
                            << "UnitedKingdom_flat"
                            << "File";
        QTest::newRow("DK") << "DK"
                            << "Denmark_flat"
                            << "Fil";
        QTest::newRow("NL") << "NL"
                            << "Netherlands_flat"
                            << "Bestand";
        // A lower-case code still chooses the English texts and flag, while sTaal keeps the text
        // as stored.
        QTest::newRow("en lower case") << "en"
                                       << "UnitedKingdom_flat"
                                       << "File";
        // An unknown code gets the Dutch flag, yet no texts are loaded, so sTeksten[1] stays
        // empty.
        QTest::newRow("FR") << "FR"
                            << "Netherlands_flat"
                            << "";
    }
    void storedLanguage() {
        QFETCH(QString, stored);
        QFETCH(QString, flag);
        QFETCH(QString, text1);
        const QString key = "Lang5uage6Key7Abcd";
        qputenv("BRUNVELT_DB_KEY", key.toUtf8());
        makeDatabase(key, {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"}, {{"TAAL", stored}});
        const startup::Result r = startup::run();
        QVERIFY(r.ok);
        QCOMPARE(r.flag, flag);
        QCOMPARE(Declaraties::sTaal, stored); // an unknown code stays as read
        QCOMPARE(Declaraties::sTeksten[1], text1);
        QCOMPARE(m_applied, 1);
        // The stored row is neither rewritten nor joined by another.
        QCOMPARE(settingsRows(key), (QList<QPair<QString, QString>>{{"TAAL", stored}}));
    }

    void databaseOfAnotherKey() {
        makeDatabase("Some0Other1Key2Abc", {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"},
                     {{"TAAL", "EN"}, {"MAILmode", "0"}});
        QVERIFY(QDir().mkpath(configFolder()));
        // The key file holds a different key from the one the database was made with.
        write(configFolder() + "/main.key", "Mine0Key1Abcdefgh2\n");
        const QByteArray before = readAll(databaseFile());
        const startup::Result r = startup::run();
        // The wrong key does not stop start-up: ok stays true and the window gets no message,
        // while databaseProblem says why the database is closed.
        QVERIFY(r.ok); // no message
        QVERIFY(r.message.isEmpty());
        QVERIFY(!r.databaseOpen);
        QVERIFY2(r.databaseProblem.startsWith("the database key does not open " + databaseFile()),
                 qPrintable(r.databaseProblem));
        // With no readable language, the system's applies, which is Dutch under the C locale, and
        // MAILmode keeps its start value.
        QCOMPARE(Declaraties::sTaal, QString("NL"));
        QCOMPARE(Declaraties::sTeksten[1], QString("Bestand"));
        QCOMPARE(Declaraties::MAILmode, qint64(1));
        QCOMPARE(r.flag, QString("Netherlands_flat"));
        // The file is not touched, and start-up still loads the file types.
        QCOMPARE(readAll(databaseFile()), before); // untouched
        QVERIFY(!PDFfiletypeIsNull());
    }

    // Another process holding the database locked says nothing about the key or the file.
    void heldLockIsNamedAsALock() {
        const QString key = "Mine0Key1Abcdefgh2";
        makeDatabase(key, {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"}, {{"TAAL", "EN"}});
        QVERIFY(QDir().mkpath(configFolder()));
        write(configFolder() + "/main.key", key.toUtf8() + "\n");
        const QByteArray before = readAll(databaseFile());
        // Holds the database locked with the proper key while start-up runs, and fails the test if
        // it cannot.
        testsupport::LockHolder lock(databaseFile(), key);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        const startup::Result r = startup::run();
        QVERIFY(r.ok);
        QVERIFY(!r.databaseOpen);
        QCOMPARE(r.databaseProblem,
                 "the database " + databaseFile() + " is locked by another process");
        // The key is read from the file as usual, and the key file and database stay byte for byte
        // the same.
        QCOMPARE(Declaraties::sALGkey, key);
        QCOMPARE(readAll(configFolder() + "/main.key"), key.toUtf8() + "\n");
        QCOMPARE(readAll(databaseFile()), before);
    }

    // The masks are of no use without their command lines: start-up says why they cannot be read
    // whole when a page of the lines is damaged, or only the further pages of one long line
    // (which a count of the lines would never read), or only the last of them, which the engine
    // hands back as zeros without a word when it is the last page a read fetches; the settings
    // are loaded all the same. When it is one mask's line, start-up names that mask: the others
    // can be used.
    void masksProblemReadsTheCommandLines_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("unusable");
        QTest::newRow("none") << "none" << QStringList();
        QTest::newRow("page of the lines") << "page of the lines" << QStringList();
        QTest::newRow("pages of a long line") << "pages of a long line" << QStringList{"LANG01"};
        QTest::newRow("last page of a long line")
            << "last page of a long line" << QStringList{"LANG01"};
    }
    void masksProblemReadsTheCommandLines() {
        QFETCH(QString, damage);
        QFETCH(QStringList, unusable);
        // A first run creates the database; then a setting is stored, which must still load once
        // the masks are damaged.
        QVERIFY(startup::run().databaseOpen);
        Functies::SetALGEMEEN("MAILsmtp", "smtp.example.org");
        // The file size before the masks go in, so damage done to the pages from this size on hits
        // only the pages the inserts added.
        const qint64 before = QFileInfo(databaseFile()).size();
        {
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.exec("INSERT INTO Maskers (ID, Naam) VALUES ('KORT01', 'Kort'), "
                           "('LANG01', 'Lang')"));
            QVERIFY(c.exec("INSERT INTO Commando (ID, Nr, Commando) VALUES ('KORT01', 1, 'NEXT')"));
            // A 4000-character command line needs more than its row's page, unlike the short line
            // of KORT01.
            QVERIFY(c.exec("INSERT INTO Commando (ID, Nr, Commando) VALUES ('LANG01', 1, ?)",
                           {"SEARCH|" + QString(4000, 'x')}));
        }
        if (damage == "page of the lines")
            QVERIFY(damageddb::spoilTable(databaseFile(), "Commando"));
        else if (damage == "pages of a long line")
            QVERIFY(damageddb::spoilPagesFrom(databaseFile(), before));
        else if (damage == "last page of a long line")
            QVERIFY(valuepages::spoilLastPageOfValue(databaseFile(), Declaraties::sALGkey,
                                                     "SELECT ID, Nr, Commando FROM Commando") > 0);
        // For both long-line cases, counting the rows and reading the short line still work, so
        // only a read of every value finds the damage.
        if (damage.contains("long line")) {
            db::Connection c = settingsdb::openSettingsDatabase();
            db::Statement count = c.prepare("SELECT count(*) FROM Commando");
            QVERIFY(count.next()); // every page of the table itself reads
            db::Statement shortLines =
                c.prepare("SELECT Commando FROM Commando WHERE ID = 'KORT01'");
            QVERIFY(shortLines.next());
        }

        // A second start over the damaged file, with the globals as a new process would have them.
        resetState();
        const startup::Result r = startup::run();
        QVERIFY(r.ok && r.databaseOpen);
        QCOMPARE(Declaraties::MAILsmtp, QString("smtp.example.org"));
        // Any damage gives the same masksProblem, and the settings load all the same.
        QCOMPARE(r.masksProblem, damage == "none" ? QString()
                                                  : "the database " + databaseFile() +
                                                        " is damaged: database disk image is "
                                                        "malformed");
        // Damage to a table page names no single mask; damage inside LANG01's line names that mask
        // only.
        QCOMPARE(r.unusableMasks, unusable);
    }

    // What the command line says names the cause in English; the window keeps its message.
    void dataFolderCannotBeMade_data() {
        QTest::addColumn<QString>("blocker"); // a regular file here, relative to the case
        QTest::addColumn<QString>("why");     // "@" stands for the case's folder
        // A file where the data folder's parent should be: fails for root as well.
        QTest::addColumn<QString>("shown"); // the same in the window's message
        QTest::newRow("parent is a file") << "data"
                                          << "cannot create folder @/data"
                                          << "de map @/data kan niet gemaakt worden";
        QTest::newRow("data folder is a file") << "data/Brunvelt"
                                               << "@/data/Brunvelt exists and is not a folder"
                                               << "@/data/Brunvelt bestaat al en is geen map";
    }
    void dataFolderCannotBeMade() {
        QFETCH(QString, blocker);
        QFETCH(QString, why);
        QFETCH(QString, shown);
        // "@" becomes the case folder so the data can hold whole paths.
        why.replace("@", m_case);
        shown.replace("@", m_case);
        // Creates the blocker's parent first, so that "data/Brunvelt" can be written as a file
        // inside "data".
        QVERIFY(QDir().mkpath(QFileInfo(m_case + "/" + blocker).absolutePath()));
        write(m_case + "/" + blocker, "not a folder");
        const startup::Result r = startup::run();
        QVERIFY(!r.ok);
        // No language has been read yet: the window says it in Dutch.
        QCOMPARE(r.message, kCreateFailed + "de gegevensmap kan niet gemaakt worden: " + shown);
        QCOMPARE(r.cause, "cannot create the database " + databaseFile() +
                              ": cannot create the data folder: " + why);
        // Start-up stopped: no language, no file types.
        QVERIFY(Declaraties::sTaal.isEmpty());
        QVERIFY(Declaraties::sTeksten[1].isEmpty());
        QVERIFY(PDFfiletypeIsNull());
        // The applier never ran.
        QCOMPARE(m_applied, 0);
    }

    // A data folder on a file system that takes no new file: nothing can narrow or mend it, and
    // start-up says that the database cannot be made there.
    void dataFolderReadOnly() {
        QVERIFY(QDir().mkpath(dataFolder()));
        // A small file system mounted on the data folder and then made read-only.
        testsupport::SmallTmpfs disk(dataFolder(), 256);
        if (!disk.mounted() || !disk.makeReadOnly())
            QSKIP("no file system can be mounted here");
        const startup::Result r = startup::run();
        QVERIFY(!r.ok);
        QVERIFY2(r.message.startsWith(kCreateFailed), qPrintable(r.message));
        QVERIFY2(r.cause.startsWith("cannot create the database " + databaseFile() + ": "),
                 qPrintable(r.cause));
        // No database file is left behind.
        QVERIFY(!QFile::exists(databaseFile()));
    }

    void noKeyForANewDatabase() {
        // A file where the config folder's parent should be, so no key can be stored for a new
        // database.
        write(m_case + "/config", "not a folder");
        const startup::Result r = startup::run();
        QVERIFY(!r.ok);
        QVERIFY2(r.message.startsWith(kCreateFailed + "de configuratiemap kan niet gemaakt worden"),
                 qPrintable(r.message));
        QVERIFY2(r.cause.startsWith("cannot create the database " + databaseFile() +
                                    ": cannot create the config folder"),
                 qPrintable(r.cause));
        QVERIFY(!QFile::exists(databaseFile()));
        // Without a stored key, no key is kept in the global either.
        QVERIFY(Declaraties::sALGkey.isEmpty());
    }

    void noKeyForAnExistingDatabase() {
        makeDatabase("Exist1ing2Key3Abcd", {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"},
                     {{"TAAL", "EN"}});
        QVERIFY(QDir().mkpath(configFolder()));
        // An empty key file is an error and is never replaced, since a new key could not open the
        // existing database.
        write(configFolder() + "/main.key", "\n"); // empty: an error, never replaced
        const startup::Result r = startup::run();
        QVERIFY(r.ok);
        QVERIFY(!r.databaseOpen);
        QCOMPARE(r.databaseProblem, "key file " + configFolder() +
                                        "/main.key is empty while the database " + databaseFile() +
                                        " exists");
        // Start-up carries on in the system's language, Dutch here, and the key file keeps its
        // single newline.
        QCOMPARE(Declaraties::sTaal, QString("NL"));
        QCOMPARE(readAll(configFolder() + "/main.key"), QByteArray("\n"));
    }

    // A key file lost beside a database: no new key is made, since it could never open it.
    void missingKeyFileBesideADatabase() {
        makeDatabase("Exist1ing2Key3Abcd", {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"},
                     {{"TAAL", "EN"}});
        const QByteArray before = readAll(databaseFile());
        const startup::Result r = startup::run();
        QVERIFY(r.ok);
        QVERIFY(!r.databaseOpen);
        QCOMPARE(r.databaseProblem, "the key file " + configFolder() +
                                        "/main.key is missing while the database " +
                                        databaseFile() + " exists");
        QVERIFY(!QFileInfo::exists(configFolder() + "/main.key"));
        QVERIFY(Declaraties::sALGkey.isEmpty());
        QCOMPARE(readAll(databaseFile()), before);
    }

    // Start-up does not wait for the pages a killed run left: it returns with them handed to a
    // remover of their own (here one that works only when the test says so), which removes them.
    void pagesOfAKilledRunLeftToTheirRemover() {
        // The folder of a run that was killed: its lock file is not held by any process, and it
        // holds 2000 page files.
        const QString killed = dataFolder() + "/work-killed";
        QVERIFY(QDir().mkpath(killed + "/pages"));
        write(killed + "/lock", ""); // held by nobody
        for (int i = 1; i <= 2000; ++i)
            write(killed + QString("/pages/Pagina%1.pdf").arg(i, 4, 10, QChar('0')), "%PDF-");
        QTemporaryDir tools;
        const QString go = tools.filePath("go");
        write(tools.filePath("rm"), "#!/bin/sh\ni=0\nwhile [ ! -e '" + QFile::encodeName(go) +
                                        "' ] && [ $i -lt 1200 ]; do /bin/sleep 0.05; "
                                        "i=$((i+1)); done\nexec /bin/rm \"$@\"\n");
        QVERIFY(QFile::setPermissions(tools.filePath("rm"), QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // PATH holds only the tools folder during the run, so an rm looked up by name is the
        // script; it is restored right after.
        qputenv("PATH", QFile::encodeName(tools.path()));
        const startup::Result r = startup::run();
        qputenv("PATH", path);
        QVERIFY(r.ok && r.databaseOpen);
        QVERIFY(!QFileInfo::exists(killed));
        const QStringList gone = QDir(dataFolder()).entryList({"work-gone-*"}, QDir::Dirs);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(QDir(dataFolder() + "/" + gone.first()).entryList(QDir::Files).size(), 2000);
        // Lets the remover go, then waits up to 60 s until no "work-" folder is left, hidden ones
        // included.
        write(go, "");
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(dataFolder()).entryList({"work-*"}, QDir::Dirs | QDir::Hidden), QStringList(),
            60000);
    }

    void dataFolderNarrowedAndDatabaseMadeWhole_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("wider") << 0755;
        // Its owner's own: made writable for them again, which they could do themselves.
        QTest::newRow("read-only") << 0500;
    }
    // The data folder gets its own mode again; the database is made whole before it takes its
    // name.
    void dataFolderNarrowedAndDatabaseMadeWhole() {
        QFETCH(int, mode);
        QVERIFY(QDir().mkpath(dataFolder()));
        // Sets the data folder to the row's mode before the run.
        QVERIFY(::chmod(QFile::encodeName(dataFolder()).constData(), mode_t(mode)) == 0);
        const startup::Result r = startup::run();
        QVERIFY(r.ok && r.databaseOpen);
        QVERIFY(r.databaseProblem.isEmpty());
        // Start-up sets the folder back to 0700 for both the wider and the read-only mode.
        QCOMPARE(modeOf(dataFolder()), 0700);
        // Hidden entries are listed too, so no temporary name is left beside the finished
        // database.
        QCOMPARE(
            QDir(dataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"main.sqlite"});
        db::Connection c =
            db::Connection::open(databaseFile(), Declaraties::sALGkey, db::OpenMode::ReadOnly);
        QCOMPARE(c.tableNames().size(), 4);
    }

    void keyFileIsReadNotReplaced() {
        QVERIFY(QDir().mkpath(configFolder()));
        // Whitespace around the key is trimmed, and this 17-character key is used as it is, not
        // replaced by an 18-character one.
        write(configFolder() + "/main.key", "  MyOwn7Key8Abcdefg \n");
        const startup::Result r = startup::run();
        QVERIFY(r.ok && r.databaseOpen);
        QCOMPARE(Declaraties::sALGkey, QString("MyOwn7Key8Abcdefg"));
        // The new database was made with the key read from the file.
        QVERIFY(db::Connection::open(databaseFile(), "MyOwn7Key8Abcdefg", db::OpenMode::ReadOnly));
    }

    void keysDiffer() {
        // The first call writes a new key in the case's config folder; moving the folder makes the
        // second call write another.
        const dbkey::KeyResult first = dbkey::databaseKey();
        paths::setConfigFolder(m_case + "/other");
        const dbkey::KeyResult second = dbkey::databaseKey();
        QCOMPARE(first.key.size(), 18);
        QCOMPARE(second.key.size(), 18);
        QVERIFY(first.key != second.key);
        // A third call reads the key the second one stored instead of making a new one.
        QCOMPARE(dbkey::databaseKey().key, second.key);
        QVERIFY(QDir(m_case + "/other").entryList(QDir::Files | QDir::Hidden) ==
                QStringList{"main.key"}); // no temporary file left behind
    }

    void countryFileMissingOrBroken_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a database") << QByteArray(2048, 'x');
        // The marker text is not written; it stands for a plain database that lacks the country
        // table.
        QTest::newRow("no such table") << QByteArray("empty database");
    }
    void countryFileMissingOrBroken() {
        QFETCH(QByteArray, content);
        const QString resources = m_case + "/resources";
        QVERIFY(QDir().mkpath(resources));
        if (content == "empty database") {
            db::Connection c =
                db::Connection::open(resources + "/countryiso.db", QString(), db::OpenMode::Create);
            QVERIFY(c.exec("CREATE TABLE other (a TEXT)"));
        } else if (!content.isEmpty()) {
            write(resources + "/countryiso.db", content);
        }
        // Points only the resources at the broken file, so the rest of start-up works as usual.
        paths::setResourcesFolder(resources);
        const startup::Result r = startup::run();
        // A bad country file does not stop start-up: it gives no message and an empty country
        // list, so every lookup gives "".
        QVERIFY(r.ok);
        QVERIFY(r.message.isEmpty());
        QVERIFY(Declaraties::sLANDISOCODE.isEmpty());
        QVERIFY(Declaraties::sLANDISONAME.isEmpty());
        QCOMPARE(Functies::sISOcountryNAME("NL"), QString());
    }

    // Every cause start-up can find, in every message that names it, reads in the language of
    // the message, and names the database by its file name; the command line keeps the English
    // with the whole path.
    void causesReadInOneLanguage_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("cause"); // what the command line says; "@" is the case folder
        QTest::newRow("wrong key")
            << "wrong key"
            << "the database key does not open @/data/Brunvelt/main.sqlite (file is encrypted or "
               "is not a database): a wrong key, or the file is damaged";
        QTest::newRow("key file missing")
            << "key file missing"
            << "the key file @/config/Brunvelt/main.key is missing while the database "
               "@/data/Brunvelt/main.sqlite exists";
        QTest::newRow("key file empty") << "key file empty"
                                        << "key file @/config/Brunvelt/main.key is empty while "
                                           "the database @/data/Brunvelt/main.sqlite exists";
        QTest::newRow("key file is a folder")
            << "key file is a folder"
            << "cannot read key file @/config/Brunvelt/main.key: a folder while the database "
               "@/data/Brunvelt/main.sqlite exists";
        QTest::newRow("lock held") << "lock held"
                                   << "the database @/data/Brunvelt/main.sqlite is locked by "
                                      "another process";
        QTest::newRow("not encrypted")
            << "not encrypted"
            << "the database @/data/Brunvelt/main.sqlite is not encrypted";
        QTest::newRow("database is a FIFO")
            << "FIFO"
            << "the database @/data/Brunvelt/main.sqlite cannot be read: a FIFO";
        QTest::newRow("data folder cannot be made")
            << "no data folder"
            << "cannot create the database @/data/Brunvelt/main.sqlite: cannot create the data "
               "folder: @/data/Brunvelt exists and is not a folder";
        QTest::newRow("config folder cannot be made")
            << "no config folder"
            << "cannot create the database @/data/Brunvelt/main.sqlite: cannot create the config "
               "folder: cannot create folder @/config";
    }
    void causesReadInOneLanguage() {
        QFETCH(QString, situation);
        QFETCH(QString, cause);
        cause.replace("@", m_case);
        const QString key = "Mine0Key1Abcdefgh2";
        const QString keyFile = configFolder() + "/main.key";
        const QStringList tables{"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"};
        std::optional<testsupport::LockHolder> lock;
        // Each situation sets up its one cause; the last branch makes a plain database for the
        // other cases, made with the wrong key only for "wrong key".
        if (situation == "no data folder") {
            QVERIFY(QDir().mkpath(m_case + "/data"));
            write(dataFolder(), "not a folder");
        } else if (situation == "no config folder") {
            write(m_case + "/config", "not a folder");
        } else if (situation == "not encrypted") {
            makeDatabase(QString(), tables, {});
        } else if (situation == "FIFO") {
            QVERIFY(QDir().mkpath(dataFolder()));
            QCOMPARE(::mkfifo(QFile::encodeName(databaseFile()).constData(), 0600), 0);
        } else {
            makeDatabase(situation == "wrong key" ? "Some0Other1Key2Abc" : key, tables, {});
        }
        // The config folder is made in every situation but the one where its parent is a file.
        QVERIFY(QDir().mkpath(configFolder()) || situation == "no config folder");
        // The key file is left out, emptied, replaced by a folder, or holds the key the database
        // was made with.
        if (situation == "key file empty")
            write(keyFile, "\n");
        else if (situation == "key file is a folder")
            QVERIFY(QDir().mkpath(keyFile));
        else if (situation != "key file missing" && situation != "no config folder")
            write(keyFile, key.toUtf8() + "\n");
        if (situation == "lock held") {
            lock.emplace(databaseFile(), key);
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
        }

        const startup::Result r = startup::run();
        // A fatal stop reports its cause; otherwise start-up carries on and reports it as
        // databaseProblem.
        QCOMPARE(r.ok ? r.databaseProblem : r.cause, cause);
        QVERIFY(!r.databaseOpen);
        QStringList shown; // "language: message"
        // A fatal stop has only the one Dutch window message; a continuing start-up gives three
        // messages for the problem in each of the three languages.
        if (!r.ok) {
            // Start-up stopped before any language was read: the window speaks Dutch.
            QVERIFY(Declaraties::sTaal.isEmpty());
            shown << "NL: " + r.message;
        } else {
            for (const QString language : {"NL", "EN", "DK"}) {
                // The messages follow sTaal at the moment they are made, so setting it before each
                // call gives each language.
                Declaraties::sTaal = language;
                const QString problem = r.databaseProblem;
                for (const QString& message :
                     {dbproblem::startupMessage(problem), dbproblem::notDoneMessage(problem),
                      dbproblem::notKeptMessage(problem)})
                    shown << language + ": " + message;
            }
        }
        for (const QString& message : shown) {
            // The first four characters are the "XX: " prefix; left(2) is the language code the
            // words are checked against.
            const QStringList foreign =
                languagecheck::foreignWords(message.mid(4), message.left(2));
            QVERIFY2(foreign.isEmpty(),
                     qPrintable(message + "\nforeign words: " + foreign.join(", ")));
            // The database is named by its name; the data folder adds nothing.
            QVERIFY2(!message.contains(databaseFile()), qPrintable(message));
            // Every message of a continuing start-up names the file as " main.sqlite ", with
            // blanks around it.
            QVERIFY2(!r.ok || message.contains(" main.sqlite "), qPrintable(message));
        }
    }

    // The wrong key, word for word in each language.
    void wrongKeyInEachLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("NL") << "NL"
                            << "De instellingendatabase kan niet worden geopend:\nde "
                               "databasesleutel opent main.sqlite niet (het bestand is versleuteld "
                               "of is geen database): een verkeerde sleutel, of het bestand is "
                               "beschadigd\n\nInstellingen, maskers en het logboek zijn niet "
                               "beschikbaar, en er kan niets in worden opgeslagen.";
        QTest::newRow("EN") << "EN"
                            << "The settings database cannot be opened:\nthe database key does "
                               "not open main.sqlite (file is encrypted or is not a database): a "
                               "wrong key, or the file is damaged\n\nSettings, masks and the log "
                               "are not available, and nothing can be stored in them.";
        QTest::newRow("DK") << "DK"
                            << "Indstillingsdatabasen kan ikke åbnes:\ndatabasenøglen åbner ikke "
                               "main.sqlite (filen er krypteret eller er ikke en database): en "
                               "forkert nøgle, eller filen er beskadiget\n\nIndstillinger, masker "
                               "og logbogen er ikke tilgængelige, og intet kan gemmes i dem.";
    }
    void wrongKeyInEachLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        makeDatabase("Some0Other1Key2Abc", {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"}, {});
        // The environment's key is not the one the database was made with.
        qputenv("BRUNVELT_DB_KEY", "Mine0Key1Abcdefgh2");
        const startup::Result r = startup::run();
        QVERIFY(!r.databaseOpen);
        // Only the message's language changes after the run; the problem text is the same for
        // each.
        Declaraties::sTaal = language;
        QCOMPARE(dbproblem::startupMessage(r.databaseProblem), message);
    }

    void shippedCountryFileIsPlain() {
        const QString file = QStringLiteral(BRUNVELT_BINARY_DIR "/resources/countryiso.db");
        // The first 16 bytes of an unencrypted SQLite file, including the final NUL.
        QVERIFY(readAll(file).startsWith(QByteArray("SQLite format 3\0", 16)));
        db::Connection c = db::Connection::open(file, QString(), db::OpenMode::ReadOnly);
        QVERIFY(c);
        // The table name holds a blank and is quoted; the first column is the country's name and
        // the second its code.
        db::Statement st = c.prepare("SELECT * FROM 'ISO landen' WHERE Code = ?");
        st.bindAll({"GB"});
        QVERIFY(st.next());
        QCOMPARE(st.text(0), QString("United Kingdom"));
        QCOMPARE(st.text(1), QString("GB"));
    }

    void flagFor_data() {
        QTest::addColumn<QString>("taal");
        QTest::addColumn<QString>("flag");
        QTest::newRow("NL") << "NL"
                            << "Netherlands_flat";
        QTest::newRow("EN") << "EN"
                            << "UnitedKingdom_flat";
        // Codes are matched in any case; an unknown or empty code gets the Dutch flag.
        QTest::newRow("dk") << "dk"
                            << "Denmark_flat";
        QTest::newRow("FR") << "FR"
                            << "Netherlands_flat";
        QTest::newRow("empty") << ""
                               << "Netherlands_flat";
    }
    void flagFor() {
        QFETCH(QString, taal);
        QFETCH(QString, flag);
        QCOMPARE(startup::flagFor(taal), flag);
    }

    // The language of the user's system, for the start-up messages when the stored choice
    // cannot be read. A null value leaves the variable unset; "" sets it empty.
    void systemLanguage_data() {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("language");
        QTest::newRow("LANG English")
            << QByteArray() << QByteArray() << QByteArray("en_GB.UTF-8") << "EN";
        QTest::newRow("LANG Danish")
            << QByteArray() << QByteArray() << QByteArray("da_DK.UTF-8") << "DK";
        QTest::newRow("LANG Dutch")
            << QByteArray() << QByteArray() << QByteArray("nl_NL.UTF-8") << "NL";
        QTest::newRow("LANG German")
            << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << "NL";
        QTest::newRow("LANG C") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << "NL";
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << "NL";
        // LC_ALL comes before LC_MESSAGES and LC_MESSAGES before LANG; an empty one is passed
        // over.
        QTest::newRow("LC_MESSAGES before LANG")
            << QByteArray() << QByteArray("da_DK") << QByteArray("en_US.UTF-8") << "DK";
        QTest::newRow("LC_ALL before both")
            << QByteArray("en_US") << QByteArray("da_DK") << QByteArray("nl_NL") << "EN";
        QTest::newRow("empty LC_ALL is passed over")
            << QByteArray("") << QByteArray("") << QByteArray("da_DK.UTF-8") << "DK";
        // A C locale, English, Danish and Dutch are told apart; any other language, or C, gives
        // Dutch.
        QTest::newRow("LC_ALL C wins over English")
            << QByteArray("C") << QByteArray() << QByteArray("en_US.UTF-8") << "NL";
        QTest::newRow("bare en") << QByteArray("en") << QByteArray() << QByteArray() << "EN";
    }
    void systemLanguage() {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(QString, language);
        const testsupport::SystemLocale locale(lcAll, lcMessages, lang);
        QCOMPARE(startup::systemLanguage(), language);
    }

    // A database that cannot be opened cannot give the stored language: the system's speaks,
    // and nothing is written.
    void unreadableChoiceTakesTheSystemsLanguage_data() {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("flag");
        QTest::newRow("English") << QByteArray("en_GB.UTF-8") << "EN"
                                 << "File"
                                 << "UnitedKingdom_flat";
        QTest::newRow("Danish") << QByteArray("da_DK.UTF-8") << "DK"
                                << "Fil"
                                << "Denmark_flat";
        QTest::newRow("other") << QByteArray("fr_FR.UTF-8") << "NL"
                               << "Bestand"
                               << "Netherlands_flat";
    }
    void unreadableChoiceTakesTheSystemsLanguage() {
        QFETCH(QByteArray, lang);
        QFETCH(QString, language);
        QFETCH(QString, file);
        QFETCH(QString, flag);
        // The TAAL row says Dutch but cannot be read, so the English and Danish rows show that the
        // system's language is used instead.
        makeDatabase("Some0Other1Key2Abc", {"CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"},
                     {{"TAAL", "NL"}});
        qputenv("BRUNVELT_DB_KEY", "Mine0Key1Abcdefgh2");
        const QByteArray before = readAll(databaseFile());
        const testsupport::SystemLocale locale(QByteArray(), QByteArray(), lang);
        const startup::Result r = startup::run();
        QVERIFY(r.ok);
        QVERIFY(!r.databaseOpen);
        QCOMPARE(Declaraties::sTaal, language);
        QCOMPARE(Declaraties::sTeksten[1], file);
        QCOMPARE(r.flag, flag);
        // The file stays byte for byte the same: nothing is written to a database start-up cannot
        // open.
        QCOMPARE(readAll(databaseFile()), before);
    }

private:
    // True when start-up has not loaded the file types.
    static bool PDFfiletypeIsNull() { return Declaraties::PDFfiletype.isNull(); }
};

BRUNVELT_TEST_MAIN(TestStartup)
#include "test_startup.moc"
