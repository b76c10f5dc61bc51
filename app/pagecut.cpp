#include "app/pagecut.h"

#include "app/splitpages.h"
#include "core/descriptor.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/workfolder.h"
#include "pdfsplit/PDFTOOLS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

namespace {

QString notOwn(const QString& workFolder) {
    return QStringLiteral("the work folder ") + workFolder +
           QStringLiteral(" is no longer this program's own (replaced meanwhile)");
}

// The folder that holds the page folder, opened; -1 with why where it cannot be. The work folder
// is taken only where its name still leads to the very folder this process holds: one swapped
// for a link or another folder meanwhile is not ours, and nothing is cut into it or removed from
// it. Another folder (a caller's own) is opened as it stands.
int openHolder(const QString& folder, QString* why) {
    const QString holder = QFileInfo(folder).absolutePath();
    if (workfolder::isCurrent(holder)) {
        const int own = workfolder::openOwn();
        if (own < 0 && why)
            *why = notOwn(holder);
        return own;
    }
    const int fd =
        ::open(QFile::encodeName(holder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && why)
        *why = holder + ": " + inputfile::errorText(errno);
    return fd;
}

} // namespace

Outcome cut(const QString& pdf, const QString& folder, std::stop_token stop, Progress& progress,
            const PageFailed& failed) {
    Outcome outcome;
    progress.pages.store(0);
    progress.done.store(0);
    const QString name = QFileInfo(folder).fileName();
    QString why;
    const sysfile::Descriptor holder(openHolder(folder, &why));
    if (holder.fd < 0) {
        outcome.read =
            PdfResult::failure(PdfResult::Status::Unreadable,
                               QStringLiteral("cannot make the folder for its pages: ") + why);
        return outcome;
    }
    // Pages of an earlier run must not be converted with this one.
    workfolder::removeAt(holder.fd, name);
    // Written into the folder made here, whatever its name leads to meanwhile.
    const QByteArray encoded = QFile::encodeName(name);
    const sysfile::Descriptor pages(::mkdirat(holder.fd, encoded.constData(), 0700) != 0
                                        ? -1
                                        : ::openat(holder.fd, encoded.constData(),
                                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (pages.fd < 0) {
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
            const QString pageName = pagefiles::pageFileName(i + 1, outcome.pages);
            const QString file = QDir(folder).filePath(pageName);
            QString why;
            int code = 0;
            if (inputfile::writePrivateAt(pages.fd, pageName, tools.sPDFdataOUT, &why, &code))
                ++outcome.written;
            else
                page = pagefiles::PageResult::writeFailed(file, Functies::SaveError{{}, why, code});
        }
        // The page is written: its bytes need not be held until the next one.
        tools.sPDFdataOUT.clear();
        progress.done.store(i + 1);
        if (page.ok())
            continue;
        if (splitpages::folderRefusesEveryPageAt(page, pages.fd)) {
            // Every page after it would fail the same way, and be told once for each.
            outcome.folderRefused = splitpages::PageFailure{i + 1, page};
            break;
        }
        if (failed)
            failed(i + 1, page);
    }
    return outcome;
}

bool removePages(const QString& folder, std::stop_token stop, QString* why) {
    const QByteArray name = QFile::encodeName(QFileInfo(folder).fileName());
    const sysfile::Descriptor holder(openHolder(folder, why));
    if (holder.fd < 0)
        return false;
    bool stopped = false;
    {
        const sysfile::Listing listing = sysfile::openListing(
            ::openat(holder.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!listing) {
            // Gone already, or no folder (a link, say: it alone goes).
            workfolder::removeAt(holder.fd, QFile::decodeName(name));
            return true;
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
        if (workfolder::discard(folder))
            return true;
        if (why)
            *why = notOwn(QFileInfo(folder).absolutePath());
        return false;
    }
    if (::unlinkat(holder.fd, name.constData(), AT_REMOVEDIR) != 0)
        workfolder::removeAt(holder.fd, QFile::decodeName(name));
    return true;
}

} // namespace pagecut
