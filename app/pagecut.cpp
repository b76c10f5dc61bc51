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
#include <utility>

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

QString unreachable(const QString& what, const QString& folder) {
    return what + folder +
           QStringLiteral(" can no longer be reached (replaced or removed meanwhile)");
}

// The folder that holds the page folder, opened; -1 with why where it cannot be. The work folder
// is taken only where its name still leads to the very folder this process holds: one swapped
// for a link or another folder meanwhile is not ours, and nothing is cut into it or removed from
// it. Another folder (a caller's own) is opened as it stands. inWorkFolder tells which it is.
int openHolder(const QString& folder, QString* why, bool* inWorkFolder) {
    const QString holder = QFileInfo(folder).absolutePath();
    *inWorkFolder = workfolder::isCurrent(holder);
    if (*inWorkFolder) {
        int shortage = 0;
        const int own = workfolder::openOwn(&shortage);
        if (own < 0 && why)
            *why = shortage != 0 ? holder + ": " + inputfile::errorText(shortage) : notOwn(holder);
        return own;
    }
    const int fd =
        ::open(QFile::encodeName(holder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && why)
        *why = holder + ": " + inputfile::errorText(errno);
    return fd;
}

} // namespace

Pages::Pages(QString name, int holderFd, int folderFd, bool inWorkFolder)
    : m_name(std::move(name)), m_inWorkFolder(inWorkFolder), m_holder(holderFd),
      m_folder(folderFd) {}

QString Pages::path() const {
    return sysfile::pathThrough(m_folder.fd);
}

QString Pages::lost() const {
    const QFileInfo named(m_name);
    const QString holderName = named.absolutePath();
    // The work folder as this process holds it now: none, or a new one, once its name led
    // elsewhere and the holder let go of it. Looked up without a descriptor: one refused under a
    // tight open-files limit would pass for a folder replaced.
    const bool reached =
        m_inWorkFolder
            ? workfolder::isOwn(m_holder.fd)
            : sysfile::leadsToFolder(QFile::encodeName(holderName).constData(), m_holder.fd);
    if (!reached)
        return unreachable(m_inWorkFolder ? QStringLiteral("the work folder ")
                                          : QStringLiteral("the folder "),
                           holderName);
    if (!sysfile::namesFolder(m_holder.fd, QFile::encodeName(named.fileName()).constData(),
                              m_folder.fd))
        return unreachable(QStringLiteral("the folder of the pages "), m_name);
    return QString();
}

bool Pages::remove(std::stop_token stop, QString* why) {
    const QByteArray name = QFile::encodeName(QFileInfo(m_name).fileName());
    bool stopped = false;
    {
        const sysfile::Listing listing =
            sysfile::openListing(::openat(m_folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (listing) {
            const dirent* entry = ::readdir(listing.get());
            if (!entry)
                break;
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0)
                continue;
            // What is not a file (there should be nothing else) goes with what is in it, from
            // descriptors only.
            if (::unlinkat(::dirfd(listing.get()), entry->d_name, 0) != 0 &&
                (errno == EISDIR || errno == EPERM))
                workfolder::removeAt(::dirfd(listing.get()), QFile::decodeName(entry->d_name));
        }
    }
    if (stopped) {
        // Moved out under its name, so only while that still leads to this very folder.
        const QString gone = lost();
        int shortage = 0;
        if (gone.isEmpty() && workfolder::discard(m_name, &shortage))
            return true;
        // Left for want of a descriptor, they go with the work folder when the program ends.
        if (why)
            *why = !gone.isEmpty() ? gone
                   : shortage != 0 ? m_name + ": " + inputfile::errorText(shortage)
                                   : notOwn(QFileInfo(m_name).absolutePath());
        return false;
    }
    if (sysfile::namesFolder(m_holder.fd, name.constData(), m_folder.fd))
        ::unlinkat(m_holder.fd, name.constData(), AT_REMOVEDIR);
    return true;
}

Outcome cut(const QString& pdf, const QString& folder, std::stop_token stop, Progress& progress,
            const PageFailed& failed) {
    Outcome outcome;
    progress.pages.store(0);
    progress.done.store(0);
    const QString name = QFileInfo(folder).fileName();
    QString why;
    bool inWorkFolder = false;
    sysfile::Descriptor holder(openHolder(folder, &why, &inWorkFolder));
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
    const int made = ::mkdirat(holder.fd, encoded.constData(), 0700) != 0
                         ? -1
                         : ::openat(holder.fd, encoded.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made < 0) {
        outcome.read = PdfResult::failure(PdfResult::Status::Unreadable,
                                          QStringLiteral("cannot make the folder for its pages: ") +
                                              inputfile::errorText(errno));
        return outcome;
    }
    outcome.folder =
        std::make_shared<Pages>(folder, std::exchange(holder.fd, -1), made, inWorkFolder);
    const int pages = outcome.folder->descriptor();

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
            if (inputfile::writePrivateAt(pages, pageName, tools.sPDFdataOUT, &why, &code))
                ++outcome.written;
            else
                page = pagefiles::PageResult::writeFailed(file, Functies::SaveError{{}, why, code});
        }
        // The page is written: its bytes need not be held until the next one.
        tools.sPDFdataOUT.clear();
        progress.done.store(i + 1);
        if (page.ok())
            continue;
        if (splitpages::folderRefusesEveryPageAt(page, pages)) {
            // Every page after it would fail the same way, and be told once for each.
            outcome.folderRefused = splitpages::PageFailure{i + 1, page};
            break;
        }
        if (failed)
            failed(i + 1, page);
    }
    return outcome;
}

} // namespace pagecut
