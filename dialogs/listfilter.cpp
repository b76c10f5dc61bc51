/*
 * Holds everything the log and mask lists need apart from widgets. TableSpec constants name the
 * table and its columns, and buildClause turns the filter cells into a WHERE clause whose patterns
 * are bound values. loadRows and deleteRows pass that clause to SQL built by selectStatement or
 * run, and bindClause fills the placeholders in order. Reads return all rows or none, and deletes
 * run inside a transaction that is rolled back on failure. sortOrder, sortRows and HeaderSort
 * handle stable column sorting and each column's direction.
 */
#include "listfilter.h"

#include "core/dbproblem.h"
#include "core/settingsdb.h"
#include "core/tablecheck.h"

#include <algorithm>
#include <numeric>

namespace listfilter {

const TableSpec& logTable() {
    // Built on the first call; every later call returns the same object.
    static const TableSpec spec{
        settingsdb::kLogboek, {"DATTIJD", "Soort", "Masker", "Info"}, dbproblem::Part::Log};
    return spec;
}

const TableSpec& maskTable() {
    static const TableSpec spec{
        settingsdb::kMaskers, {"ID", "Klantnr", "Naam"}, dbproblem::Part::Masks};
    return spec;
}

Clause buildClause(const TableSpec& spec, const QStringList& filterTexts) {
    Clause clause;
    QStringList conditions;
    // Filter texts beyond the last column are ignored. Example: texts {"", "ERR", "", "pdf"} on
    // the log table give " WHERE Soort LIKE ? AND Info LIKE ?" with values "%ERR%" and "%pdf%".
    for (int k = 0; k < spec.columnCount() && k < filterTexts.size(); ++k) {
        const QString& text = filterTexts.at(k);
        // Only a truly empty text is skipped, so a text of blanks still becomes a condition.
        if (text.isEmpty())
            continue;
        // Only field names from the spec enter the SQL; the user's text goes solely into the bound
        // values.
        conditions << QString::fromLatin1(spec.fields[std::size_t(k)]) + QStringLiteral(" LIKE ?");
        clause.values << QLatin1Char('%') + text + QLatin1Char('%');
    }
    if (!conditions.isEmpty())
        clause.sql = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return clause;
}

namespace {

QString selectStatement(const TableSpec& spec, const Clause& clause) {
    QStringList fields;
    for (const char* f : spec.fields)
        fields << QString::fromLatin1(f);
    return QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + QString::fromLatin1(spec.table) + clause.sql;
}

bool bindClause(db::Statement& st, const Clause& clause) {
    // Placeholders count from 1, and the values follow the same order as the conditions, so value
    // i belongs to the (i+1)th "?". Binding stops at the first failure.
    for (int i = 0; i < clause.values.size(); ++i)
        if (!st.bind(i + 1, clause.values.at(i)))
            return false;
    return true;
}

// The statement of sql with clause bound, run to its end; false, with why, when it fails.
bool run(db::Connection& connection, const QString& sql, const Clause& clause, QString* why) {
    db::Statement st = connection.prepare(sql);
    if (st.isValid() && bindClause(st, clause) && st.exec())
        return true;
    if (why)
        *why = dbproblem::whyNotChanged(st, connection);
    return false;
}

} // namespace

std::optional<Rows> loadRows(db::Connection& connection, const TableSpec& spec,
                             const Clause& clause, QString* why, bool* tableOnly) {
    // Cleared first, so a successful read leaves "".
    if (why)
        why->clear();
    if (tableOnly)
        *tableOnly = false;
    db::Statement st = connection.prepare(selectStatement(spec, clause));
    Rows rows;
    if (st.isValid() && bindClause(st, clause)) {
        const int columns = spec.columnCount();
        // Rows build up while stepping; afterwards failed() tells a real end from an error part of
        // the way, and in the error case the partial rows are dropped.
        while (st.next()) {
            QStringList row;
            row.reserve(columns);
            for (int k = 0; k < columns; ++k)
                row << st.text(k);
            rows << std::move(row);
        }
        if (!st.failed())
            return rows;
    }
    // Reached when preparing, binding or stepping fails.
    if (why)
        *why = dbproblem::whyNotRead(st, connection);
    // A lock keeps every table out of reach; asking again would only wait for it once more.
    if (tableOnly && !(st.isValid() && st.locked()))
        *tableOnly = tablecheck::settingsRead(connection);
    return std::nullopt;
}

std::optional<Rows> loadRows(const TableSpec& spec, const Clause& clause, QString* why,
                             bool* tableOnly) {
    // Set here because a failed open returns before the other overload could reset it.
    if (tableOnly)
        *tableOnly = false;
    db::Connection connection = settingsdb::openSettingsDatabase();
    if (!connection.isOpen()) {
        if (why)
            *why = dbproblem::whyNotOpened(connection);
        return std::nullopt;
    }
    return loadRows(connection, spec, clause, why, tableOnly);
}

bool deleteRows(db::Connection& connection, const TableSpec& spec, const Clause& clause,
                QString* why) {
    if (!connection.isOpen()) {
        if (why)
            *why = dbproblem::whyNotOpened(connection);
        return false;
    }
    // The write lock taken at the start: another program's lock shows before anything is done.
    if (!run(connection, QStringLiteral("BEGIN IMMEDIATE"), Clause(), why))
        return false;
    // Uses the same clause as the list, so an empty clause empties the whole table. COMMIT runs
    // only after the DELETE has succeeded.
    if (run(connection,
            QStringLiteral("DELETE FROM ") + QString::fromLatin1(spec.table) + clause.sql, clause,
            why) &&
        run(connection, QStringLiteral("COMMIT"), Clause(), why))
        return true;
    // Undoes whatever the DELETE or COMMIT left behind; a failed BEGIN returns earlier without a
    // rollback.
    connection.rollback();
    return false;
}

std::vector<int> sortOrder(const Rows& rows, int column, bool descending) {
    std::vector<int> order(std::size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](int i) -> QStringView {
        const QStringList& row = rows.at(i);
        // A column out of range gives a null view, which compares as an empty text.
        return column >= 0 && column < row.size() ? QStringView(row.at(column)) : QStringView();
    };
    // Testing c > 0 instead of reversing keeps equal keys in their original order in both
    // directions. Example: keys "b", "a", "b" give 1, 0, 2 ascending and 0, 2, 1 descending.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = key(a).compare(key(b));
        return descending ? c > 0 : c < 0;
    });
    return order;
}

void sortRows(Rows& rows, int column, bool descending) {
    const std::vector<int> order = sortOrder(rows, column, descending);
    Rows sorted;
    sorted.reserve(rows.size());
    // Each old index appears exactly once, so every row is moved out once.
    for (int i : order)
        sorted << std::move(rows[i]);
    rows = std::move(sorted);
}

HeaderSort::Direction HeaderSort::press(int column) {
    // A press out of range changes nothing, not even the sorted column.
    if (column < 0 || std::size_t(column) >= m_directions.size())
        return Direction::None;
    Direction& d = m_directions[std::size_t(column)];
    // None and Ascending both become Descending, so the first press sorts descending; presses
    // after that alternate.
    d = d == Direction::Descending ? Direction::Ascending : Direction::Descending;
    // Other columns keep their own directions; only the sorted column changes.
    m_sorted = column;
    return d;
}

HeaderSort::Direction HeaderSort::direction(int column) const {
    if (column < 0 || std::size_t(column) >= m_directions.size())
        return Direction::None;
    return m_directions[std::size_t(column)];
}

} // namespace listfilter
