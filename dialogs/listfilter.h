#pragma once

// The filterable lists of the log viewer and the mask selector, without any widget: which table
// and fields a list shows, the filter clause built from the filter row, loading the rows, sorting
// them and deleting what a filter selects.
//
// The clause is a parameterised statement: every filter text is a bound value ("%" + text + "%"),
// so a quote or any SQL in a filter cell only filters. "%" and "_" typed by the user stay LIKE
// wildcards, and letters match as SQLite's LIKE matches them (A to Z regardless of case).

#include "core/database.h"
#include "core/dbproblem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace listfilter {

// One list: its table and the fields of its columns, in column order, and what of the settings
// database the table is when it alone cannot be read. Names come from code constants only.
struct TableSpec {
    const char* table;
    std::vector<const char*> fields;
    dbproblem::Part part;

    int columnCount() const { return int(fields.size()); }
};

const TableSpec& logTable();  // Logboek: DATTIJD, Soort, Masker, Info
const TableSpec& maskTable(); // Maskers: ID, Klantnr, Naam

// " WHERE " and one condition per filled filter cell, in column order, " AND " between two; ""
// when no cell holds text. A text of blanks only counts as filled.
struct Clause {
    QString sql;        // e.g. " WHERE Soort LIKE ? AND Info LIKE ?"
    QStringList values; // the bound patterns, one per "?", e.g. "%ERROR%", "%PDF%"

    bool isEmpty() const { return sql.isEmpty(); }
    bool operator==(const Clause&) const = default;
};

// The clause of the filter texts (one per column; missing texts count as empty).
Clause buildClause(const TableSpec& spec, const QStringList& filterTexts);

using Rows = QList<QStringList>;

// Every row of the table that clause selects, in the order the database delivers them, each as
// its fields' texts in column order. Empty (no value) when the database cannot be opened or the
// select fails part of the way: rows read before the failure are never given as the whole list.
// why (when given) then receives the cause as one line naming the database (dbproblem's words),
// and "" when the rows were read. tableOnly (when given) then tells whether the table alone could
// not be read: not a lock, and the settings of the same database read whole, as start-up reads
// them.
std::optional<Rows> loadRows(const TableSpec& spec, const Clause& clause, QString* why = nullptr,
                             bool* tableOnly = nullptr);
// The same over a connection the caller holds.
std::optional<Rows> loadRows(db::Connection& connection, const TableSpec& spec,
                             const Clause& clause, QString* why = nullptr,
                             bool* tableOnly = nullptr);

// Deletes exactly the rows that clause selects (the whole table for an empty clause), in one
// transaction that holds the write lock from its start; a failure rolls back and deletes nothing.
// True when the rows are gone; otherwise why (when given) receives the cause as one line naming
// the database (dbproblem's words: a lock another process holds, the engine's own words).
bool deleteRows(db::Connection& connection, const TableSpec& spec, const Clause& clause,
                QString* why = nullptr);

// Sorts rows by the text of column, stable, in the text order of the list (case-sensitive, by
// UTF-16 code units). A row without that column sorts as an empty text.
void sortRows(Rows& rows, int column, bool descending);
// The permutation sortRows applies: entry i is the old index of the row that ends up at i.
std::vector<int> sortOrder(const Rows& rows, int column, bool descending);

// The per-column sort directions of a list's header: the first press of a column sorts it
// descending, every further press of the same column turns its direction round; each column keeps
// its own.
class HeaderSort {
public:
    enum class Direction { None, Ascending, Descending };

    explicit HeaderSort(int columns = 0) : m_directions(std::size_t(qMax(columns, 0))) {}

    // Records a press of column and answers its new direction (Ascending or Descending);
    // None for a column out of range.
    Direction press(int column);
    Direction direction(int column) const;
    int sortedColumn() const { return m_sorted; }

private:
    std::vector<Direction> m_directions;
    int m_sorted = -1;
};

} // namespace listfilter
