#pragma once

// Amount texts and the document's sums over its invoice lines.

#include "core/FACTREGclass.h"

#include <QChar>
#include <QList>
#include <QString>

namespace ublsums {

// x with the pattern "-#.00" (".50", "-12.30", ".00"; never "-.00"), the separator made ".".
QString amountText(double x, QChar decimalSeparator);

// x rounded to cents the way amountText prints it.
double toCents(double x);

// Sums over the invoice lines. Each line's amounts count as printed (rounded to cents), and each
// sum is rounded to cents again so float noise cannot make a zero sum look positive.
struct InvoiceSums {
    double netTotal = 0;
    double vatL = 0, vatH = 0, vatN = 0;
    double netL = 0, netH = 0, netN = 0;
    // The rate of the last line of each class; 0 when the class has no line.
    double rateL = 0, rateH = 0, rateN = 0;

    // VAT of every class: the "N" lines' VAT is part of what the customer pays.
    double vatTotal() const { return toCents(vatL + vatH + vatN); }
    double taxInclusive() const { return toCents(netTotal + vatTotal()); }
};

// Sums of entries 0 .. count - 1 (none when count is below 1; never past the list's end).
InvoiceSums sumLines(const QList<FACTREGclass>& lines, qsizetype count);

} // namespace ublsums
