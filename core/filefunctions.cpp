#include "filefunctions.h"

#include "inputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Functies {

namespace {

// Closes the descriptor when the scope ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A new file beside target under a name of its own, made with the usual mode (0666 less the
// umask) and never through a link. -1 when none can be made.
int createBeside(const QByteArray& target, QByteArray* made) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = target + '.';
        for (int i = 0; i < 6; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *made = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

thread_local FolderSyncBatch* t_batch = nullptr;

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Syncs folder, so that a name just put there is on disk; 0 or the platform's error number. File
// systems that cannot sync a folder keep their names as they keep them.
int syncFolder(const QByteArray& folder) {
    Descriptor dir;
    dir.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0)
        return errno;
    if (::fsync(dir.fd) == 0 || errno == EINVAL || errno == ENOTSUP)
        return 0;
    return errno;
}

} // namespace

bool bOpslaanFile(const QString& file, const QByteArray& data, QString* refused) {
    if (refused)
        refused->clear();
    if (file.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(file);
    // Only a regular file is replaced. A link is not followed: a name planted in the output
    // folder must not make the program overwrite whatever it points to. A folder fails below,
    // when the new file cannot take its place.
    struct stat existing;
    const bool exists = ::lstat(target.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        if (refused)
            *refused = S_ISLNK(existing.st_mode) ? QStringLiteral("is a link")
                                                 : QStringLiteral("is not a regular file (%1)")
                                                       .arg(inputfile::kindOf(existing.st_mode));
        return false;
    }

    QByteArray temporary;
    Descriptor out;
    out.fd = createBeside(target, &temporary);
    if (out.fd < 0)
        return false;
    // Every write is checked and the bytes are on disk before the name is taken, so a full disk
    // or a power cut can never leave a truncated file in the old one's place.
    const bool written = (!exists || ::fchmod(out.fd, existing.st_mode & 0777) == 0) &&
                         inputfile::writeAll(out.fd, data) && ::fdatasync(out.fd) == 0;
    const int closed = ::close(out.fd);
    out.fd = -1;
    // rename() replaces a link that appeared meanwhile itself, never its target.
    if (!written || closed != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    if (t_batch) {
        t_batch->m_folders.insert(folderOf(target));
        return true;
    }
    return syncFolder(folderOf(target)) == 0;
}

namespace {

// Removes one item that is not a folder (a link counts as a file: its target is never touched);
// 0 or the platform's error number.
int removeItem(const QByteArray& path) {
    return ::unlink(path.constData()) == 0 ? 0 : errno;
}

} // namespace

FolderSyncBatch::FolderSyncBatch() : m_outer(t_batch) {
    t_batch = this;
}

FolderSyncBatch::~FolderSyncBatch() {
    flush();
    t_batch = m_outer;
}

bool FolderSyncBatch::flush(QString* why) {
    bool ok = true;
    for (const QByteArray& folder : std::as_const(m_folders)) {
        const int code = syncFolder(folder);
        if (code != 0 && ok) {
            ok = false;
            if (why)
                *why = QFile::decodeName(folder) + QStringLiteral(": ") +
                       QString::fromLocal8Bit(std::strerror(code));
        }
    }
    m_folders.clear();
    return ok;
}

int DeleteEntireFolder(const QString& folder, bool continueOnError) {
    if (folder.isEmpty())
        return 0;
    const QByteArray path = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode))
        return removeItem(path);

    QStringList files;
    QStringList folders;
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : items) {
        struct stat itemStat;
        if (::lstat(QFile::encodeName(item.absoluteFilePath()).constData(), &itemStat) != 0)
            continue;
        (S_ISDIR(itemStat.st_mode) ? folders : files) << item.absoluteFilePath();
    }

    int firstError = 0;
    for (const QString& f : files) {
        const int code = removeItem(QFile::encodeName(f));
        if (code != 0) {
            if (!continueOnError)
                return code;
            if (firstError == 0)
                firstError = code;
        }
    }
    for (const QString& sub : folders) {
        const int code = DeleteEntireFolder(sub, continueOnError);
        if (code != 0) {
            if (!continueOnError)
                return code;
            if (firstError == 0)
                firstError = code;
        }
    }
    if (firstError != 0)
        return firstError;
    return ::rmdir(path.constData()) == 0 ? 0 : errno;
}

QString Repeat(const QString& text, qint64 n) {
    if (n < 1 || text.isEmpty())
        return QString();
    if (n == 1)
        return text;
    const qint64 target = n * text.size();
    QString p = text;
    while (p.size() < (target + 1) / 2)
        p += p;
    return p + p.left(target - p.size());
}

} // namespace Functies
