/*
 * Tests the list filter against the settings database: per-column filter texts are turned into a
 * WHERE clause with bound values, and rows are then loaded and deleted with that clause. Failed
 * reads and deletes must give no rows and a reason in the engine's words. Rows are sorted by
 * column, and header presses cycle sort directions. FilterListModel must keep its editable filter
 * row above the data rows. init refills Logboek with the same six rows before every test function
 * and data row, so each test may delete freely, and the expected DATTIJD lists depend on that
 * insertion order.
 */
#include "app/dbfixture.h"
#include "dialogs/filterlistmodel.h"
#include "dialogs/listfilter.h"
#include "testsupport.h"

#include <optional>
#include <utility>

using listfilter::Clause;
using Direction = listfilter::HeaderSort::Direction;

namespace {

// Inserts one Logboek row with bound parameters on a fresh connection; a QVERIFY failing here
// returns from this helper only, so the calling init goes on, though the failure is still
// recorded.
void addLog(const QString& tijd, const QString& soort, const QString& masker, const QString& info) {
    db::Connection c = settingsdb::openSettingsDatabase();
    QVERIFY(c.isOpen());
    QVERIFY(c.exec("INSERT INTO Logboek (DATTIJD, Soort, Masker, Info) VALUES (?, ?, ?, ?)",
                   {tijd, soort, masker, info}));
}

// QStringList::value answers an empty string for a row shorter than k+1 cells, so short rows give
// "" instead of failing.
QStringList column(const listfilter::Rows& rows, int k) {
    QStringList out;
    for (const QStringList& r : rows)
        out << r.value(k);
    return out;
}

} // namespace

class TestListfilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(dbfixture::createDatabase()); }

    // The six rows are chosen for the filter cases below: "ERROR" and lower-case "error", a quote
    // and ampersand, a percent sign with two blanks, and an underscore, each identified by its
    // distinct DATTIJD.
    void init() {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("DELETE FROM Logboek"));
        addLog("2026-01-02 10:00:00", "ERROR", "ACME01", "Geen factuurnummer in a.pdf");
        addLog("2026-01-02 10:00:05", "FINISH", "ACME01", "Acme BV");
        addLog("2026-01-03 09:00:00", "error", "HOUT01", "PDF kan niet gelezen worden");
        addLog("2026-01-03 09:00:01", "FINISH", "HOUT01", "O'Brien & Zn");
        addLog("2026-01-04 12:00:00", "ERROR", "HOUT01", "100% fout  twee blanks");
        addLog("2026-01-04 12:00:01", "ERRORX", "X_Y01", "a_b");
    }

    // Each row gives the texts typed per column, the expected SQL fragment and its bound values;
    // for {"", "ERROR", "", "PDF"}, empty cells are skipped, and the rest are ANDed in column
    // order, each wrapped as %text%.
    void clause_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("all empty") << QStringList{"", "", "", ""} << "" << QStringList{};
        QTest::newRow("no texts at all") << QStringList{} << "" << QStringList{};
        QTest::newRow("only the last column")
            << QStringList{"", "", "", "PDF"} << " WHERE Info LIKE ?" << QStringList{"%PDF%"};
        QTest::newRow("two, in column order")
            << QStringList{"", "ERROR", "", "PDF"} << " WHERE Soort LIKE ? AND Info LIKE ?"
            << QStringList{"%ERROR%", "%PDF%"};
        QTest::newRow("all four")
            << QStringList{"2026", "E", "H", "x"}
            << " WHERE DATTIJD LIKE ? AND Soort LIKE ? AND Masker LIKE ? AND Info LIKE ?"
            << QStringList{"%2026%", "%E%", "%H%", "%x%"};
        QTest::newRow("blanks only count as filled")
            << QStringList{"", "", "", "  "} << " WHERE Info LIKE ?" << QStringList{"%  %"};
        QTest::newRow("quote and SQL stay inside the value")
            << QStringList{"", "' OR 1=1 --", "", ""} << " WHERE Soort LIKE ?"
            << QStringList{"%' OR 1=1 --%"};
        QTest::newRow("text kept as typed, wildcards included")
            << QStringList{" a%_ ", "", "", ""} << " WHERE DATTIJD LIKE ?"
            << QStringList{"% a%_ %"};
    }
    // isEmpty must hold exactly when no SQL fragment is produced, including for a texts list
    // shorter than the columns.
    void clause() {
        QFETCH(QStringList, texts);
        QFETCH(QString, sql);
        QFETCH(QStringList, values);
        const Clause c = listfilter::buildClause(listfilter::logTable(), texts);
        QCOMPARE(c.sql, sql);
        QCOMPARE(c.values, values);
        QCOMPARE(c.isEmpty(), sql.isEmpty());
    }

    // The third text lands on Naam and the empty second one is skipped, so the mask table maps its
    // texts to its own column names, not to the log's.
    void maskClauseUsesItsOwnFields() {
        const Clause c = listfilter::buildClause(listfilter::maskTable(), {"AC", "", "bv"});
        QCOMPARE(c.sql, QString(" WHERE ID LIKE ? AND Naam LIKE ?"));
        QCOMPARE(c.values, (QStringList{"%AC%", "%bv%"}));
    }

    // What the clause selects on the real database, and what the delete removes: the same rows.
    void selectAndDelete_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("times"); // DATTIJD of the rows selected, in table order

        QTest::newRow("no filter")
            << QStringList{}
            << QStringList{"2026-01-02 10:00:00", "2026-01-02 10:00:05", "2026-01-03 09:00:00",
                           "2026-01-03 09:00:01", "2026-01-04 12:00:00", "2026-01-04 12:00:01"};
        // Four rows are expected, "ERROR", "error" and "ERRORX" alike, since %ERROR% under LIKE
        // ignores ASCII case and matches longer values.
        QTest::newRow("case as LIKE: ERROR finds error")
            << QStringList{"", "ERROR"}
            << QStringList{"2026-01-02 10:00:00", "2026-01-03 09:00:00", "2026-01-04 12:00:00",
                           "2026-01-04 12:00:01"};
        QTest::newRow("two conditions")
            << QStringList{"", "error", "HOUT"}
            << QStringList{"2026-01-03 09:00:00", "2026-01-04 12:00:00"};
        // The % typed inside the text stays a wildcard, so "PDF kan niet gelezen worden" matches
        // across the words between.
        QTest::newRow("percent is a wildcard")
            << QStringList{"", "", "", "PDF%gelezen"} << QStringList{"2026-01-03 09:00:00"};
        QTest::newRow("underscore is any one character")
            << QStringList{"", "", "", "a_b"} << QStringList{"2026-01-04 12:00:01"};
        QTest::newRow("a quote filters literally")
            << QStringList{"", "", "", "O'Brien"} << QStringList{"2026-01-03 09:00:01"};
        // No rows are expected: the text is bound as a value and compared, not run as SQL.
        QTest::newRow("SQL in a cell only filters")
            << QStringList{"", "' OR '1'='1"} << QStringList{};
        // Only "100% fout  twee blanks" holds two blanks in a row, so blanks alone count as a real
        // filter.
        QTest::newRow("two blanks")
            << QStringList{"", "", "", "  "} << QStringList{"2026-01-04 12:00:00"};
    }
    // Selects with the clause, then deletes with the same clause on another connection; the
    // remaining count must be six minus the selected count, no selected time may remain, and a
    // second select with the clause must find nothing. With "no filter", all six rows go, and init
    // restores them.
    void selectAndDelete() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, times);
        const Clause c = listfilter::buildClause(listfilter::logTable(), texts);
        const std::optional<listfilter::Rows> rows =
            listfilter::loadRows(listfilter::logTable(), c);
        QVERIFY(rows.has_value());
        QCOMPARE(column(*rows, 0), times);

        db::Connection conn = settingsdb::openSettingsDatabase();
        QVERIFY(listfilter::deleteRows(conn, listfilter::logTable(), c));
        const auto left = listfilter::loadRows(listfilter::logTable(), Clause());
        QVERIFY(left.has_value());
        QCOMPARE(left->size(), 6 - times.size());
        for (const QString& t : times)
            QVERIFY(!column(*left, 0).contains(t));
        QVERIFY(listfilter::loadRows(listfilter::logTable(), c)->isEmpty());
    }

    // A deletion refused part of the way deletes nothing, also the rows before the refusal, and
    // says why in the engine's words; a lock another connection holds is named as a lock.
    void failedDeleteRemovesNothing() {
        {
            // FAIL keeps what the statement deleted before the refused row: only the deletion's
            // own transaction takes that back.
            dbfixture::Trigger refuse("BEFORE DELETE ON Logboek WHEN OLD.Soort = 'FINISH' "
                                      "BEGIN SELECT RAISE(FAIL, 'no'); END");
            // The empty Clause deletes every row; the ERROR row at 10:00:00 comes before the first
            // FINISH row, so six rows remaining shows that this earlier deletion was taken back
            // too.
            QVERIFY(refuse.ok());
            db::Connection conn = settingsdb::openSettingsDatabase();
            QString why;
            QVERIFY(!listfilter::deleteRows(conn, listfilter::logTable(), Clause(), &why));
            QCOMPARE(why, "the database " + Declaraties::DBfolderALG + " cannot be changed: no");
            QCOMPARE(dbfixture::count("Logboek"), 6);
        }
        db::Connection other = settingsdb::openSettingsDatabase();
        // BEGIN IMMEDIATE makes this connection hold SQLite's write lock until the rollback below,
        // so the other connection's delete is refused with the lock message.
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        db::Connection conn = settingsdb::openSettingsDatabase();
        QString why;
        QVERIFY(!listfilter::deleteRows(conn, listfilter::logTable(), Clause(), &why));
        QCOMPARE(why, "the database " + Declaraties::DBfolderALG + " is locked by another process");
        QVERIFY(other.rollback());
        QCOMPARE(dbfixture::count("Logboek"), 6);
    }

    // A read that fails gives no rows and says why; a table without rows is a list, not a failure.
    void failedReadIsNoEmptyList_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("why"); // its start; "" for rows read
        // The table alone could not be read, the settings could: not the whole database.
        QTest::addColumn<bool>("tableOnly");
        QTest::newRow("no rows") << "no rows" << QString() << false;
        QTest::newRow("unreachable")
            << "unreachable"
            << "the database " + Declaraties::DBfolderALG + ".missing cannot be read: " << false;
        QTest::newRow("wrong key")
            << "wrong key"
            << "the database key does not open " + Declaraties::DBfolderALG << false;
        QTest::newRow("table gone")
            << "table gone"
            << "the database " + Declaraties::DBfolderALG + " is damaged: no such table: Logboek"
            << true;
        QTest::newRow("table and settings gone")
            << "table and settings gone"
            << "the database " + Declaraties::DBfolderALG + " is damaged: no such table: Logboek"
            << false;
    }
    // alone starts opposite to the expected value and said starts non-empty, so the checks pass
    // only if loadRows writes both, including on a successful read.
    void failedReadIsNoEmptyList() {
        QFETCH(QString, situation);
        QFETCH(QString, why);
        QFETCH(bool, tableOnly);
        QString said = "not asked";
        bool alone = !tableOnly;
        std::optional<listfilter::Rows> rows;
        if (situation == "unreachable") {
            dbfixture::UnreachableDatabase gone;
            rows = listfilter::loadRows(listfilter::logTable(), Clause(), &said, &alone);
        } else if (situation == "wrong key") {
            // std::exchange installs a wrong key and keeps the real one, which is put back right
            // after the read so later tests can open the database.
            const QString key = std::exchange(Declaraties::sALGkey, "NotTheRightKey0000");
            rows = listfilter::loadRows(listfilter::logTable(), Clause(), &said, &alone);
            Declaraties::sALGkey = key;
        } else {
            // In a transaction rolled back afterwards: the log stays for the other tests.
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.begin());
            if (situation == "no rows")
                QVERIFY(c.exec("DELETE FROM Logboek"));
            else
                QVERIFY(c.exec("ALTER TABLE Logboek RENAME TO LogboekOud"));
            if (situation == "table and settings gone")
                QVERIFY(c.exec("ALTER TABLE Algemeen RENAME TO AlgemeenOud"));
            rows = listfilter::loadRows(c, listfilter::logTable(), Clause(), &said, &alone);
            QVERIFY(c.rollback());
        }
        // why holds only the start of the message, as the engine's own text may follow, e.g. after
        // "cannot be read: ".
        QCOMPARE(rows.has_value(), why.isEmpty());
        if (rows)
            QCOMPARE(rows->size(), 0);
        QVERIFY2(why.isEmpty() ? said.isEmpty() : said.startsWith(why), qPrintable(said));
        QCOMPARE(alone, tableOnly);
    }

    // Trace for ascending by name: Anna(b), Bert(d), anna(a1, a2), bert(c). Both directions keep
    // a1 before a2, so equal keys keep their input order; column 5 is absent in every row, so all
    // keys are empty and the input order stays.
    void sort_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("order"); // column 0 after the sort

        QTest::newRow("descending by name") << 1 << true << QStringList{"c", "a1", "a2", "d", "b"};
        QTest::newRow("ascending by name") << 1 << false << QStringList{"b", "d", "a1", "a2", "c"};
        QTest::newRow("stable on equal keys")
            << 2 << false << QStringList{"a1", "b", "c", "d", "a2"};
        QTest::newRow("missing column sorts as empty")
            << 5 << false << QStringList{"a1", "a2", "b", "c", "d"};
    }
    void sort() {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, order);
        // Upper case before lower case, as the list's text order puts them.
        listfilter::Rows rows{{"a1", "anna", "x"},
                              {"a2", "anna", "y"},
                              {"b", "Anna", "x"},
                              {"c", "bert", "x"},
                              {"d", "Bert", "x"}};
        listfilter::sortRows(rows, column, descending);
        QCOMPARE(::column(rows, 0), order);
    }

    // On a fresh column, the first press gives Descending and later presses alternate; columns
    // outside 0..2, such as 3 and -1, answer None.
    void headerDirections() {
        listfilter::HeaderSort s(3);
        QCOMPARE(s.direction(0), Direction::None);
        QCOMPARE(s.press(0), Direction::Descending);
        QCOMPARE(s.press(0), Direction::Ascending);
        QCOMPARE(s.press(0), Direction::Descending);
        QCOMPARE(s.press(2), Direction::Descending); // another column starts descending too
        QCOMPARE(s.sortedColumn(), 2);
        QCOMPARE(s.direction(0), Direction::Descending); // each column keeps its own
        QCOMPARE(s.press(3), Direction::None);
        QCOMPARE(s.press(-1), Direction::None);
    }

    // The model keeps the filter row on top through loads and sorts, and persistent indexes
    // (a selection) follow their rows.
    void modelKeepsFilterRowOnTop() {
        // Row 0 is the filter row, so three data rows give rowCount 4, and "a" sits at row 2;
        // after a descending sort by column 0 the data reads c, b, a, and the persistent index
        // follows "a" to row 3.
        FilterListModel m(3);
        m.setFilterText(2, "zz");
        m.setDataRows({{"b", "1", "x"}, {"a", "2", "y"}, {"c", "3", "z"}});
        QCOMPARE(m.rowCount(), 4);
        QPersistentModelIndex selected = m.index(2, 0); // "a"
        m.sortDataRows(0, true);
        QCOMPARE(m.cellText(0, 2), QString("zz"));
        QCOMPARE(m.index(0, 0).data(FilterListModel::FilterRowTagRole).toString(),
                 QString("invul"));
        QCOMPARE(m.cellText(1, 0), QString("c"));
        QCOMPARE(m.cellText(3, 0), QString("a"));
        QCOMPARE(selected.row(), 3);
        // Only the filter row is editable and coloured; setData on a data row is refused.
        QVERIFY(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(m.flags(m.index(1, 1)) & Qt::ItemIsEditable));
        QCOMPARE(m.index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(204, 229, 255));
        QVERIFY(!m.index(1, 2).data(Qt::BackgroundRole).isValid());
        QVERIFY(!m.setData(m.index(1, 0), "edit"));
        // Emptying the data leaves the filter row alone, and the typed filter text survives the
        // reload.
        m.setDataRows({});
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.filterTexts(), (QStringList{"", "", "zz"}));
    }
};

BRUNVELT_TEST_MAIN(TestListfilter)
#include "test_listfilter.moc"
