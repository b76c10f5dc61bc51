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

// The lines of one VAT class that carry one rate. Rates are told apart as printed, to the cent:
// two rates that print alike would give two subtotals no reader could tell apart.
struct RateSums {
    double rate = 0; // the rate of the group's last line
    double net = 0, vat = 0;
};

// The lines of one VAT class: its sums, and the same per rate in the order the rates first occur.
struct ClassSums {
    double net = 0, vat = 0;
    QList<RateSums> rates;
};

// Sums over the invoice lines. Each line's amounts count as printed (rounded to cents), and each
// sum is rounded to cents again so float noise cannot make a zero sum look positive.
struct InvoiceSums {
    double netTotal = 0;
    ClassSums L, H, N;

    // VAT of every class: the "N" lines' VAT is part of what the customer pays.
    double vatTotal() const { return toCents(L.vat + H.vat + N.vat); }
    double taxInclusive() const { return toCents(netTotal + vatTotal()); }
};

// Sums of entries 0 .. count - 1 (none when count is below 1; never past the list's end).
InvoiceSums sumLines(const QList<FACTREGclass>& lines, qsizetype count);

} // namespace ublsums
