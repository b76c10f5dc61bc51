#include "amountcommands.h"

#include "core/numbers.h"
#include "core/textcase.h"
#include "normalise.h"
#include "placeholders.h"
#include "runlimits.h"

#include <cmath>

namespace amountcommands {

namespace {

const QString kSub = QStringLiteral("ROWSUBAMT");
const QString kTot = QStringLiteral("ROWTOTAMT");
const QString kVat = QStringLiteral("ROWVATAMT");
const QString kPer = QStringLiteral("ROWVATPER");
const QString kCount = QStringLiteral("ROWITMCNT");
const QString kPrice = QStringLiteral("ROWITMAMT");
const QString kItemNr = QStringLiteral("ROWITMNR");
const QString kDesc = QStringLiteral("ROWDESC");

// Masks take amounts straight from the document, so every amount goes through sBedrag first;
// an empty variable or one holding no number counts as 0.
double amountValue(const Getter& get, const QString& name) {
    return numbers::readNumber(normalise::sBedrag(get(name)));
}

void addRow(const Getter& get, const Setter& set, QList<FACTREGclass>& lines, qint64& lineCount,
            const std::function<QString(const QString&)>& fillPlaceholders) {
    // The row amounts are stored normalised, so a following CALC or ADDROW reads them plainly.
    QString normalised[4];
    const QString* names[4] = {&kSub, &kTot, &kVat, &kPer};
    for (int k = 0; k < 4; ++k) {
        normalised[k] = normalise::sBedrag(get(*names[k]));
        set(*names[k], normalised[k]);
    }
    double n = numbers::readNumber(normalised[0]);
    const double t = numbers::readNumber(normalised[1]);
    const double v = numbers::readNumber(normalised[2]);
    const double p = numbers::readNumber(normalised[3]);
    if (n == 0 && t != 0)
        n = t - v;

    if (lineCount < 0)
        lineCount = 0;
    // Records past the run's own count are left over from an earlier invoice.
    const qsizetype index = qsizetype(lineCount);
    lines.resize(index + 1);
    FACTREGclass record;

    const QString itemNr = get(kItemNr);
    record.Artikelnr = itemNr.isEmpty() ? QStringLiteral("DIV") : itemNr;
    if (!get(kCount).isEmpty()) {
        record.Hoeveelheid = amountValue(get, kCount);
        record.Itemprijs = amountValue(get, kPrice);
    } else {
        record.Hoeveelheid = 1;
        record.Itemprijs = n;
    }
    record.BedragEXCL = normalise::dAfrond(record.Itemprijs * record.Hoeveelheid);
    record.BTWpercentage = p;
    record.BTWhooglaag = normalise::vatClass(p);
    record.BTWbedrag = v;
    record.ItemHoeveelheid = 1;

    record.NaamArtikel = normalise::MakeValidUTF8(fillPlaceholders(get(kDesc)));
    record.Omschrijving = record.NaamArtikel;

    record.Regelnr = lineCount + 1;
    lines[index] = record;
    ++lineCount;
}

struct Sums {
    double net = 0;
    double high = 0;
    double low = 0;
    double none = 0;
};

Sums sumLines(const QList<FACTREGclass>& lines, qsizetype count) {
    Sums s;
    for (qsizetype i = 0; i < count; ++i) {
        const FACTREGclass& r = lines.at(i);
        s.net += r.BedragEXCL;
        if (r.BTWhooglaag == u"H")
            s.high += r.BTWbedrag;
        else if (r.BTWhooglaag == u"L")
            s.low += r.BTWbedrag;
        else
            s.none += r.BTWbedrag;
    }
    return s;
}

} // namespace

void CALC(const QStringList& fields, const Getter& get, const Setter& set, QChar decimalSeparator) {
    const QString target = fields.value(1);
    if (textcase::equals(target, kVat)) {
        const double per = amountValue(get, kPer);
        double r;
        if (!get(kSub).isEmpty())
            r = normalise::dAfrond((amountValue(get, kSub) * per) / 100);
        else
            r = normalise::dAfrond((amountValue(get, kTot) / (per / 100 + 1)) * per / 100);
        set(kVat, numbers::format(r, QStringLiteral("-0.00"), decimalSeparator));
    } else if (textcase::equals(target, kTot)) {
        const double r = normalise::dAfrond(amountValue(get, kSub) + amountValue(get, kVat));
        set(kTot, numbers::format(r, QStringLiteral("-0.00"), decimalSeparator));
    } else if (textcase::equals(target, kSub)) {
        double r;
        if (!get(kTot).isEmpty() && !get(kVat).isEmpty())
            r = normalise::dAfrond(amountValue(get, kTot) - amountValue(get, kVat));
        else
            r = normalise::dAfrond(amountValue(get, kCount) * amountValue(get, kPrice));
        set(kSub, numbers::format(r, QStringLiteral("-0.00"), decimalSeparator));
    } else if (textcase::equals(target, kPer)) {
        // A net amount of 0 gives no rate: dAfrond makes the non-finite quotient 0. A VAT amount
        // and net amount of opposite signs (a credit line printed with a positive VAT) still
        // name a rate, so the rate is written without a sign.
        const double r = normalise::dAfrond(amountValue(get, kVat) / amountValue(get, kSub)) * 100;
        set(kPer, numbers::format(r, QStringLiteral("0.00"), decimalSeparator));
    }
}

void CLEARROWVARS(const QStringList& fields, const Setter& set) {
    Q_UNUSED(fields);
    for (const QString* name : {&kSub, &kTot, &kVat, &kPer})
        set(*name, QString());
}

void ADDROW(const QStringList& fields, const Getter& get, const Setter& set,
            QList<FACTREGclass>& lines, qint64& lineCount, const QStringList& storeNames) {
    Q_UNUSED(fields);
    addRow(get, set, lines, lineCount, [&get, &storeNames](const QString& text) {
        return placeholders::fill(text, storeNames,
                                  [&get, &storeNames](qsizetype i) { return get(storeNames[i]); });
    });
}

void CHECKVAT(const QStringList& fields, const Getter& get, const Setter& set,
              QList<FACTREGclass>& lines, qint64 lineCount) {
    Q_UNUSED(fields);
    Q_UNUSED(set);
    const qsizetype count = qsizetype(qMin<qint64>(lineCount, lines.size()));
    if (count <= 0)
        return;
    FACTREGclass& last = lines[count - 1];

    // The sums are taken afresh before each correction, so that a later correction builds on
    // an earlier one: with both a VAT total and a grand total printed, both come out right.
    // A correction that overflows is no amount and is not applied.
    const auto correct = [&last](double corrected) {
        if (std::isfinite(corrected))
            last.BTWbedrag = corrected;
    };
    const QString high = get(QStringLiteral("INVVATAMTH"));
    if (!high.isEmpty()) {
        const Sums s = sumLines(lines, count);
        correct((last.BTWbedrag - s.high) + numbers::readNumber(normalise::sBedrag(high)));
    }
    const QString low = get(QStringLiteral("INVVATAMTL"));
    if (!low.isEmpty()) {
        const Sums s = sumLines(lines, count);
        correct((last.BTWbedrag - s.low) + numbers::readNumber(normalise::sBedrag(low)));
    }
    const QString total = get(QStringLiteral("INVTOTAMT"));
    if (!total.isEmpty()) {
        // The grand total holds the VAT of every line, lines without a rate class included.
        const Sums s = sumLines(lines, count);
        correct((last.BTWbedrag - s.high - s.low - s.none - s.net) +
                numbers::readNumber(normalise::sBedrag(total)));
    }
}

} // namespace amountcommands
