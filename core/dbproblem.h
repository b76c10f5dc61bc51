#pragma once

// Why the settings database cannot be used, said the same way wherever it shows: on the command
// line, in the window at start-up, and when a window action needs the database. The cause is one
// English line (a lost or unreadable key file, a wrong key or damaged file, a lock held by
// another process); the window says it, with the rest of its message, in the interface language.

#include "database.h"

#include <QString>
#include <QStringList>

namespace dbproblem {

// Why start-up had no database key; "" when it had one.
void setKeyError(const QString& error);

// Why failed, a connection to Declaraties::DBfolderALG with the key Declaraties::sALGkey that
// did not open, could not be made.
QString whyNotOpened(const db::Connection& failed);

// Why reading from an open settings database failed; st may be invalid (not prepared), c is
// the connection it was prepared on.
QString whyNotRead(const db::Statement& st, const db::Connection& c);

// Why a change to an open settings database failed: a lock another process holds, or the
// engine's own words for it (a damaged file, a full disk, a file that may only be read). st may
// be invalid (not prepared), c is the connection it was prepared on.
QString whyNotChanged(const db::Statement& st, const db::Connection& c);

// What kept a change to the settings database from being made, where the heading of a message
// names it: another process held it past the wait (Busy), or the file may only be read (ReadOnly).
enum class Hindrance { None, Busy, ReadOnly };

// Opens the settings database to find out whether it can be used now: "" when it can,
// otherwise why not. hindrance (when given) becomes Busy when that was a lock another process
// held past the wait, else None.
QString check(Hindrance* hindrance = nullptr);

// A cause as a window shows it: in the interface language, the settings database named by its
// file name ("main.sqlite"; it always lies in the data folder). The command line keeps the cause
// as it is.
QString shown(const QString& why);

// What the window says at start-up when the database cannot be used, naming why.
QString startupMessage(const QString& why);

// What cannot be used when an action fails: the settings database as a whole, or one of its
// tables alone while the settings in it can still be read (as start-up tells of the masks).
enum class Part { Database, Masks, Log };

// What the window says when an action that needs the database cannot be done, naming why.
QString notDoneMessage(const QString& why, Part part = Part::Database);

// What an open list (the mask selector, the log) says when it cannot be read again, naming why:
// it then shows no rows rather than rows that may not be the list.
QString listNotReadMessage(const QString& why, Part part = Part::Database);

// What the log viewer says when the rows it was to delete could not be deleted, naming why:
// the deletion is one transaction, so none was.
QString notDeletedMessage(const QString& why);

// What the window says at start-up when the settings opened but the stored masks cannot be read,
// naming why. unusable: the masks that cannot be used when the others can (named, and the others
// said to be usable); empty when no mask can be.
QString masksNotReadMessage(const QString& why, const QStringList& unusable = {});

// What the window says when an action on a mask could not be done because the settings database
// cannot be used (Part::Database) or its masks cannot be read while the settings can
// (Part::Masks), why being what the action found: notDoneMessage, but a database that does not
// open now is told by why it does not, since an action's own words for that are the engine's.
QString maskActionMessage(const QString& why, Part part);

// What the window says when Delete cannot read the mask it is to delete while the other masks
// were listed (a damaged page of its row, its long sample text among them), why being what the
// read found: notDoneMessage for the masks, and what the user can do about a damaged database,
// which the program does not mend.
QString maskUnreadForDeleteMessage(const QString& why);

// What the window says when a change could not be made for hindrance (not None): that the
// database is busy, naming the process that holds it, or that it may only be read, naming the
// database and why (the engine's words).
QString hinderedMessage(const QString& why, Hindrance hindrance);

// What the window says when a choice (an option, the language) holds for now but cannot be kept
// for the next start, naming why; for hindrance ReadOnly, that the database may only be read, as
// hinderedMessage says it.
QString notKeptMessage(const QString& why, Hindrance hindrance = Hindrance::None);

// What the window says when the mask id was chosen but could not be read from the database, so
// that no mask is selected now, naming why. Part::Masks: because the masks cannot be read, said in
// the words of notDoneMessage.
QString maskNotReadMessage(const QString& id, const QString& why, Part part = Part::Database);

} // namespace dbproblem
