#pragma once

// Cutting a PDF that holds one invoice per page into page files ("Pagina0001.pdf", ...; numbered
// to the width of the page count, so that a run that goes by name takes them in page order) in a
// folder of the process's own, so that a folder run can convert them. Window-free and meant for a
// worker thread: it can be asked to stop between pages, publishes how far it got, and writes
// every page as soon as it is cut, so its memory does not grow with the pages written.

#include "app/splitpages.h"
#include "core/descriptor.h"
#include "pdfsplit/pagefiles.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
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

// The folder of a cut's page files, held open from the moment the cut makes it until its pages
// are removed: the run walks, reads, counts and removes the pages through it, never through a
// name that may lead elsewhere by then (a link or another folder put in place of the work folder
// or of the page folder).
class Pages {
public:
    // Takes over holderFd, the folder that holds it as the cut opened it, and folderFd, the
    // folder itself (read-only). inWorkFolder: the holder is this process's work folder.
    Pages(QString name, int holderFd, int folderFd, bool inWorkFolder);
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    // The folder itself, for writing the pages into it.
    int descriptor() const { return m_folder.fd; }
    // A path into the folder held, through this process's own descriptor table
    // ("/proc/self/fd/..."): it leads there whatever the folder's name leads to, as long as this
    // object lives. Only for this process's own reads: in another process it leads elsewhere.
    QString path() const;
    // "" while the name still leads to the folder held (in the work folder: while that is still
    // the folder this process holds locked, and its page folder the one the cut made); otherwise
    // why not, in English.
    QString lost() const;
    // Removes the page files from the folder held, one after another, then the folder's name
    // where it still is this folder (one put in its place is not ours). Once stop is requested
    // (the program is ending) the rest is left to a process of its own (workfolder::discard),
    // while lost() has nothing to say: a PDF of many pages leaves as many files, and the program
    // need not wait for them. Otherwise they stay, and false with why.
    bool remove(std::stop_token stop, QString* why = nullptr);

private:
    QString m_name;
    bool m_inWorkFolder;
    sysfile::Descriptor m_holder;
    sysfile::Descriptor m_folder;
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
    // The folder made for the pages, held open; null where none could be made.
    std::shared_ptr<Pages> folder;
};

// Called for a page (numbered from 1) that was not written, with why, and the cut went on.
using PageFailed = std::function<void(qint64 page, const pagefiles::PageResult& result)>;

// Empties folder (made 0700 when missing), then writes every page of pdf into it as a page file
// only this user can read (0600). In the work folder only while its name leads to the very folder
// this process holds: otherwise nothing is removed or written, and the read fails saying so.
// Ends early when stop is requested, or at the first page the folder refuses as it would every
// page; what was written then stays, in the folder the outcome holds, for the caller to remove or
// convert.
Outcome cut(const QString& pdf, const QString& folder, std::stop_token stop, Progress& progress,
            const PageFailed& failed);

} // namespace pagecut
