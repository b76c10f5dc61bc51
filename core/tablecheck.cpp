#include "tablecheck.h"

#include "dbproblem.h"
#include "settingsdb.h"

namespace tablecheck {

namespace {

struct Unread {
    QString why;
    bool locked = false;
};

// Every column the program reads of a mask, so a page of long sample text counts as well and a
// table of other columns shows; the table holds one row per trading partner, so this costs
// little beside the open.
Unread masksTableUnread(db::Connection& c) {
    db::Statement st = c.prepare(QStringLiteral("SELECT ID, Naam, Klantnr, EMAILadmin, Voorbeeld, "
                                                "INKVERK FROM ") +
                                 QString::fromLatin1(settingsdb::kMaskers));
    while (st.next()) {
    }
    if (st.isValid() && !st.failed())
        return {};
    return {dbproblem::whyNotRead(st, c), st.isValid() && st.locked()};
}

} // namespace

QString whyMasksUnread(db::Connection& c) {
    return masksTableUnread(c).why;
}

bool settingsRead(db::Connection& c) {
    db::Statement st = c.prepare(QStringLiteral("SELECT Tag, Info FROM ") +
                                 QString::fromLatin1(settingsdb::kAlgemeen));
    while (st.next()) {
    }
    return st.isValid() && !st.failed();
}

MasksUnread masksUnread(db::Connection& c) {
    const Unread unread = masksTableUnread(c);
    if (unread.why.isEmpty() || unread.locked)
        return {};
    return {unread.why, settingsRead(c)};
}

QString whyMasksAloneUnread(db::Connection& c) {
    const MasksUnread unread = masksUnread(c);
    return unread.alone ? unread.why : QString();
}

} // namespace tablecheck
