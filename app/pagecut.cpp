#include "app/pagecut.h"

#include "app/splitpages.h"
#include "core/descriptor.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/workfolder.h"
#include "pdfsplit/PDFTOOLS.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagecut {

QString pagesFolder(QString* why) {
    const QString work = workfolder::path(why);
    return work.isEmpty() ? QString() : QDir(work).filePath(QLatin1String(kFolderName));
}

Outcome cut(const QString& pdf, const QString& folder, std::stop_token stop, Progress& progress,
            const PageFailed& failed) {
    Outcome outcome;
    progress.pages.store(0);
    progress.done.store(0);
    // Pages of an earlier run must not be converted with this one.
    Functies::DeleteEntireFolder(folder, true);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        outcome.read = PdfResult::failure(PdfResult::Status::Unreadable,
                                          QStringLiteral("cannot make the folder for its pages: ") +
                                              inputfile::errorText(errno));
        return outcome;
    }

    PDFTOOLS tools;
    outcome.read = splitpages::read(tools, pdf);
    if (!outcome.read.ok())
        return outcome;
    outcome.pages = tools.iPageCount;
    progress.pages.store(outcome.pages);

    for (qint64 i = 0; i < outcome.pages; ++i) {
        if (stop.stop_requested()) {
            outcome.stopped = true;
            break;
        }
        pagefiles::PageResult page = pagefiles::cutPage(tools, i);
        if (page.ok()) {
            // A file of the process's own, read once by the run and deleted after it: written
            // without the syncing that files the user keeps get.
            const QString file =
                QDir(folder).filePath(pagefiles::pageFileName(i + 1, outcome.pages));
            QString why;
            if (inputfile::writePrivate(file, tools.sPDFdataOUT, &why))
                ++outcome.written;
            else
                page = pagefiles::PageResult::writeFailed(file, Functies::SaveError{{}, why});
        }
        // The page is written: its bytes need not be held until the next one.
        tools.sPDFdataOUT.clear();
        if (!page.ok() && failed)
            failed(i + 1, page);
        progress.done.store(i + 1);
    }
    return outcome;
}

void removePages(const QString& folder, std::stop_token stop) {
    const QByteArray path = QFile::encodeName(folder);
    bool stopped = false;
    {
        const sysfile::Listing listing = sysfile::openListing(
            ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!listing) {
            Functies::DeleteEntireFolder(folder, true); // gone already, or no folder
            return;
        }
        while (const dirent* entry = ::readdir(listing.get())) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            // What is not a file (there should be nothing else) is left to the whole removal
            // below.
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                ::unlinkat(::dirfd(listing.get()), entry->d_name, 0);
        }
    }
    if (stopped) {
        workfolder::discard(folder);
        return;
    }
    if (::rmdir(path.constData()) != 0)
        Functies::DeleteEntireFolder(folder, true);
}

} // namespace pagecut
