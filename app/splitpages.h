#pragma once

// The work of the split command without its dialogs: reading the chosen PDF, then writing the
// chosen pages into the user's folder. Window-free and meant for a worker thread: the writing can
// be asked to stop between pages, and it collects what went wrong for the window to tell once it
// has ended.

#include "core/filefunctions.h"
#include "core/fileidentity.h"
#include "pdfsplit/pagefiles.h"
#include "pdfsplit/pdfresult.h"

#include <QList>
#include <QString>
#include <optional>
#include <stop_token>

class PDFTOOLS;

namespace splitpages {

// Reads pdf into tools. Not ok when it cannot be split at all, also when it has no pages or is
// too large to be held here.
PdfResult read(PDFTOOLS& tools, const QString& pdf);

struct PageFailure {
    qint64 page = 0; // numbered from 1
    pagefiles::PageResult result;
};

struct Outcome {
    qint64 asked = 0; // pages the split was to write
    qint64 written = 0;
    QList<PageFailure> failed; // in page order, each failed on its own
    // The page whose failure showed that the folder takes no page at all (gone, not a folder, not
    // writable, read-only or full): the split ended there, and no page after it was tried.
    std::optional<PageFailure> folderRefused;
    bool stopped = false; // ended by the stop token with pages left
    // Why the folder could not be synced once the pages were in it (empty when it was): their
    // names may then be lost in a power cut although every page was written.
    Functies::UnsyncedFolder unsynced;
};

// Whether a page that could not be written into folder tells that the folder takes no page at all,
// so that every page after it would fail the same way: the folder is gone or not a folder, it may
// not be written into, or its file system is read-only or full. What stands in the way of one
// page only (a folder or a link under the page's name) does not.
bool folderRefusesEveryPage(const pagefiles::PageResult& page, const QString& folder);
// The same for the folder open as folderFd (O_PATH will do), whatever its name leads to now.
bool folderRefusesEveryPageAt(const pagefiles::PageResult& page, int folderFd);

// Writes the pages with indexes first .. last (from 0) of the PDF that tools has read into folder,
// each as its page file, in that order. A page that cannot be cut or written does not end the
// run, unless the folder refuses every page: then the run ends at that page. A page whose name
// leads to input, the file the PDF was read from, is one that cannot be written: the input stays
// as it was. When stop is requested the page under way is finished and no other is begun.
Outcome write(PDFTOOLS& tools, qint64 first, qint64 last, const QString& folder,
              const std::optional<FileIdentity>& input, std::stop_token stop);

} // namespace splitpages
