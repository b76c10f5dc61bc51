#include "app/maskstore.h"

#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/maskkind.h"
#include "core/maskrows.h"
#include "core/settingsdb.h"
#include "core/tablecheck.h"

namespace maskstore {

namespace {

// error (when given) receives why the row could not be read; a missing row is no error. locked
// (when given) tells whether that was a lock another process holds.
std::optional<MaskHeader> readHeader(db::Connection& c, const QString& id, QString* error = nullptr,
                                     bool* locked = nullptr) {
    db::Statement st =
        c.prepare(QStringLiteral("SELECT ID, Naam, EMAILadmin, INKVERK FROM Maskers WHERE ID = ?"));
    st.bindAll({id});
    if (!st.next()) {
        if (error && (!st.isValid() || st.failed()))
            *error = dbproblem::whyNotRead(st, c);
        if (locked)
            *locked = st.isValid() && st.locked();
        return std::nullopt;
    }
    return MaskHeader{st.text(0), st.text(1), st.text(2), st.text(3)};
}

} // namespace

QString senderAddress(const QString& inkverk) {
    return maskkind::isSales(inkverk) ? Declaraties::MAILverkoop : Declaraties::MAILinkoop;
}

QString MaskSelection::maskLabel() const {
    return header ? header->ID + QStringLiteral(" - ") + header->Naam : QString();
}

QString MaskSelection::bookkeepingAddress() const {
    return header ? header->EMAILadmin : QString();
}

QString MaskSelection::senderAddress() const {
    return header ? maskstore::senderAddress(header->INKVERK) : QString();
}

MaskSelection MaskSelected(const QString& id) {
    MaskSelection result;
    Declaraties::sCurMASK = id;
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return result;
    result.databaseOpened = true;
    bool locked = false;
    result.header = readHeader(c, id, &result.readError, &locked);

    // Ordered by number, so the list holds one entry per stored row whatever their numbering.
    db::Statement st =
        c.prepare(QStringLiteral("SELECT Commando FROM Commando WHERE ID = ? ORDER BY Nr, rowid"));
    st.bindAll({id});
    QStringList lines;
    while (st.next())
        lines.append(st.text(0));
    if (result.readError.isEmpty() && (!st.isValid() || st.failed())) {
        result.readError = dbproblem::whyNotRead(st, c);
        locked = st.isValid() && st.locked();
    }
    // After a damaged page the engine reads nothing more on c until every read on it has ended.
    st = db::Statement();
    // Told as start-up and the mask chooser tell it, for the same cause, whether the mask's row
    // or its lines met it. A lock is asked about no more: a second look would only wait for it
    // once more.
    if (!result.readError.isEmpty() && !locked) {
        if (const QString masks = tablecheck::whyMasksAloneUnread(c); !masks.isEmpty()) {
            result.readError = masks;
            result.masksUnreadable = true;
        }
    }
    if (!result.readError.isEmpty())
        lines.clear();
    Declaraties::sGetCom = lines;
    result.commandCount = lines.size();
    return result;
}

std::optional<MaskHeader> readMask(const QString& id, QString* error, dbproblem::Part* part,
                                   dbproblem::Hindrance* hindrance) {
    QString why;
    bool locked = false;
    std::optional<MaskHeader> header;
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c) {
        why = dbproblem::whyNotOpened(c);
        locked = c.lockedOut();
    } else {
        header = readHeader(c, id, &why, &locked);
    }
    dbproblem::Part unread = dbproblem::Part::Database;
    // Told as start-up and the mask chooser tell it, whichever page of the row met it (its long
    // sample text too). A lock is asked about no more: a second look would only wait for it.
    if (c && !why.isEmpty() && !locked) {
        if (const QString masks = tablecheck::whyMasksAloneUnread(c); !masks.isEmpty()) {
            why = masks;
            unread = dbproblem::Part::Masks;
        }
    }
    if (error)
        *error = why;
    if (part)
        *part = unread;
    if (hindrance)
        *hindrance = locked ? dbproblem::Hindrance::Busy : dbproblem::Hindrance::None;
    return header;
}

maskrows::StoreResult deleteMask(const QString& id) {
    return maskrows::remove(id);
}

} // namespace maskstore
