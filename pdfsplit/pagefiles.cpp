/*
 * Cuts one page from a read PDF and saves it as a numbered page file. cutPage has PDFTOOLS select
 * that one page and build a new PDF into sPDFdataOUT. writePage then saves that data into the
 * folder through a save guard that carries the input file's identity. leadingNumber and
 * isSameOrInside are independent helpers for reading typed page numbers and for comparing folders
 * on disk.
 */
#include "pdfsplit/pagefiles.h"

#include "core/filefunctions.h"
#include "pdfsplit/PDFTOOLS.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

namespace pagefiles {

QString pageFileName(qint64 pageNumber) {
    // A count of 0 has one digit, so the width stays at the minimum of four.
    return pageFileName(pageNumber, 0);
}

QString pageFileName(qint64 pageNumber, qint64 pageCount) {
    // Example: a pageCount of 12345 gives width 5, so page 7 becomes "Pagina00007.pdf". A page
    // number wider than the width is written in full, because rightJustified does not truncate by
    // default.
    const qsizetype width = qMax<qsizetype>(4, QString::number(pageCount).size());
    return QStringLiteral("Pagina") + QString::number(pageNumber).rightJustified(width, u'0') +
           QStringLiteral(".pdf");
}

PageResult cutPage(PDFTOOLS& tools, qint64 index) {
    tools.newselect();
    tools.AddPage(index);
    const PdfResult made = tools.create();
    // An empty sPDFdataOUT counts as not cut even when create reports success.
    if (!made.ok() || tools.sPDFdataOUT.isEmpty())
        return PageResult::notCut(made.reason);
    return {};
}

PageResult writePage(PDFTOOLS& tools, qint64 index, const QString& folder,
                     const std::optional<FileIdentity>& input) {
    if (PageResult made = cutPage(tools, index); !made.ok())
        return made;
    // The index counts from 0 and the name counts from 1. The one-argument form pads to at least
    // four digits.
    const QString file = QDir(folder).filePath(pageFileName(index + 1));
    Functies::SaveError refused;
    Functies::SaveGuard guard;
    guard.input = input;
    if (!Functies::bOpslaanFile(file, tools.sPDFdataOUT, &refused, &guard))
        return PageResult::writeFailed(file, refused);
    return {};
}

qint64 leadingNumber(const QString& text) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        const int digit = c.unicode() - u'0';
        // The test means value * 10 + digit would pass kMax, so the value sticks at kMax. Example:
        // "12a" gives 12, and a text starting with a non-digit gives 0.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

bool isSameOrInside(const QString& folder, const QString& parent) {
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString p = QFileInfo(parent).canonicalFilePath();
    if (f.isEmpty() || p.isEmpty())
        return false;
    // A trailing '/' is added so that "/a/bc" does not count as inside "/a/b". canonicalFilePath
    // is empty for a path that does not exist, so a missing folder is never inside anything.
    return f == p || f.startsWith(p.endsWith(u'/') ? p : p + u'/');
}

} // namespace pagefiles
