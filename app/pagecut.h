#pragma once

// Cutting a PDF that holds one invoice per page into page files ("Pagina0001.pdf", ...; numbered
// to the width of the page count, so that a run that goes by name takes them in page order) in a
// folder of the process's own, so that a folder run can convert them. Window-free and meant for a
// worker thread: it can be asked to stop between pages, publishes how far it got, and writes
// every page as soon as it is cut, so its memory does not grow with the pages written.

#include "app/splitpages.h"
#include "pdfsplit/pagefiles.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>

namespace pagecut {

// The name of the folder inside the process's work folder (core/workfolder.h) that holds the
// page files of a multi-invoice run. Not the one the Word conversion empties for every document.
inline constexpr char kFolderName[] = "pages";

// The folder for the page files in this process's work folder, made now if needed; "" when the
// work folder cannot be made, why then says why.
QString pagesFolder(QString* why = nullptr);

// How far a cut is; written by the cut, read by anyone.
struct Progress {
    std::atomic<qint64> pages{0}; // the page count, once the PDF has been read
    std::atomic<qint64> done{0};  // pages handled so far, written or not
};

struct Outcome {
    PdfResult read = PdfResult::success(); // not ok: the PDF cannot be split at all
    qint64 pages = 0;                      // pages in the PDF
    qint64 written = 0;                    // page files written
    bool stopped = false;                  // ended by the stop token with pages left
    // The page whose failure showed that the folder takes no page at all (gone, not writable,
    // read-only or full): the cut ended there, no page after it was tried, and it was not handed
    // to the caller's PageFailed.
    std::optional<splitpages::PageFailure> folderRefused;
};

// Called for a page (numbered from 1) that was not written, with why, and the cut went on.
using PageFailed = std::function<void(qint64 page, const pagefiles::PageResult& result)>;

// Empties folder (made 0700 when missing), then writes every page of pdf into it as a page file
// only this user can read (0600). In the work folder only while its name leads to the very folder
// this process holds: otherwise nothing is removed or written, and the read fails saying so.
// Ends early when stop is requested, or at the first page the folder refuses as it would every
// page; what was written then stays for the caller to remove or convert.
Outcome cut(const QString& pdf, const QString& folder, std::stop_token stop, Progress& progress,
            const PageFailed& failed);

// Removes folder of page files, one file after another. Once stop is requested (the program is
// ending) the rest is left to a process of its own (workfolder::discard): a PDF of many pages
// leaves as many files, and the program need not wait for them to go. Everything is removed
// relative to the folder that holds it, opened as itself: where that is the work folder, only
// while its name leads to the very folder this process holds. Otherwise nothing is removed, and
// false with why.
bool removePages(const QString& folder, std::stop_token stop, QString* why = nullptr);

} // namespace pagecut
