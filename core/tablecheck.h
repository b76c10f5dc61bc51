#pragma once

// Whether the tables of the settings database read whole, asked the way start-up asks: so that
// every part of the program tells masks that cannot be read (their table, or the command lines
// that make them) in the same words, for the same cause, and tells them apart from a settings
// database that cannot be used at all.

#include "database.h"

#include <QString>
#include <QStringList>

namespace tablecheck {

// Why the masks cannot be read whole on c, their table or the table of their command lines, as
// one line naming the database (dbproblem::whyNotRead); "" when they can.
QString whyMasksUnread(db::Connection& c);

// whyMasksUnread, and which masks it is when the others read whole: a row of a mask or one of its
// command lines that cannot be read keeps that mask alone from being used, while a page of a
// table itself keeps every mask. masks holds the IDs of the masks that cannot be used, in order,
// when at least one other mask can; it is empty when none can, or why is "".
struct MasksCheck {
    QString why;
    QStringList masks;
};
MasksCheck checkMasks(db::Connection& c);

// Whether the settings (table Algemeen) read whole on c.
bool settingsRead(db::Connection& c);

// Why the masks cannot be read on c (as whyMasksUnread), when it is not for a lock another process
// holds (a second look would only wait for it once more), and whether the settings on c still
// read whole: then it is the masks alone; otherwise the database is of no use as a whole, though
// it opens. why is "" when the masks read or a lock keeps them out of reach.
struct MasksUnread {
    QString why;
    bool alone = false;
};
MasksUnread masksUnread(db::Connection& c);

// masksUnread(c) after a read on c that failed, st being its statement (valid or not), which is
// ended first: after a damaged page the engine reads nothing more on c until every read on it has
// ended. Nothing when a lock kept st from reading: a second look would only wait for it once more.
MasksUnread afterFailedRead(db::Statement st, db::Connection& c);

// masksUnread(c).why when it is the masks alone that cannot be read; "" otherwise.
QString whyMasksAloneUnread(db::Connection& c);

} // namespace tablecheck
