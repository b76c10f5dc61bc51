/*
 * Builds the per-class sums the UBL writers read, and the amount text they share. sumLines walks
 * the lines once, rounds each line's amounts to cents, adds every line to netTotal and only L, H
 * and N lines to their class and rate group, then rounds every sum again.
 */
#include "ublsums.h"

#include "core/numbers.h"
#include "core/textcase.h"

#include <algorithm>

namespace ublsums {

QString amountText(double x, QChar decimalSeparator) {
    // With a comma separator, "12,30" comes back as "12.30".
    QString text = numbers::format(x, QStringLiteral("-#.00"), decimalSeparator);
    // The user's separator becomes "."; no thousands marks are written, so it is the only one.
    if (decimalSeparator != u'.') {
        const qsizetype at = text.indexOf(decimalSeparator);
        if (at >= 0)
            text[at] = u'.';
    }
    return text;
}

double toCents(double x) {
    // The round trip through text makes 0.004 come back as 0, so a stored sum equals what
    // amountText prints.
    return numbers::readNumber(numbers::format(x, QStringLiteral("-0.00"), u'.'));
}

namespace {

void add(ClassSums& c, double net, double vat, double rate) {
    c.net += net;
    c.vat += vat;
    // Rates group by their printed form: 21 and 21.001 both print 21.00 and share one group, which
    // keeps the later line's rate.
    const double printedRate = toCents(rate);
    auto group = std::find_if(c.rates.begin(), c.rates.end(),
                              [&](const RateSums& r) { return toCents(r.rate) == printedRate; });
    if (group == c.rates.end())
        group = c.rates.insert(c.rates.end(), RateSums{});
    group->rate = rate;
    group->net += net;
    group->vat += vat;
}

void roundToCents(ClassSums& c) {
    c.net = toCents(c.net);
    c.vat = toCents(c.vat);
    for (RateSums& r : c.rates) {
        r.net = toCents(r.net);
        r.vat = toCents(r.vat);
    }
}

} // namespace

InvoiceSums sumLines(const QList<FACTREGclass>& lines, qsizetype count) {
    InvoiceSums s;
    // A count past the list is capped at its size; zero or a negative count leaves every sum at
    // zero.
    const qsizetype n = qMin(count, lines.size());
    for (qsizetype i = 0; i < n; ++i) {
        const FACTREGclass& line = lines.at(i);
        const double net = toCents(line.BedragEXCL);
        const double vat = toCents(line.BTWbedrag);
        s.netTotal += net;
        if (textcase::equals(line.BTWhooglaag, QStringLiteral("L")))
            add(s.L, net, vat, line.BTWpercentage);
        else if (textcase::equals(line.BTWhooglaag, QStringLiteral("H")))
            add(s.H, net, vat, line.BTWpercentage);
        else if (textcase::equals(line.BTWhooglaag, QStringLiteral("N")))
            add(s.N, net, vat, line.BTWpercentage);
    }
    s.netTotal = toCents(s.netTotal);
    for (ClassSums* c : {&s.L, &s.H, &s.N})
        roundToCents(*c);
    return s;
}

} // namespace ublsums
