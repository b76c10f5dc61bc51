#pragma once

// Whether the tables of the settings database read whole, asked the way start-up asks: so that
// every part of the program tells a table of masks that cannot be read in the same words, for the
// same cause, and tells it apart from a settings database that cannot be used at all.

#include "database.h"

#include <QString>

namespace tablecheck {

// Why the table of masks cannot be read whole on c, as one line naming the database
// (dbproblem::whyNotRead); "" when it can.
QString whyMasksUnread(db::Connection& c);

// Whether the settings (table Algemeen) read whole on c.
bool settingsRead(db::Connection& c);

// whyMasksUnread(c) when it is the table of masks alone that cannot be read: not a lock another
// process holds, and the settings on c read whole. "" otherwise.
QString whyMasksAloneUnread(db::Connection& c);

// whyMasksUnread(c) when the settings on c cannot be read either, so that the database is of no
// use as a whole, though it opens (not a lock another process holds). "" otherwise.
QString whyNothingRead(db::Connection& c);

} // namespace tablecheck
