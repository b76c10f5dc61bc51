#include "Brunvelt.h"
#include "normalise.h"

pdftext::ImportResult Brunvelt::OpenPDF(const QString& file, bool interactive) {
    pdftext::ImportResult result = pdftext::OpenPDF(file, interactive);
    if (result.pdfDataRead)
        sPDFdata = result.pdfData;
    fText = result.textFile;
    return result;
}

void Brunvelt::READtext() {
    bool opened = false;
    const QList<QByteArray> lines = pdftext::READtext(fText, &opened);
    for (const QByteArray& line : lines)
        sRegels.append(normalise::MakeValidUTF8(line));
    // No file to read leaves the count of the read before.
    if (opened)
        iRegels = lines.size();
}
