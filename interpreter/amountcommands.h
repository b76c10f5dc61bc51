#pragma once

// The mask commands that collect invoice lines and compute their amounts: CALC, CLEARROWVARS,
// ADDROW and CHECKVAT. They reach the run's variables only through the two callbacks and its
// invoice lines only through the references given, so they hold no state of their own.

#include "core/FACTREGclass.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace amountcommands {

// Reads a mask variable ("" when unset); names compare without regard to letter case.
using Getter = std::function<QString(const QString& name)>;
// Sets a mask variable, adding it when it is new.
using Setter = std::function<void(const QString& name, const QString& value)>;

// fields: the command line cut at "|", field 0 the command word. Field 1 names the row amount
// to compute ("ROWVATAMT", "ROWTOTAMT", "ROWSUBAMT" or "ROWVATPER"); any other text, or none,
// does nothing. Amounts are written with two decimals and decimalSeparator.
void CALC(const QStringList& fields, const Getter& get, const Setter& set, QChar decimalSeparator);

// Empties the four row amounts; item number, text, quantity and price stay.
void CLEARROWVARS(const QStringList& fields, const Setter& set);

// Normalises the row amounts in place and appends one invoice line built from the row
// variables as record lineCount; lines is cut or padded to exactly lineCount + 1 entries first,
// so whatever an earlier run left behind goes. Raises lineCount by one. storeNames are the names
// of the variable store in the order they were first set: the placeholders "[NAME]" of ROWDESC
// are filled in that order, so a placeholder that an earlier variable's value brings in is
// filled by a later variable, and a placeholder of a name the store does not hold stays as typed.
// Throws runlimits::Exceeded when the filled text could grow beyond runlimits::kMaxValueChars.
void ADDROW(const QStringList& fields, const Getter& get, const Setter& set,
            QList<FACTREGclass>& lines, qint64& lineCount, const QStringList& storeNames);

// Corrects the VAT of the last of the first lineCount lines so that the VAT totals and the
// grand total printed on the document ("INVVATAMTH", "INVVATAMTL", "INVTOTAMT", each only when
// set) are met. Does nothing when the run has no line yet.
void CHECKVAT(const QStringList& fields, const Getter& get, const Setter& set,
              QList<FACTREGclass>& lines, qint64 lineCount);

} // namespace amountcommands
