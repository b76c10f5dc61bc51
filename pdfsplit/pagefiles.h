#pragma once

// Single-page PDF files as the split command and the multi-invoice folder run write them:
// "Pagina", the page number from 1 with at least four digits, ".pdf". The run goes through its
// page files by name, so those of a cut are all numbered to one width.

#include "core/filefunctions.h"
#include "core/fileidentity.h"
#include "pdfsplit/pdfresult.h"

#include <QString>
#include <optional>

class PDFTOOLS;

namespace pagefiles {

// "Pagina0001.pdf" for 1, "Pagina10000.pdf" for 10000.
QString pageFileName(qint64 pageNumber);

// The name of page pageNumber of a PDF of pageCount pages as a cut writes it: numbered to the
// width of the page count (at least four digits), so that the pages sort by name in page order.
// "Pagina0001.pdf" for 1 of 9999, "Pagina00001.pdf" for 1 of 10000.
QString pageFileName(qint64 pageNumber, qint64 pageCount);

struct PageResult {
    enum class Status {
        Written,     // the page file holds the page
        NotCut,      // the extractor could not make the page (or its read-back failed)
        WriteFailed, // the page was made but the file could not be written
    };
    Status status = Status::Written;
    QString reason; // why, for NotCut and WriteFailed
    // For WriteFailed: the file, and why it could not be written (for a message in the interface
    // language).
    QString file;
    Functies::SaveError written;
    bool ok() const { return status == Status::Written; }

    static PageResult notCut(const QString& why) { return {Status::NotCut, why, {}, {}}; }
    static PageResult writeFailed(const QString& file, const Functies::SaveError& why) {
        return {Status::WriteFailed, why.describe(file), file, why};
    }
};

// Cuts page index (from 0) out of the PDF that tools has read into tools.sPDFdataOUT. A page whose
// read-back failed is NotCut.
PageResult cutPage(PDFTOOLS& tools, qint64 index);

// Cuts page index (from 0) out of the PDF that tools has read and writes it into folder under
// its page file name. A page whose read-back failed is never written. input, when given, is the
// file the PDF was read from: a page whose name leads to it (under any name, checked once more
// right before the page takes the name) is not written.
PageResult writePage(PDFTOOLS& tools, qint64 index, const QString& folder,
                     const std::optional<FileIdentity>& input);

// The number a text begins with (digits only), 0 when it begins with none. Saturates instead of
// overflowing.
qint64 leadingNumber(const QString& text);

// Whether folder is inside or equal to parent (both as they are on disk, links resolved).
bool isSameOrInside(const QString& folder, const QString& parent);

} // namespace pagefiles
