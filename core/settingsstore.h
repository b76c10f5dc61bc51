#pragma once

// Settings, log rows and mask IDs in the encrypted settings database (Declaraties::DBfolderALG,
// key Declaraties::sALGkey). Each call opens its own connection and closes it before returning;
// a database that cannot be opened makes the call do nothing and give its empty answer.

#include <QDateTime>
#include <QString>

namespace Functies {

// Replaces every row of tag by one row holding info.
void SetALGEMEEN(const QString& tag, const QString& info);
// The Info of the one row with this tag; "" when there is none or more than one.
QString sGetALGEMEEN(const QString& tag);
// Appends a log row stamped with the local date and time (YYYY-MM-DD HH:MM:SS).
void ADDlog(const QString& soort, const QString& masker, const QString& info);
// The next free ID for a record named name in table.field: the base of maskIdBase and a counter
// of at least two digits (01 to 99, then 100 and on). "NIL" when the database cannot be opened
// or asked, or when table or field is not a plain name.
QString sUniekID(const QString& name, const QString& table, const QString& field);

// The log's date-time text of moment: "2024-03-07 09:05:03".
QString logTimestamp(const QDateTime& moment);
// The four-character base of a mask ID: name without blanks, "&", "." and "'", its first four
// characters in capitals, padded with "0".
QString maskIdBase(const QString& name);

} // namespace Functies
