#include "ublsums.h"

#include "core/numbers.h"
#include "core/textcase.h"

namespace ublsums {

QString amountText(double x, QChar decimalSeparator) {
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
    return numbers::readNumber(numbers::format(x, QStringLiteral("-0.00"), u'.'));
}

InvoiceSums sumLines(const QList<FACTREGclass>& lines, qsizetype count) {
    InvoiceSums s;
    const qsizetype n = qMin(count, lines.size());
    for (qsizetype i = 0; i < n; ++i) {
        const FACTREGclass& line = lines.at(i);
        const double net = toCents(line.BedragEXCL);
        const double vat = toCents(line.BTWbedrag);
        s.netTotal += net;
        if (textcase::equals(line.BTWhooglaag, QStringLiteral("L"))) {
            s.vatL += vat;
            s.netL += net;
            s.rateL = line.BTWpercentage;
        } else if (textcase::equals(line.BTWhooglaag, QStringLiteral("H"))) {
            s.vatH += vat;
            s.netH += net;
            s.rateH = line.BTWpercentage;
        } else if (textcase::equals(line.BTWhooglaag, QStringLiteral("N"))) {
            s.vatN += vat;
            s.netN += net;
            s.rateN = line.BTWpercentage;
        }
    }
    for (double* v : {&s.netTotal, &s.vatL, &s.vatH, &s.vatN, &s.netL, &s.netH, &s.netN})
        *v = toCents(*v);
    return s;
}

} // namespace ublsums
