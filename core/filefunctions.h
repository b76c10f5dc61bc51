#pragma once

// Small shared file and text functions.

#include <QByteArray>
#include <QString>

namespace Functies {

// Makes file hold exactly data (atomically: a failed write leaves the old file as it was).
// False when file is empty or cannot be written.
bool bOpslaanFile(const QString& file, const QByteArray& data);
// Deletes folder with everything in it; 0 on success (or when it does not exist), else the
// error code of the first deletion that failed.
int DeleteEntireFolder(const QString& folder, bool continueOnError);
// text n times over; "" for n below 1.
QString Repeat(const QString& text, qint64 n);
// The country name for an ISO code (letter case ignored); "" when unknown.
QString sISOcountryNAME(const QString& code);

} // namespace Functies
