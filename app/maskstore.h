#pragma once

// The stored masks as the main window and the batch mode use them: loading one as the selected
// mask, reading its header, and deleting it. Each call opens its own connection to the settings
// database and closes it before returning.

#include "core/dbproblem.h"
#include "core/maskrows.h"

#include <QString>
#include <optional>

namespace maskstore {

// A mask's row of table Maskers, as far as the window shows it.
struct MaskHeader {
    QString ID;
    QString Naam;
    QString EMAILadmin; // the bookkeeping address that receives the e-mails
    QString INKVERK;    // "V" for a sales mask; anything else is a purchase mask
};

// The sender address of a mask's e-mails: MAILverkoop for a sales mask, else MAILinkoop.
QString senderAddress(const QString& inkverk);

// What loading a mask found, for the three mask labels of the main window.
struct MaskSelection {
    bool databaseOpened = false;      // false: only sCurMASK changed
    std::optional<MaskHeader> header; // empty when the mask has no row in Maskers
    qsizetype commandCount = 0;       // the entries now in sGetCom
    // The database opened but the mask (its row or its command lines) could not be read whole (a
    // damaged page, a lock another process holds): why, as one line naming the database. sGetCom
    // is then empty, so a half-read mask never runs.
    QString readError;
    // The read failed because the masks cannot be read while the settings can
    // (tablecheck): readError then gives why as start-up gives it.
    bool masksUnreadable = false;

    // "ID - Naam", the bookkeeping address and the sender address; "" without a header.
    QString maskLabel() const;
    QString bookkeepingAddress() const;
    QString senderAddress() const;
};

// Makes id the selected mask without touching any window: sCurMASK := id first, then, when the
// database opens, sGetCom := the mask's command lines in the order of their numbers (empty for an
// ID with no command lines). When the database cannot be opened sGetCom keeps what it held.
MaskSelection MaskSelected(const QString& id);

// The mask's row; empty when there is none or the database cannot be opened or read. error
// (when given) then receives why the row could not be read, as one line naming the database; ""
// when there is no such row. part (when given) receives what could not be read: Part::Masks when
// it is the masks alone, while the settings read (error is then why, as start-up gives it), else
// Part::Database. hindrance (when given) becomes Busy when another process held the database past
// the wait, else None.
std::optional<MaskHeader> readMask(const QString& id, QString* error = nullptr,
                                   dbproblem::Part* part = nullptr,
                                   dbproblem::Hindrance* hindrance = nullptr);

// Removes the mask's row and all its command lines in one transaction (maskrows::remove: when it
// fails nothing is deleted, and the result says why). Never touches the selected mask (sCurMASK,
// sGetCom) or the setting "FIXMASK".
maskrows::StoreResult deleteMask(const QString& id);

} // namespace maskstore
