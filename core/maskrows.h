#pragma once

// A mask's rows in the settings database, its row of Maskers and its lines of Commando, written
// and deleted whole, each in one write transaction. Shared by the mask import and the mask editor.
// Each call opens its own connection (see settingsdb::openSettingsDatabase).

#include "dbproblem.h"

#include <QString>
#include <QStringList>

namespace maskrows {

// What a mask's rows hold besides its ID; command line Nr at index Nr - 1.
struct MaskRows {
    QString Naam;
    QString Klantnr;
    QString EMAILadmin;
    QString Voorbeeld;
    QString INKVERK;
    QStringList commands;
};

enum class Outcome {
    Done,
    // The database could not be opened (errorText: the engine's words), or it opened and nothing
    // in it can be read (errorText: why, as start-up gives it): nothing was written.
    DatabaseUnavailable,
    Failed, // a statement failed or no ID was free: nothing was written
    // The masks cannot be read while the settings can (tablecheck): nothing was written, and
    // errorText is why, as start-up gives it.
    MasksUnreadable,
};

struct StoreResult {
    Outcome outcome = Outcome::Failed;
    QString id;        // the ID the mask is stored under (remove: was removed from); "" unless Done
    QString errorText; // why not
    // Not Done (DatabaseUnavailable or Failed) because another process held the database past
    // the wait, or because the file may only be read.
    dbproblem::Hindrance hindrance = dbproblem::Hindrance::None;
};

// Stores mask as a new mask under the first free ID of its name's base (Functies::sUniekID).
// The ID is chosen and the rows are stored in one write transaction, so masks stored at the same
// moment by other windows or processes each get an ID of their own and none replaces another.
// Command lines left under the free ID without a mask row are removed first.
StoreResult storeNew(const MaskRows& mask);

// Makes id hold mask: its rows replace whatever id held, in one transaction.
StoreResult replace(const QString& id, const MaskRows& mask);

// Removes the mask's row and all its command lines in one write transaction; when it fails,
// nothing is deleted and the outcome says why as for storeNew.
StoreResult remove(const QString& id);

} // namespace maskrows
