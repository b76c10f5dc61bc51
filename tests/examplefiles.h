#pragma once

// The shipped example: the invoice's text and PDF, and the mask made for it (its exchange file's
// command lines).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace examplefiles {

inline QByteArray read(const char* name) {
    QFile f(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text lines of the example invoice, as the text import gives them.
inline QStringList text() {
    QStringList lines = QString::fromUtf8(read("factuur-2026-0042.txt")).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QByteArray pdf() {
    return read("factuur-2026-0042.pdf");
}

// The example mask's 50 command lines.
inline QStringList mask() {
    return QString::fromUtf8(read("HOUT01.mask")).split(QStringLiteral("\r\n")).mid(7);
}

// An invoice of lines text lines, most of them item lines of four columns, some blank, a total
// at the end: the text a mask goes through line by line.
inline QStringList longInvoice(int lines) {
    QStringList text = {
        "Leverancier B.V.                                   Factuurnummer: 2026-0042",
        "Hoofdstraat 1                                      Factuurdatum:  12-12-2026",
        "1234 AB  Plaats",
        "",
        "Omschrijving                        Aantal      Prijs        Bedrag",
    };
    for (int i = 0; text.size() < lines - 1; ++i) {
        if (i % 10 == 9)
            text << QString();
        else
            text << QStringLiteral("Artikel %1 met een omschrijving      %2       12,50      %3,00")
                        .arg(i)
                        .arg(i % 7)
                        .arg(i % 7 * 12);
    }
    text << "Totaal                                                           1234,56";
    return text;
}

} // namespace examplefiles
