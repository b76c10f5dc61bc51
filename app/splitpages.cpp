#include "app/splitpages.h"

#include "core/filefunctions.h"
#include "pdfsplit/PDFTOOLS.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The decision for the folder at path relative to dirFd (AT_FDCWD: the current folder).
bool refusesEveryPage(const pagefiles::PageResult& page, int dirFd, const char* path) {
    if (page.status != pagefiles::PageResult::Status::WriteFailed ||
        !page.written.refusal.isEmpty())
        return false;
    switch (page.written.code) {
    case EROFS:
    case ENOSPC:
    case EDQUOT:
        return true;
    case EACCES:
    case EPERM:
        // Also the answer for one page: a page file of another user's in a sticky folder.
        return ::faccessat(dirFd, path, W_OK | X_OK, AT_EACCESS) != 0;
    case ENOENT:
    case ENOTDIR: {
        // A folder removed while open is still found as itself, with no name left to it.
        struct stat st;
        return ::fstatat(dirFd, path, &st, 0) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0;
    }
    default:
        return false;
    }
}

} // namespace

bool folderRefusesEveryPage(const pagefiles::PageResult& page, const QString& folder) {
    return refusesEveryPage(page, AT_FDCWD, QFile::encodeName(folder).constData());
}

bool folderRefusesEveryPageAt(const pagefiles::PageResult& page, int folderFd) {
    return refusesEveryPage(page, folderFd, ".");
}

Outcome write(PDFTOOLS& tools, qint64 first, qint64 last, const QString& folder,
              const std::optional<FileIdentity>& input, std::stop_token stop) {
    Outcome outcome;
    outcome.asked = last - first + 1;
    // The folder of the pages is synced once, when they are all written (or the split stops).
    Functies::FolderSyncBatch folderSync;
    for (qint64 i = first; i <= last; ++i) {
        if (stop.stop_requested()) {
            outcome.stopped = true;
            break;
        }
        pagefiles::PageResult page;
        try {
            page = pagefiles::writePage(tools, i, folder, input);
        } catch (const std::bad_alloc&) {
            page = pagefiles::PageResult::notCut(QStringLiteral("too large to split here"));
        }
        if (page.ok()) {
            ++outcome.written;
        } else if (folderRefusesEveryPage(page, folder)) {
            // Every page after it would fail the same way, and be told once for each.
            outcome.folderRefused = PageFailure{i + 1, page};
            break;
        } else {
            outcome.failed.append({i + 1, page});
        }
    }
    folderSync.flush(&outcome.unsynced);
    return outcome;
}

} // namespace splitpages
