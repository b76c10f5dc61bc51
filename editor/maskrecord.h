#pragma once

// The mask editor's side of the settings database: one mask as the editor holds it (header,
// sample text, command lines) saved, opened and deleted as a whole. Each call opens its own
// connection and closes it before returning. Widget-free.

#include "core/dbproblem.h"

#include <QString>
#include <QStringList>

namespace maskrecord {

// One row of Maskers with its command lines, line Nr at index Nr - 1.
struct MaskRecord {
    QString ID;
    QString Naam;
    QString Klantnr;
    QString EMAILadmin;
    QString Voorbeeld; // the sample text, lines joined by LF
    QString INKVERK;   // "V" or "I" as the editor writes it
    QStringList commands;
};

enum class Outcome {
    Done,
    DatabaseUnavailable, // the database could not be opened (or read at all): nothing was done
    NotFound,            // open: the ID has no Maskers row
    Failed,              // a statement failed: nothing was changed (see errorText)
    // the masks cannot be read while the settings can (tablecheck): nothing was changed, and
    // errorText is why, as start-up gives it
    MasksUnreadable,
};

struct SaveResult {
    Outcome outcome = Outcome::Failed;
    QString id; // the ID the mask is stored under; empty unless outcome is Done
    QString errorText;
};

// Stores mask under currentId, or, when currentId is empty, as a new mask under the first free ID
// of mask.Naam's base (maskrows::storeNew: chosen and stored in one write transaction, so two
// windows saving new masks at once never share an ID). mask.ID is ignored. The Maskers row and
// the Commando rows Nr = 1..n replace whatever that ID held, in one transaction: when any step
// fails, the mask stored before stays as it was.
SaveResult save(const QString& currentId, const MaskRecord& mask);

struct OpenResult {
    Outcome outcome = Outcome::Failed;
    MaskRecord mask; // filled only when outcome is Done
    QString errorText;
};

// The mask stored under id with its command lines in the order of their numbers. Numbers with
// gaps or repeats (written by something other than the editor) lose no line: rows are taken
// by Nr, and in the order they were stored where Nr repeats. A read that fails says why in
// errorText: as start-up gives it for masks that cannot be read (MasksUnreadable) or a database
// of which nothing reads (DatabaseUnavailable), else in the engine's words (Failed).
OpenResult open(const QString& id);

// Removes the Maskers row and the Commando rows of id in one transaction; when that fails nothing
// is removed, why (when given) receives the cause, as for save, and hindrance (when given) whether
// another process held the database or the file may only be read (maskrows::StoreResult).
Outcome remove(const QString& id, QString* why = nullptr,
               dbproblem::Hindrance* hindrance = nullptr);

} // namespace maskrecord
