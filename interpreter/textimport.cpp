#include "Brunvelt.h"
#include "normalise.h"

pdftext::ImportStatus Brunvelt::OpenPDF(const QString& file, bool interactive) {
    const pdftext::ImportResult result = pdftext::OpenPDF(file, interactive);
    if (result.pdfDataRead)
        sPDFdata = result.pdfData;
    fText = result.textFile;
    return result.status;
}

void Brunvelt::READtext() {
    const QList<QByteArray> lines = pdftext::READtext(fText);
    for (const QByteArray& line : lines)
        sRegels.append(normalise::MakeValidUTF8(line));
    iRegels = lines.size();
}
