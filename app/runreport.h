#pragma once

// What the window says when a run (one file, a folder, a multi-invoice PDF) has ended: the
// number of failed items and, in the same message, the log rows of the run that could not be
// written, so that the user is not sent to a log that lacks them.

#include <QString>
#include <QtGlobal>

namespace runreport {

// The log rows of a run that could not be written, and why the first was lost.
struct LostRows {
    qint64 count = 0;
    QString reason;
};

// The message for a run with errors failed items and lostRows log rows that could not be
// written (lostReason: why the first was lost, as the database said it); "" when there is
// nothing to tell. Errors alone give the fixed Dutch message of a run; rows lost are told in the
// interface language, with the errors in the same message.
QString endMessage(qint64 errors, qint64 lostRows, const QString& lostReason);

} // namespace runreport
