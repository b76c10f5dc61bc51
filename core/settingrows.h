#pragma once

// Replacing whole settings rows of table Algemeen in one transaction: for each tag every earlier
// row goes and exactly one new row stays, values bound. A statement that fails rolls the whole
// change back, so no setting row is ever lost halfway.

#include "dbproblem.h"

#include <QList>
#include <QString>

namespace settingrows {

struct Row {
    QString tag;
    QString info;
};

enum class Status {
    Stored,
    DatabaseUnavailable, // the settings database cannot be opened: nothing changed
    Failed,              // a statement failed: rolled back, every stored row as it was
};

struct Result {
    Status status = Status::Stored;
    // When not Stored, why: for DatabaseUnavailable the cause as dbproblem::whyNotOpened gives
    // it, otherwise the database's reason.
    QString detail;
    // When Failed: ReadOnly when the file may only be read (a read-only file or file system),
    // which a message names in its heading; None otherwise.
    dbproblem::Hindrance hindrance = dbproblem::Hindrance::None;
};

// Replaces the rows of each tag, in the order given; rows of other tags are untouched.
Result store(const QList<Row>& rows);

} // namespace settingrows
