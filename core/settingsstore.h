#pragma once

// Settings, log rows and mask IDs in the encrypted settings database (Declaraties::DBfolderALG,
// key Declaraties::sALGkey). Each call opens its own connection and closes it before returning;
// a database that cannot be opened makes the call do nothing and give its empty answer.

#include <QString>

namespace Functies {

void SetALGEMEEN(const QString& tag, const QString& info);
// The Info of the one row with this tag; "" when there is none or more than one.
QString sGetALGEMEEN(const QString& tag);
// Appends a log row stamped with the local date and time (YYYY-MM-DD HH:MM:SS).
void ADDlog(const QString& soort, const QString& masker, const QString& info);
// The next free ID for a record named name in table.field; "NIL" when the database cannot be
// opened.
QString sUniekID(const QString& name, const QString& table, const QString& field);

} // namespace Functies
