/*
 * Tests the mail-settings code: parseWhole's text-to-integer conversion with clamping, the fixed
 * order of the rows that rows() builds, save()'s replacement of the MAIL keys in table Algemeen
 * with its Stored, Failed and DatabaseUnavailable outcomes, and publish/snapshot sharing of the
 * current set across threads. The database is created once, and init() resets Algemeen to the
 * single TAAL row before every test, so row counts and before/after lists start from a known
 * table. algemeen() reads rows in rowid order, so a comparison of two reads also catches rows that
 * were deleted and inserted again.
 */
#include "app/dbfixture.h"
#include "core/settingsstore.h"
#include "mail/mailsettings.h"
#include "testsupport.h"

#include <atomic>
#include <limits>
#include <thread>

using SaveStatus = settingrows::Status;
using mailsettings::Values;

namespace {

// Every row of table Algemeen as "Tag=Info", in table order.
QStringList algemeen() {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement st = c.prepare("SELECT Tag, Info FROM Algemeen ORDER BY rowid");
    QStringList out;
    while (st.next())
        out << st.text(0) + "=" + st.text(1);
    return out;
}

Values sample() {
    Values v;
    v.smtp = "smtp.example.org:465";
    v.gebruiker = "jan";
    // Quotes, a semicolon and SQL comment text; saveReplacesEveryKey reads this back unchanged, so
    // the test fails if a value is pasted into the statement text.
    v.ww = "pa'ss\"; DROP TABLE Algemeen; --";
    v.inkoop = "inkoop@example.org";
    v.verkoop = "verkoop@example.org";
    v.poort = 587;
    v.sleep = 2000;
    v.mode = 0;
    return v;
}

} // namespace

class TestMailsettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(dbfixture::createDatabase()); }
    void init() {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("DELETE FROM Algemeen"));
        QVERIFY(c.exec("INSERT INTO Algemeen (Tag, Info) VALUES ('TAAL', 'NL')"));
    }

    void parseWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        // Expected results for digit strings beyond the qint64 range: parseWhole clamps to these
        // bounds instead of wrapping or returning 0.
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();

        QTest::newRow("587") << "587" << qint64(587);
        QTest::newRow("fraction dropped") << "25.9" << qint64(25);
        QTest::newRow("negative") << "-5" << qint64(-5);
        // A fraction is cut toward zero: "-5.9" gives -5 and "-0.5" gives 0, not -1.
        QTest::newRow("negative fraction toward zero") << "-5.9" << qint64(-5);
        QTest::newRow("minus zero point five") << "-0.5" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        // Reading stops at the first character that is not part of the number, so "1,000" and
        // "1e3" both give 1.
        QTest::newRow("stops at a blank") << "2000 ms" << qint64(2000);
        QTest::newRow("leading blanks") << "  42" << qint64(42);
        QTest::newRow("plus sign") << "+7" << qint64(7);
        QTest::newRow("sign alone") << "-" << qint64(0);
        QTest::newRow("point first") << ".5" << qint64(0);
        QTest::newRow("no digit grouping") << "1,000" << qint64(1);
        QTest::newRow("no exponent") << "1e3" << qint64(1);
        // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold; a conversion
        // through double would give ...992.
        QTest::newRow("exact beyond a double's precision")
            << "9007199254740993" << qint64(9007199254740993LL);
        QTest::newRow("largest") << "9223372036854775807" << max;
        QTest::newRow("clamped high") << "9223372036854775808" << max;
        QTest::newRow("clamped far") << "99999999999999999999999999" << max;
        QTest::newRow("smallest") << "-9223372036854775808" << min;
        QTest::newRow("clamped low") << "-9223372036854775809" << min;
        // Only ASCII digits count; full-width digits parse to 0.
        QTest::newRow("full-width digits are no digits") << QString::fromUtf8("１２") << qint64(0);
    }
    void parseWhole() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(mailsettings::parseWhole(text), value);
    }

    void rowsInTheirOrder() {
        Values v = sample();
        // A negative port shows that numbers are written as plain decimal text, "-5".
        v.poort = -5;
        QStringList got;
        for (const settingrows::Row& r : mailsettings::rows(v))
            got << r.tag + "=" + r.info;
        QCOMPARE(got, (QStringList{"MAILsmtp=smtp.example.org:465", "MAILgebruiker=jan",
                                   "MAILww=" + v.ww, "MAILinkoop=inkoop@example.org",
                                   "MAILverkoop=verkoop@example.org", "MAILpoort=-5",
                                   "MAILsleep=2000", "MAILmode=0"}));
    }

    // Exactly one row per key, whatever was there; other tags untouched; a quote stored as typed.
    void saveReplacesEveryKey() {
        {
            db::Connection c = settingsdb::openSettingsDatabase();
            // Seeds two MAILsmtp rows, a stale MAILmode and an unrelated PDFaan row, so the save
            // must delete duplicates and leave other tags alone.
            QVERIFY(c.exec("INSERT INTO Algemeen (Tag, Info) VALUES ('MAILsmtp', 'a'), "
                           "('MAILsmtp', 'b'), ('MAILmode', '2'), ('PDFaan', 'true')"));
        }
        QCOMPARE(mailsettings::save(sample()).status, SaveStatus::Stored);
        const QStringList rows = algemeen();
        // 10 rows: TAAL, PDFaan and one row for each of the eight keys; 'a', 'b' and MAILmode=2
        // are gone.
        QCOMPARE(rows.size(), 10);
        QVERIFY(rows.contains("TAAL=NL"));
        QVERIFY(rows.contains("PDFaan=true"));
        for (const settingrows::Row& r : mailsettings::rows(sample()))
            QCOMPARE(rows.count(r.tag + "=" + r.info), 1);
        QCOMPARE(Functies::sGetALGEMEEN("MAILww"), sample().ww);
    }

    // A statement that fails rolls everything back: no row of any key is lost.
    void failedStatementRollsBack() {
        // A first save gives every key one row, so the failed save below has stored rows it could
        // lose.
        QCOMPARE(mailsettings::save(sample()).status, SaveStatus::Stored);
        const QStringList before = algemeen();
        // Aborts only the MAILsleep insert, which comes late in the key order, so rows handled
        // before it must be rolled back.
        dbfixture::Trigger refuse("BEFORE INSERT ON Algemeen WHEN NEW.Tag = 'MAILsleep' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY(refuse.ok());
        Values changed = sample();
        changed.smtp = "other.example.org";
        const settingrows::Result r = mailsettings::save(changed);
        QCOMPARE(r.status, SaveStatus::Failed);
        // The database's own error text is passed through in detail.
        QVERIFY(r.detail.contains("refused"));
        QCOMPARE(algemeen(), before);
    }

    void unreachableDatabaseChangesNothing() {
        const QStringList before = algemeen();
        {
            // Makes the database unreachable only for this scope; after it, algemeen() can read
            // the table again.
            dbfixture::UnreachableDatabase gone;
            QCOMPARE(mailsettings::save(sample()).status, SaveStatus::DatabaseUnavailable);
        }
        QCOMPARE(algemeen(), before);
    }

    void publishAndSnapshot() {
        // publish sets both the Declaraties globals and the set that snapshot() returns.
        mailsettings::publish(sample());
        QCOMPARE(Declaraties::MAILsmtp, sample().smtp);
        QCOMPARE(Declaraties::MAILsleep, qint64(2000));
        QCOMPARE(mailsettings::snapshot(), sample());
    }

    // A reader on another thread always sees one whole set, never half of a save.
    void snapshotIsNeverTorn() {
        Values a = sample();
        Values b = sample();
        b.smtp = "b.example.org";
        b.ww = "other";
        // b differs from a in three fields, so a read that mixes the two sets matches neither.
        b.sleep = 5;
        // Published before the reader starts, so its first snapshot already has a whole set to
        // return.
        mailsettings::publish(a);
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        std::thread reader([&] {
            while (!stop.load()) {
                const Values v = mailsettings::snapshot();
                if (!(v == a) && !(v == b))
                    ++torn;
            }
        });
        // 20000 publishes alternating b and a while the reader keeps taking snapshots.
        for (int i = 0; i < 20000; ++i)
            mailsettings::publish(i % 2 ? a : b);
        stop = true;
        reader.join();
        QCOMPARE(torn.load(), 0);
    }
};

BRUNVELT_TEST_MAIN(TestMailsettings)
#include "test_mailsettings.moc"
