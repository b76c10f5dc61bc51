/*
 * Links Brunvelt to the PDF import. OpenPDF stores the imported PDF's bytes and text file name;
 * READtext then appends that file's lines to sRegels, decoded as UTF-8 with malformed bytes
 * dropped.
 */
#include "Brunvelt.h"
#include "normalise.h"

pdftext::ImportResult Brunvelt::OpenPDF(const QString& file, bool interactive) {
    pdftext::ImportResult result = pdftext::OpenPDF(file, interactive);
    takeImport(result);
    return result;
}

void Brunvelt::takeImport(const pdftext::ImportResult& imported) {
    // PDF bytes that could not be read leave the earlier sPDFdata as it was.
    if (imported.pdfDataRead)
        sPDFdata = imported.pdfData;
    fText = imported.textFile;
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
