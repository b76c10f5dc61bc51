/*
 * Exercises mask export and import against a test database that dbfixture builds once and empties
 * before each test. exportMask and composeExport turn a stored mask and its numbered command rows
 * into a CRLF-separated file; importMask and importMaskData parse such a file and store it as a
 * new mask. Each test compares the exact bytes written, the status and detail returned, and the
 * rows left in Maskers and Commando. Every case also checks that neither direction changes the
 * currently selected mask globals set up in init.
 */
#include "app/maskexchange.h"
#include "app/maskfile.h"
#include "app/maskstore.h"
#include "dbfixture.h"
#include "testsupport.h"

#include <QFile>
#include <latch>
#include <thread>
#include <vector>

using maskexchange::Status;
using namespace Declaraties;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty expected file.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fields come one per line: ID, name, then the stored fields, the sample in Base64, the count of
// command lines, and the commands in number order. There is no line end after the last command.
const QByteArray kAcmeFile = "ACME01\r\nAcme BV\r\nK-17\r\nboek@acme.example\r\nV\r\n"
                             "RmFjdHV1cgpOciAx\r\n3\r\nGET|INVNR|LEFT|5\r\nNEXT\r\nSET|X|'q'";

} // namespace

class TestMaskexchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(dbfixture::createDatabase()); }
    // Sets the selected-mask globals to known values that cleanup then checks. This turns any
    // write to them by export or import into a test failure.
    void init() {
        dbfixture::clearMasks();
        sCurMASK = "SELE01";
        sGetCom = QStringList{"selected line"};
    }
    void cleanup() {
        // Neither direction touches the selected mask.
        QCOMPARE(sCurMASK, QString("SELE01"));
        QCOMPARE(sGetCom, QStringList{"selected line"});
    }

    // The rows are stored out of order: the file lists them by number.
    void exportWritesTheExactFile() {
        // The sixth argument becomes the third line of the file, and the fourth and third become
        // its fourth and fifth lines. The argument order differs from the file order.
        dbfixture::addMask("ACME01", "Acme BV", "V", "boek@acme.example", "Factuur\nNr 1", "K-17");
        dbfixture::addCommand("ACME01", 2, "NEXT");
        dbfixture::addCommand("ACME01", 3, "SET|X|'q'");
        dbfixture::addCommand("ACME01", 1, "GET|INVNR|LEFT|5");

        QTemporaryDir dir;
        const QString file = dir.filePath("Masker.mask");
        const maskexchange::ExportData r = maskexchange::exportMask("ACME01", file);
        QCOMPARE(r.status, Status::Ok);
        QCOMPARE(readAll(file), kAcmeFile);
    }

    // A 5000-byte old file that is much longer than the new one must leave no tail behind. The
    // result has to be exactly the short file.
    void exportReplacesAnExistingFile() {
        dbfixture::addMask("ACME01", "Acme");
        QTemporaryDir dir;
        const QString file = dir.filePath("Masker.mask");
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
        old.close();
        QCOMPARE(maskexchange::exportMask("ACME01", file).status, Status::Ok);
        QCOMPARE(readAll(file), QByteArray("ACME01\r\nAcme\r\n\r\n\r\nI\r\n\r\n0"));
    }

    void exportRefusals() {
        QTemporaryDir dir;
        const QString file = dir.filePath("x.mask");
        QCOMPARE(maskexchange::exportMask("NONE01", file).status, Status::MaskNotFound);
        // An ID containing quote characters is looked up as a literal ID. It matches no row.
        QCOMPARE(maskexchange::exportMask("x' OR '1'='1", file).status, Status::MaskNotFound);
        QVERIFY(!QFile::exists(file));

        dbfixture::addMask("ACME01", "Acme");
        // A command holding a line end could not be written one per line, so the export refuses
        // it.
        dbfixture::addCommand("ACME01", 1, "GET\r\nNEXT");
        QCOMPARE(maskexchange::exportMask("ACME01", file).status, Status::NotExportable);
        QVERIFY(!QFile::exists(file));

        dbfixture::clearMasks();
        dbfixture::addMask("ACME01", "Acme");
        // Exporting into a folder that does not exist fails when the file is opened, and only
        // after the mask was read.
        QCOMPARE(maskexchange::exportMask("ACME01", dir.filePath("no/such/folder/x.mask")).status,
                 Status::FileError);
        {
            // The database is out of reach only while this object is in scope.
            dbfixture::UnreachableDatabase away;
            QCOMPARE(maskexchange::exportMask("ACME01", file).status, Status::DatabaseUnavailable);
        }
        QVERIFY(!QFile::exists(file));
    }

    // A table of masks that cannot be read is a failure that says why (as start-up gives it, the
    // settings still reading), not a mask that is not there; nothing is written.
    void exportOfAnUnreadableMaskIsNoMissingMask() {
        QTemporaryDir dir;
        const QString file = dir.filePath("x.mask");
        dbfixture::addMask("ACME01", "Acme");
        QVERIFY(settingsdb::openSettingsDatabase().exec("ALTER TABLE Maskers RENAME TO Oud"));
        const maskexchange::ExportData r = maskexchange::exportMask("ACME01", file);
        // The table is renamed back before the comparisons, because a failing QCOMPARE returns at
        // once and would leave Maskers missing for later tests.
        QVERIFY(settingsdb::openSettingsDatabase().exec("ALTER TABLE Oud RENAME TO Maskers"));
        QCOMPARE(r.status, Status::MasksUnreadable);
        QCOMPARE(r.detail, "the database " + Declaraties::DBfolderALG +
                               " is damaged: no such table: Maskers");
        QVERIFY(!QFile::exists(file));
    }

    // Export, then import into the database that still holds the mask: a second mask under the
    // next free ID with the same content; a second import gives a third.
    void roundTrip() {
        const QString sample = "Factuur 17\nO'Brien & Zn.\r\n\n€ 12,50";
        dbfixture::addMask("OBRI01", "O'Brien & Zn.", "I", "boek@obrien.example", sample, "K'1");
        dbfixture::addCommand("OBRI01", 1, "SEARCH|'Factuur'|1");
        dbfixture::addCommand("OBRI01", 2, "NEXT");

        // composeExport builds the file's bytes in memory, and importMaskData takes them without
        // going through a file.
        const maskexchange::ExportData exported = maskexchange::composeExport("OBRI01");
        QCOMPARE(exported.status, Status::Ok);
        const maskexchange::ImportResult first = maskexchange::importMaskData(exported.data);
        QCOMPARE(first.status, Status::Ok);
        // Importing into a database that still holds OBRI01 gives the next free number under the
        // same four letters. The second import gives OBRI03.
        QCOMPARE(first.newId, QString("OBRI02"));
        QCOMPARE(maskexchange::importMaskData(exported.data).newId, QString("OBRI03"));

        const std::optional<maskstore::MaskHeader> h = maskstore::readMask("OBRI02");
        QVERIFY(h);
        QCOMPARE(h->Naam, QString("O'Brien & Zn."));
        QCOMPARE(h->EMAILadmin, QString("boek@obrien.example"));
        QCOMPARE(h->INKVERK, QString("I"));
        QCOMPARE(dbfixture::commands("OBRI02"), QStringList({"1:SEARCH|'Factuur'|1", "2:NEXT"}));

        // The exported file of the copy differs from the original only in line 1.
        QByteArray expected = exported.data;
        // The first six bytes are the ID line.
        expected.replace(0, 6, "OBRI02");
        QCOMPARE(maskexchange::composeExport("OBRI02").data, expected);
        // The table holds three rows: the original and two copies.
        QCOMPARE(dbfixture::count("Maskers"), 3);
    }

    void importFromFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("acme.mask");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kAcmeFile);
        f.close();

        const maskexchange::ImportResult r = maskexchange::importMask(file);
        QCOMPARE(r.status, Status::Ok);
        QCOMPARE(r.newId, QString("ACME01"));
        QCOMPARE(dbfixture::commands("ACME01"),
                 QStringList({"1:GET|INVNR|LEFT|5", "2:NEXT", "3:SET|X|'q'"}));
        // A file that cannot be read gives FileError, not InvalidFile.
        QCOMPARE(maskexchange::importMask(dir.filePath("missing.mask")).status, Status::FileError);
    }

    void importWithoutCommandLines() {
        const QByteArray data = "ABCD01\r\nLeeg\r\n\r\n\r\nI\r\n\r\n0";
        const maskexchange::ImportResult r = maskexchange::importMaskData(data);
        QCOMPARE(r.status, Status::Ok);
        // The stored ID follows the name, not the ID in the file. The name "Leeg" gives LEEG01
        // although the file says ABCD01.
        QCOMPARE(r.newId, QString("LEEG01"));
        QCOMPARE(dbfixture::count("Maskers", "LEEG01"), 1);
        QCOMPARE(dbfixture::count("Commando"), 0);
    }

    // Command rows left under the free ID without a mask row do not join the imported mask.
    void importClearsStrayCommandRows() {
        // The stray rows at numbers 1 and 9 must be removed, not merged. Otherwise row 9 would
        // appear after the three imported commands.
        dbfixture::addCommand("ACME01", 1, "stray");
        dbfixture::addCommand("ACME01", 9, "stray too");
        QCOMPARE(maskexchange::importMaskData(kAcmeFile).newId, QString("ACME01"));
        QCOMPARE(dbfixture::commands("ACME01"),
                 QStringList({"1:GET|INVNR|LEFT|5", "2:NEXT", "3:SET|X|'q'"}));
    }

    void invalidFilesStoreNothing_data() {
        QTest::addColumn<QByteArray>("data");
        // Cutting at the last line end drops the third command line, so the count of 3 no longer
        // matches the lines.
        QTest::newRow("truncated command lines") << kAcmeFile.left(kAcmeFile.lastIndexOf("\r\n"));
        QTest::newRow("cut inside the header") << kAcmeFile.left(40);
        QTest::newRow("ID of seven characters")
            << QByteArray(kAcmeFile).replace("ACME01", "ACME100");
        QTest::newRow("LF line ends") << QByteArray(kAcmeFile).replace("\r\n", "\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("count in words")
            << QByteArray(kAcmeFile).replace("\r\n3\r\n", "\r\nfifty\r\n");
        // Each count case changes only the count line, so only the count's parsing is tested: a
        // word, a negative number, and a number too large for 64 bits.
        QTest::newRow("negative count") << QByteArray(kAcmeFile).replace("\r\n3\r\n", "\r\n-5\r\n");
        QTest::newRow("count beyond 64 bits")
            << QByteArray(kAcmeFile).replace("\r\n3\r\n", "\r\n99999999999999999999999\r\n");
        QTest::newRow("sample not Base64")
            << QByteArray(kAcmeFile).replace("RmFjdHV1cgpOciAx", "%%%");
    }
    // Every invalid file must fail before anything is stored and return no ID.
    void invalidFilesStoreNothing() {
        QFETCH(QByteArray, data);
        const maskexchange::ImportResult r = maskexchange::importMaskData(data);
        QCOMPARE(r.status, Status::InvalidFile);
        QVERIFY(r.newId.isEmpty());
        QCOMPARE(dbfixture::count("Maskers"), 0);
        QCOMPARE(dbfixture::count("Commando"), 0);
    }

    // A failure halfway through storing leaves no trace of the mask.
    void failedStoreStoresNothing() {
        // The trigger aborts only the insert of the second command. By then the mask row and the
        // first command have already been written, so the all-zero counts below show the whole
        // import was undone.
        dbfixture::Trigger refuse("BEFORE INSERT ON Commando WHEN NEW.Commando = 'NEXT' "
                                  "BEGIN SELECT RAISE(ABORT, 'no'); END");
        QVERIFY(refuse.ok());
        const maskexchange::ImportResult r = maskexchange::importMaskData(kAcmeFile);
        QCOMPARE(r.status, Status::DatabaseError);
        QCOMPARE(r.detail, QString("no")); // the masks read: the step's own failure is why
        QCOMPARE(dbfixture::count("Maskers"), 0);
        QCOMPARE(dbfixture::count("Commando"), 0);
    }

    // A table of masks that cannot be read while the settings can: the import says so with the
    // cause start-up gives, not the step that met it first, and stores nothing.
    void importIntoUnreadableMasks_data() {
        QTest::addColumn<QString>("replacement"); // the table in the place of Maskers
        QTest::addColumn<QString>("cause");
        QTest::newRow("table gone") << ""
                                    << "no such table: Maskers";
        QTest::newRow("table of other columns") << "CREATE TABLE Maskers (Code TEXT)"
                                                << "no such column: ID";
    }
    void importIntoUnreadableMasks() {
        QFETCH(QString, replacement);
        QFETCH(QString, cause);
        {
            // The connection is scoped so it closes before the import opens its own.
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.exec("ALTER TABLE Maskers RENAME TO MaskersWeg"));
            QVERIFY(replacement.isEmpty() || c.exec(replacement));
        }
        const maskexchange::ImportResult r = maskexchange::importMaskData(kAcmeFile);
        {
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(replacement.isEmpty() || c.exec("DROP TABLE Maskers"));
            QVERIFY(c.exec("ALTER TABLE MaskersWeg RENAME TO Maskers"));
        }
        QCOMPARE(r.status, Status::MasksUnreadable);
        // The cause is the database's own error for the replacement table: a missing table, or a
        // missing ID column.
        QCOMPARE(r.detail, "the database " + DBfolderALG + " is damaged: " + cause);
        QVERIFY(r.newId.isEmpty());
        QCOMPARE(dbfixture::count("Maskers"), 0);
        QCOMPARE(dbfixture::count("Commando"), 0);
    }

    // Imports at the same moment, each on a connection of its own as separate windows or
    // processes would have: every one gets an ID of its own and every mask stays.
    void parallelImportsKeepEveryMask() {
        constexpr int kImports = 20;
        QList<maskexchange::ImportResult> results(kImports);
        // The latch makes all 20 threads start importing at the same moment instead of one after
        // another.
        std::latch start(kImports);
        std::vector<std::thread> threads;
        for (int i = 0; i < kImports; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                // Each thread writes only its own slot, so the result list needs no lock.
                results[i] = maskexchange::importMaskData(kAcmeFile);
            });
        }
        for (std::thread& t : threads)
            t.join();
        QStringList ids;
        for (const maskexchange::ImportResult& r : results) {
            QVERIFY2(r.status == Status::Ok, qPrintable(r.detail));
            ids << r.newId;
        }
        ids.sort();
        QStringList expected;
        for (int n = 1; n <= kImports; ++n)
            expected << QString("ACME%1").arg(n, 2, 10, QChar('0'));
        QCOMPARE(ids, expected);
        QCOMPARE(dbfixture::count("Maskers"), qint64(kImports));
        for (const QString& id : expected)
            QCOMPARE(dbfixture::commands(id),
                     QStringList({"1:GET|INVNR|LEFT|5", "2:NEXT", "3:SET|X|'q'"}));
    }

    void importWithoutDatabase() {
        // The import must fail as DatabaseUnavailable while the database is unreachable.
        dbfixture::UnreachableDatabase away;
        QCOMPARE(maskexchange::importMaskData(kAcmeFile).status, Status::DatabaseUnavailable);
    }
};

BRUNVELT_TEST_MAIN(TestMaskexchange)
#include "test_maskexchange.moc"
