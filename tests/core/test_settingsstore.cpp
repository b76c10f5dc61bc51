/*
 * Tests the settings store: tag and value rows in Algemeen through Functies::sGetALGEMEEN and
 * SetALGEMEEN, log rows through ADDlog, mask IDs from sUniekID, and the single connection a
 * settingsdb::RunConnection keeps. initTestCase builds one encrypted database in a temporary data
 * folder. Before each test, init points the globals Declaraties::DBfolderALG and sALGkey back at
 * that database and empties its three tables, so a test that redirects or clears them cannot
 * affect the next one. The open and count helpers open a fresh connection on each call, so every
 * check reads what is in the file, not what the store's own connection holds.
 */
#include "core/Declaraties.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>

class TestSettingsStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The one key the test database is made and opened with; init puts it back into
    // Declaraties::sALGkey because several tests clear or change that global.
    const QString m_key = QStringLiteral("Tst4Key5Abc6Def7Gh");

    // Opens whatever Declaraties::DBfolderALG names at the moment of the call, so while a test has
    // the global pointed at another file, the helpers read that file.
    db::Connection open() {
        return db::Connection::open(Declaraties::DBfolderALG, m_key, db::OpenMode::ReadWrite);
    }
    // Runs a one-value query on its own connection, which closes on return, and gives the first
    // column of the first row.
    qint64 count(const QString& sql, std::initializer_list<db::Value> values = {}) {
        db::Connection c = open();
        db::Statement st = c.prepare(sql);
        st.bindAll(values);
        // A query that yields no row gives -1; a COUNT(*) always yields one row, so a -1 in a
        // comparison means the query itself did not run, for example on a missing table.
        return st.next() ? st.integer(0) : -1;
    }

private Q_SLOTS:
    void initTestCase() {
        // The key is set before prepareDatabase so the new file is created encrypted with it; an
        // empty string from prepareDatabase means no error.
        paths::setDataFolder(m_dir.filePath("Brunvelt"));
        Declaraties::sALGkey = m_key;
        startup::prepareDataFolder();
        QCOMPARE(startup::prepareDatabase(), QString());
        QVERIFY(startup::openSchemaAndLoadSettings());
    }
    void init() {
        Declaraties::sALGkey = m_key;
        // Set explicitly because tests such as runConnectionFollowsTheFile and
        // unopenableDatabaseGivesEmptyAnswers point the global at other files.
        Declaraties::DBfolderALG = m_dir.filePath("Brunvelt/main.sqlite");
        db::Connection c = open();
        // Rows are deleted but the tables stay, so the schema made once in initTestCase serves
        // every test.
        QVERIFY(c.exec("DELETE FROM Algemeen"));
        QVERIFY(c.exec("DELETE FROM Maskers"));
        QVERIFY(c.exec("DELETE FROM Logboek"));
    }

    void settingsByRowCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("expected");
        // Zero rows of a tag and two rows of it both read as an empty string; only exactly one row
        // gives its value.
        QTest::newRow("no row") << 0 << "";
        QTest::newRow("one row") << 1 << "DK";
        QTest::newRow("two rows") << 2 << "";
    }
    void settingsByRowCount() {
        QFETCH(int, rows);
        QFETCH(QString, expected);
        {
            db::Connection c = open();
            for (int i = 0; i < rows; ++i)
                QVERIFY(c.exec("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)", {"TAAL", "DK"}));
            // A lower-case "taal" row is always added to show that tags compare case-sensitively:
            // storing "TAAL" must leave it, with "xx", in place.
            QVERIFY(c.exec("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)", {"taal", "xx"}));
        }
        QCOMPARE(Functies::sGetALGEMEEN("TAAL"), expected);

        // Storing leaves exactly one row of the tag, whatever was there.
        Functies::SetALGEMEEN("TAAL", "EN");
        QCOMPARE(count("SELECT COUNT(*) FROM Algemeen WHERE Tag = ?", {"TAAL"}), qint64(1));
        QCOMPARE(Functies::sGetALGEMEEN("TAAL"), QString("EN"));
        QCOMPARE(Functies::sGetALGEMEEN("taal"), QString("xx"));
    }

    void anyTextIsAValue_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("info");
        // Quotes, an OR clause and non-ASCII text in a tag or a value must all be stored and read
        // back literally.
        QTest::newRow("quote in value") << "MAILww"
                                        << "pa'ss\"word";
        QTest::newRow("quote in tag") << "O'Brien"
                                      << "x";
        QTest::newRow("injection in tag") << "x' OR '1'='1"
                                          << "y";
        // Reading an empty value back gives the same "" as a missing row would; only the count of
        // 2 below proves the row was stored.
        QTest::newRow("empty value") << "FIXMASK"
                                     << "";
        QTest::newRow("unicode") << "TAAL"
                                 << "Tilføj";
    }
    void anyTextIsAValue() {
        QFETCH(QString, tag);
        QFETCH(QString, info);
        // The unrelated "OTHER" row shows that writing an odd tag touches only its own row: if a
        // tag such as "x' OR '1'='1" matched more rows, "keep" would change or the count would
        // differ.
        Functies::SetALGEMEEN("OTHER", "keep");
        Functies::SetALGEMEEN(tag, info);
        QCOMPARE(Functies::sGetALGEMEEN(tag), info);
        QCOMPARE(Functies::sGetALGEMEEN("OTHER"), QString("keep"));
        QCOMPARE(count("SELECT COUNT(*) FROM Algemeen"), qint64(2));
    }

    void logTimestampForm() {
        // The form is zero-padded and 24-hour, "yyyy-MM-dd HH:mm:ss": 9:05:03 on 7 March becomes
        // "09:05:03" after the date.
        QCOMPARE(Functies::logTimestamp(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3))),
                 QString("2024-03-07 09:05:03"));
        QCOMPARE(Functies::logTimestamp(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))),
                 QString("2025-12-31 23:59:59"));
    }

    void addLogWritesOneRow() {
        // Stamps have whole seconds and lose the milliseconds, so a row written just after
        // "before" could read earlier than it; going back one second covers that, while "after"
        // needs no margin because truncation only goes down.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        Functies::ADDlog("ERROR", "DEVR01", "Bestand 3: **NO INVOICENR");
        // An empty mask and an apostrophe in the text must both be stored as given.
        Functies::ADDlog("FINISH", "", "it's done");
        const QDateTime after = QDateTime::currentDateTime();

        db::Connection c = open();
        // The query has no ORDER BY; the test expects the two rows in the order they were written.
        db::Statement st = c.prepare("SELECT DATTIJD, Soort, Masker, Info FROM Logboek");
        QVERIFY(st.next());
        const QString stamp = st.text("DATTIJD");
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")
                     .match(stamp)
                     .hasMatch(),
                 qPrintable(stamp));
        const QDateTime written = QDateTime::fromString(stamp, "yyyy-MM-dd HH:mm:ss");
        QVERIFY(written >= before && written <= after);
        QCOMPARE(st.text("Soort"), QString("ERROR"));
        QCOMPARE(st.text("Masker"), QString("DEVR01"));
        QCOMPARE(st.text("Info"), QString("Bestand 3: **NO INVOICENR"));
        QVERIFY(st.next());
        QCOMPARE(st.text("Info"), QString("it's done"));
        // Exactly two rows: each ADDlog call adds one.
        QVERIFY(!st.next());
    }

    void logRowsFromTwoThreads() {
        // A folder run logs from its worker while the main thread logs too: the busy time-out
        // keeps every row.
        constexpr int perThread = 8;
        // perThread is constexpr, so the lambda can use it without capturing anything; each thread
        // gets its own mask name for the count below.
        auto writer = [](const char* who) {
            for (int i = 0; i < perThread; ++i)
                Functies::ADDlog("ERROR", who, QString::number(i));
        };
        std::thread worker(writer, "worker");
        // The main thread writes while the worker runs, so both write at the same time; join comes
        // before counting so that all 16 rows are in.
        writer("main");
        worker.join();
        QCOMPARE(count("SELECT COUNT(*) FROM Logboek"), qint64(2 * perThread));
        QCOMPARE(count("SELECT COUNT(*) FROM Logboek WHERE Masker = ?", {"worker"}),
                 qint64(perThread));
    }

    void runConnectionIsOpenedOnce() {
        // opens() counts how often the run's connection was opened; none is opened until the first
        // store call.
        settingsdb::RunConnection run;
        QCOMPARE(run.opens(), 0);
        Functies::SetALGEMEEN("TAAL", "DK");
        for (int i = 0; i < 5; ++i)
            Functies::ADDlog("ERROR", "RUN", QString::number(i));
        QCOMPARE(Functies::sGetALGEMEEN("TAAL"), QString("DK"));
        // One set, five logs and one read on this thread share a single opened connection.
        QCOMPARE(run.opens(), 1);
        // Every row is in the file at once, for any other reader.
        QCOMPARE(count("SELECT COUNT(*) FROM Logboek WHERE Masker = ?", {"RUN"}), qint64(5));

        // The other thread of a folder run opens its own connections, as without a run.
        std::thread worker([] { Functies::ADDlog("ERROR", "worker", "x"); });
        worker.join();
        QCOMPARE(count("SELECT COUNT(*) FROM Logboek WHERE Masker = ?", {"worker"}), qint64(1));
        // Still 1: the worker thread's write does not go through, or open, the run's connection.
        QCOMPARE(run.opens(), 1);
    }

    void runConnectionRollsBackWhatAnOperationLeftOpen() {
        settingsdb::RunConnection run;
        {
            // With a run alive, this connection is taken from openSettingsDatabase.
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.begin());
            QVERIFY(c.exec("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)", {"HALF", "x"}));
            // Goes without a commit, as an operation that failed half-way would.
        }
        Functies::ADDlog("ERROR", "RUN", "after");
        // The next store call leaves the unfinished insert out of the file, while its own log row
        // is written.
        QCOMPARE(count("SELECT COUNT(*) FROM Algemeen WHERE Tag = ?", {"HALF"}), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) FROM Logboek WHERE Masker = ?", {"RUN"}), qint64(1));
    }

    void runConnectionFollowsTheFile_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("file deleted") << "delete";
        QTest::newRow("file replaced") << "replace";
        QTest::newRow("other file named") << "rename";
    }
    void runConnectionFollowsTheFile() {
        // Rows must not go into a file that is no longer the settings database.
        QFETCH(QString, change);
        // Works on a copy so the real file stays as a fixed reference for the counts at the end.
        const QString real = Declaraties::DBfolderALG;
        const QString copy = m_dir.filePath("Brunvelt/copy.sqlite");
        // Removes a copy an earlier row of this test may have left behind.
        QFile::remove(copy);
        QVERIFY(QFile::copy(real, copy));
        Declaraties::DBfolderALG = copy;
        {
            settingsdb::RunConnection run;
            Functies::ADDlog("ERROR", "RUN", "before");
            // The "before" row opened the run's connection on the copy.
            QCOMPARE(run.opens(), 1);
            // "delete" removes the file, "replace" puts a different file at the same path, and
            // "rename" points the global back at the real file while the copy stays.
            if (change == "delete") {
                QVERIFY(QFile::remove(copy));
            } else if (change == "replace") {
                QVERIFY(QFile::remove(copy));
                QVERIFY(QFile::copy(real, copy));
            } else {
                Declaraties::DBfolderALG = real;
            }
            Functies::ADDlog("ERROR", "RUN", "after");
        }
        // The global goes back to each file in turn so the count helper reads that file.
        Declaraties::DBfolderALG = real;
        const qint64 inReal = count("SELECT COUNT(*) FROM Logboek WHERE Info = ?", {"after"});
        Declaraties::DBfolderALG = copy;
        // The copy is counted only when it exists, so the helper is never pointed at a file that
        // is gone.
        const qint64 inCopy = QFile::exists(copy)
                                  ? count("SELECT COUNT(*) FROM Logboek WHERE Info = ?", {"after"})
                                  : 0;
        Declaraties::DBfolderALG = real;
        // The "after" row must land only in the file the global names at the moment of writing:
        // the real file after "rename", the new copy after "replace", and nowhere after "delete".
        QCOMPARE(inReal, qint64(change == "rename" ? 1 : 0));
        QCOMPARE(inCopy, qint64(change == "replace" ? 1 : 0));
        QFile::remove(copy);
    }

    void idBase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        // Blanks, "&", "." and "'" are dropped, the rest is upper-cased and cut to four
        // characters: "De Vries & Zn." gives "DEVR".
        QTest::newRow("blanks and signs") << "De Vries & Zn."
                                          << "DEVR";
        // Fewer than four characters are padded with '0': "A.B" gives "AB00", and an empty name
        // gives "0000".
        QTest::newRow("short") << "A.B"
                               << "AB00";
        QTest::newRow("empty") << ""
                               << "0000";
        QTest::newRow("one letter") << "x"
                                    << "X000";
        QTest::newRow("apostrophe") << "O'Neil Bros"
                                    << "ONEI";
        QTest::newRow("only removed characters") << " &.'"
                                                 << "0000";
        QTest::newRow("digits kept") << "3M Nederland"
                                     << "3MNE";
        // Upper-casing "ß" the usual way would give "SS" and change the length; here it stays one
        // character.
        QTest::newRow("sharp s stays one character") << "straße"
                                                     << "STRA";
        QTest::newRow("sharp s first") << "ßabc"
                                       << "ßABC";
        QTest::newRow("accents") << "école"
                                 << "ÉCOL";
        // Only the four dropped signs go; others such as "-" and "/" count as characters of the
        // base.
        QTest::newRow("other signs kept") << "A-B/C"
                                          << "A-B/";
    }
    void idBase() {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QCOMPARE(Functies::maskIdBase(name), base);
    }

    void uniqueId_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        // An ID is the four-character base plus the lowest free counter, two digits from 01.
        QTest::newRow("empty table") << "De Vries & Zn." << QStringList{} << "DEVR01";
        QTest::newRow("empty name") << "" << QStringList{} << "000001";
        QTest::newRow("short name") << "A.B" << QStringList{} << "AB0001";
        QTest::newRow("x free") << "x" << QStringList{"X00002"} << "X00001";
        QTest::newRow("x taken") << "x" << QStringList{"X00001"} << "X00002";
        QTest::newRow("next after two") << "devries" << QStringList{"DEVR01", "DEVR02"} << "DEVR03";
        // A freed lower number is used again: with DEVR02 and DEVR03 taken, DEVR01 is returned.
        QTest::newRow("freed first is found again")
            << "Devries" << QStringList{"DEVR02", "DEVR03"} << "DEVR01";
        // IDs compare case-sensitively, so "devr01" does not block "DEVR01".
        QTest::newRow("other case is another ID") << "devr" << QStringList{"devr01"} << "DEVR01";
        QStringList ninetyNine;
        for (int i = 1; i <= 99; ++i)
            ninetyNine << QString("ABCD%1").arg(i, 2, 10, QChar('0'));
        // Past 99 the counter takes three digits: with ABCD01 to ABCD99 taken, ABCD100 is next.
        QTest::newRow("counter past 99") << "abcd" << ninetyNine << "ABCD100";
        // Appending changes ninetyNine only after the previous row has already been given its
        // copy, which keeps 99 entries.
        QTest::newRow("100 taken too") << "abcd" << (ninetyNine << "ABCD100") << "ABCD101";
    }
    void uniqueId() {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        {
            db::Connection c = open();
            // The taken IDs, up to 100 of them, go in one transaction, committed before the store
            // reads them.
            QVERIFY(c.begin());
            for (const QString& id : taken)
                QVERIFY(c.exec("INSERT INTO Maskers (ID, Naam) VALUES (?, ?)", {id, name}));
            QVERIFY(c.commit());
        }
        QCOMPARE(Functies::sUniekID(name, "Maskers", "ID"), expected);
    }

    void uniqueIdRefusesOddNames_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        // A table or field name that is not a plain existing name, including one with extra
        // statements or quotes, gives "NIL".
        QTest::newRow("statement in table") << "Maskers; DROP TABLE Maskers"
                                            << "ID";
        QTest::newRow("quote in field") << "Maskers"
                                        << "ID\"";
        QTest::newRow("empty field") << "Maskers"
                                     << "";
        QTest::newRow("missing table") << "Geen"
                                       << "ID";
        QTest::newRow("missing column") << "Maskers"
                                        << "Geen";
    }
    void uniqueIdRefusesOddNames() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QCOMPARE(Functies::sUniekID("abc", table, field), QString("NIL"));
        // A count of 0 rather than -1 shows that Maskers still exists and that no row was added.
        QCOMPARE(count("SELECT COUNT(*) FROM Maskers"), qint64(0));
    }

    void unopenableDatabaseGivesEmptyAnswers_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        // Each row leaves the database unopenable: a different key, no key, a file that is not
        // there, or no path at all.
        QTest::newRow("another key") << "main.sqlite"
                                     << "Other5Key6Abc7Def8";
        QTest::newRow("no key") << "main.sqlite"
                                << "";
        QTest::newRow("missing file") << "nothing.sqlite"
                                      << "Tst4Key5Abc6Def7Gh";
        QTest::newRow("no file") << ""
                                 << "Tst4Key5Abc6Def7Gh";
    }
    void unopenableDatabaseGivesEmptyAnswers() {
        QFETCH(QString, file);
        QFETCH(QString, key);
        // Written first with the proper settings, so the check after restoring shows that nothing
        // in between changed it.
        Functies::SetALGEMEEN("TAAL", "EN");
        const QString real = Declaraties::DBfolderALG;

        Declaraties::DBfolderALG = file.isEmpty() ? QString() : m_dir.filePath("Brunvelt/" + file);
        Declaraties::sALGkey = key;
        // An unopenable database reads as empty, gives "NIL" for IDs, and takes writes and log
        // rows without storing them.
        QCOMPARE(Functies::sGetALGEMEEN("TAAL"), QString());
        QCOMPARE(Functies::sUniekID("abc", "Maskers", "ID"), QString("NIL"));
        Functies::SetALGEMEEN("TAAL", "DK");
        Functies::ADDlog("ERROR", "X", "lost");
        if (file == "nothing.sqlite")
            QVERIFY(!QFile::exists(Declaraties::DBfolderALG));

        Declaraties::DBfolderALG = real;
        Declaraties::sALGkey = m_key;
        QCOMPARE(Functies::sGetALGEMEEN("TAAL"), QString("EN"));
        // The "DK" write and the "lost" log row reached no file, and TAAL still reads "EN".
        QCOMPARE(count("SELECT COUNT(*) FROM Logboek"), qint64(0));
    }

    void plainFileIsNeverUsed() {
        // A settings file without encryption is not opened without a key.
        const QString plain = m_dir.filePath("plain.sqlite");
        {
            // An empty key with Create makes a plain, unencrypted file in the temporary root,
            // outside the data folder.
            db::Connection c = db::Connection::open(plain, QString(), db::OpenMode::Create);
            QVERIFY(c.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
            QVERIFY(c.exec("INSERT INTO Algemeen VALUES (?, ?)", {"TAAL", "EN"}));
        }
        Declaraties::DBfolderALG = plain;
        Declaraties::sALGkey.clear();
        QCOMPARE(Functies::sGetALGEMEEN("TAAL"), QString());
    }
};

BRUNVELT_TEST_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
