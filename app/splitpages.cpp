#include "app/splitpages.h"

#include "core/filefunctions.h"
#include "pdfsplit/PDFTOOLS.h"

#include <new>

namespace splitpages {

PdfResult read(PDFTOOLS& tools, const QString& pdf) {
    try {
        tools.OpenPDF(pdf);
        const PdfResult read = tools.read();
        if (read.ok() && tools.iPageCount < 1)
            return PdfResult::failure(PdfResult::Status::Damaged, QStringLiteral("no pages found"));
        return read;
    } catch (const std::bad_alloc&) {
        // A worker's exception would end the program: a PDF this large is refused instead.
        tools.iPageCount = 0;
        return PdfResult::failure(PdfResult::Status::Unsupported,
                                  QStringLiteral("too large to split here"));
    }
}

Outcome write(PDFTOOLS& tools, qint64 first, qint64 last, const QString& folder,
              std::stop_token stop) {
    Outcome outcome;
    // The folder of the pages is synced once, when they are all written (or the split stops).
    Functies::FolderSyncBatch folderSync;
    for (qint64 i = first; i <= last; ++i) {
        if (stop.stop_requested()) {
            outcome.stopped = true;
            break;
        }
        pagefiles::PageResult page;
        try {
            page = pagefiles::writePage(tools, i, folder);
        } catch (const std::bad_alloc&) {
            page = pagefiles::PageResult::notCut(QStringLiteral("too large to split here"));
        }
        if (page.ok())
            ++outcome.written;
        else
            outcome.failed.append({i + 1, page});
    }
    if (QString why; !folderSync.flush(&why))
        outcome.unsynced = why;
    return outcome;
}

} // namespace splitpages
