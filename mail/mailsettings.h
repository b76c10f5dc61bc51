#pragma once

// The e-mail settings (MAILsmtp ... MAILmode) as one value: reading the whole-number fields as
// the settings window takes them, storing all eight rows in one transaction, and sharing them
// with the worker threads.
//
// The settings window writes the program-wide variables on the main thread while a folder run
// may read them on its worker (the server and account for each message, the delay after each
// file). Writers therefore publish all eight under one lock, and code on a worker reads them only
// through snapshot(), never the variables themselves.

#include "core/settingrows.h"

#include <QString>

namespace mailsettings {

struct Values {
    QString smtp;      // MAILsmtp
    QString gebruiker; // MAILgebruiker
    QString ww;        // MAILww
    QString inkoop;    // MAILinkoop
    QString verkoop;   // MAILverkoop
    qint64 poort = 0;  // MAILpoort
    qint64 sleep = 0;  // MAILsleep, milliseconds
    qint64 mode = 1;   // MAILmode: 0 STARTTLS, anything else SSLTLS

    bool operator==(const Values&) const = default;
};

// The program-wide variables, copied under the lock. Safe on any thread.
Values snapshot();
// Writes the program-wide variables under the lock. Main thread.
void publish(const Values& values);

// A whole number as the settings window reads it: optional leading blanks, an optional sign and
// decimal digits, from the text's start; reading stops at the first character that does not
// belong to the number, and a fraction is dropped (toward zero). A text that does not begin with a
// number reads as 0. Values beyond the 64-bit range are clamped to it. Exact for every 64-bit
// value: no floating point and no C library conversion (which follows the C locale).
qint64 parseWhole(const QString& text);

// The eight rows of table Algemeen, in the order they are stored: tag and Info text.
QList<settingrows::Row> rows(const Values& values);

// Replaces the eight rows (every earlier row of each tag goes, exactly one row each stays) in one
// transaction; a failed statement rolls all eight back.
settingrows::Result save(const Values& values);

} // namespace mailsettings
