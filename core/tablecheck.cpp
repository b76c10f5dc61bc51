#include "tablecheck.h"

#include "dbproblem.h"
#include "settingsdb.h"

#include <limits>

namespace tablecheck {

namespace {

struct Unread {
    QString why;
    bool locked = false;
    // Rows that could not be read while the table's own pages could: their IDs.
    QStringList ids;
    // The table's own pages, or a lock, kept every row from being read.
    bool whole = false;
    // The IDs of the rows read, and of those that could not be, when they were asked for.
    QStringList seen;
};

// Every row of sql, stepped to the end.
Unread readWhole(db::Connection& c, const QString& sql) {
    db::Statement st = c.prepare(sql);
    while (st.next()) {
    }
    if (st.isValid() && !st.failed())
        return {};
    return {dbproblem::whyNotRead(st, c), st.isValid() && st.locked(), {}, true, {}};
}

// Every row of table with columns (its ID first), in the order of the table itself. A row that
// cannot be read (a page of its own, as a long value has, failed its check) is noted by its ID
// and the read goes on after it; where the table's own pages cannot be read, or a lock keeps
// them, the read ends there. A whole read costs what one statement over the table costs; each
// row that cannot be read costs one look for its ID and a new start after it. keepIds: seen
// receives the ID of every row.
Unread readRows(db::Connection& c, const char* table, const QString& columns, bool keepIds) {
    const QString from = QStringLiteral(" FROM ") + QString::fromLatin1(table);
    const QString rowsAfter = QStringLiteral("SELECT rowid, ") + columns + from +
                              QStringLiteral(" WHERE rowid > ? ORDER BY rowid");
    const QString nextId = QStringLiteral("SELECT rowid, ID") + from +
                           QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT 1");
    Unread unread;
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        db::Statement st = c.prepare(rowsAfter);
        st.bindAll({after});
        while (st.next()) {
            after = st.integer(0);
            if (keepIds)
                unread.seen << st.text(1);
        }
        if (st.isValid() && !st.failed())
            return unread;
        if (unread.why.isEmpty())
            unread.why = dbproblem::whyNotRead(st, c);
        if (!st.isValid() || st.locked()) {
            unread.locked = st.isValid() && st.locked();
            unread.whole = true;
            return unread;
        }
        // Ended first: after a damaged page the engine reads nothing more until it is.
        st = db::Statement();
        // The row the read stopped at is the next one; its ID lies on the table's own page.
        db::Statement row = c.prepare(nextId);
        row.bindAll({after});
        if (!row.next()) {
            unread.whole = true;
            return unread;
        }
        after = row.integer(0);
        unread.ids << row.text(1);
        unread.seen << row.text(1);
    }
}

// Every column the program reads of a mask, so a page of long sample text counts as well and a
// table of other columns shows; the table holds one row per trading partner, so this costs
// little beside the open. Then every command line, as whole as a mask reads them: a mask's lines
// are found by a scan of the whole table, so a page of the table itself that cannot be read keeps
// every mask from being read, and a long line's further pages keep its own mask. A count of the
// rows would leave those further pages unread; what each costs is in docs/performance.md.
Unread masksAndLinesUnread(db::Connection& c) {
    Unread masks =
        readRows(c, settingsdb::kMaskers,
                 QStringLiteral("ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK"), true);
    if (masks.whole)
        return masks;
    const Unread lines =
        readRows(c, settingsdb::kCommando, QStringLiteral("ID, Nr, Commando"), false);
    if (lines.whole)
        return lines;
    if (masks.why.isEmpty())
        masks.why = lines.why;
    masks.ids << lines.ids;
    return masks;
}

} // namespace

QString whyMasksUnread(db::Connection& c) {
    return masksAndLinesUnread(c).why;
}

MasksCheck checkMasks(db::Connection& c) {
    Unread unread = masksAndLinesUnread(c);
    if (unread.why.isEmpty() || unread.whole)
        return {unread.why, {}};
    unread.ids.removeDuplicates();
    // Only a mask read whole besides them makes them "some".
    for (const QString& id : std::as_const(unread.seen)) {
        if (!unread.ids.contains(id)) {
            unread.ids.sort();
            return {unread.why, unread.ids};
        }
    }
    return {unread.why, {}};
}

bool settingsRead(db::Connection& c) {
    return readWhole(c, QStringLiteral("SELECT Tag, Info FROM ") +
                            QString::fromLatin1(settingsdb::kAlgemeen))
        .why.isEmpty();
}

MasksUnread masksUnread(db::Connection& c) {
    const Unread unread = masksAndLinesUnread(c);
    if (unread.why.isEmpty() || unread.locked)
        return {};
    return {unread.why, settingsRead(c)};
}

MasksUnread afterFailedRead(db::Statement st, db::Connection& c) {
    if (st.isValid() && st.locked())
        return {};
    st = db::Statement();
    return masksUnread(c);
}

QString whyMasksAloneUnread(db::Connection& c) {
    const MasksUnread unread = masksUnread(c);
    return unread.alone ? unread.why : QString();
}

} // namespace tablecheck
