#include "tablecheck.h"

#include "dbproblem.h"
#include "settingsdb.h"

namespace tablecheck {

namespace {

struct Unread {
    QString why;
    bool locked = false;
};

// Every row of sql, stepped to the end.
Unread readWhole(db::Connection& c, const QString& sql) {
    db::Statement st = c.prepare(sql);
    while (st.next()) {
    }
    if (st.isValid() && !st.failed())
        return {};
    return {dbproblem::whyNotRead(st, c), st.isValid() && st.locked()};
}

// Every column the program reads of a mask, so a page of long sample text counts as well and a
// table of other columns shows; the table holds one row per trading partner, so this costs
// little beside the open. Then every command line, as whole as a mask reads them: a mask's lines
// are found by a scan of the whole table, so a page of it that cannot be read keeps every mask
// from being read, and a long line's further pages keep its own mask. A count of the rows would
// leave those further pages unread; what each costs is in docs/performance.md.
Unread masksAndLinesUnread(db::Connection& c) {
    const Unread masks = readWhole(c, QStringLiteral("SELECT ID, Naam, Klantnr, EMAILadmin, "
                                                     "Voorbeeld, INKVERK FROM ") +
                                          QString::fromLatin1(settingsdb::kMaskers));
    if (!masks.why.isEmpty())
        return masks;
    return readWhole(c, QStringLiteral("SELECT ID, Nr, Commando FROM ") +
                            QString::fromLatin1(settingsdb::kCommando));
}

} // namespace

QString whyMasksUnread(db::Connection& c) {
    return masksAndLinesUnread(c).why;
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
