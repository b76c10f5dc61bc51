#include "filefunctions.h"

#include "descriptor.h"
#include "inputfile.h"
#include "newfile.h"
#include "reasontexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Functies {

namespace {

using sysfile::Descriptor;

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

// The first save of the process into a folder removes what killed writers left there; later
// ones need not look again (a folder of many outputs would be read for every one).
void removeLeftTemporariesOnce(int folderFd) {
    struct stat st;
    if (::fstat(folderFd, &st) != 0)
        return;
    static std::mutex mutex;
    static std::set<std::pair<dev_t, ino_t>> done;
    {
        const std::lock_guard lock(mutex);
        if (!done.insert({st.st_dev, st.st_ino}).second)
            return;
    }
    newfile::removeLeftTemporaries(folderFd);
}

} // namespace

QString SaveError::describe(const QString& file) const {
    QString text = file;
    if (!refusal.isEmpty())
        text += u' ' + refusal;
    if (!cause.isEmpty())
        text += QStringLiteral(": ") + cause;
    return text;
}

QString SaveError::describeInLanguage(const QString& file) const {
    QString text = file;
    if (!refusal.isEmpty())
        text += u' ' + reasontexts::inLanguage(refusal);
    if (!cause.isEmpty())
        text += QStringLiteral(": ") + reasontexts::inLanguage(cause);
    return text;
}

bool bOpslaanFile(const QString& file, const QByteArray& data, SaveError* error, SaveGuard* guard) {
    SaveError unused;
    SaveError& why = error ? *error : unused;
    why = SaveError();
    if (guard)
        guard->written.reset();
    const FileIdentity* input = guard && guard->input ? &*guard->input : nullptr;
    const auto isTheInput = [&why] {
        why.refusal = QStringLiteral("is the input file, under this or another name");
        return false;
    };
    const auto failed = [&why](int code) {
        why.cause = inputfile::errorText(code);
        why.code = code;
        return false;
    };
    if (file.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(file);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    if (name.isEmpty())
        return failed(EISDIR);
    // A file under such a name would be taken for one a killed save left, and removed.
    if (newfile::isTemporaryName(name)) {
        why.refusal = QStringLiteral("has a name reserved for temporary files");
        return false;
    }
    // Every step works from the folder as it was opened, so the name cannot be taken elsewhere
    // halfway by a folder renamed meanwhile. O_PATH: a folder that may be written but not read
    // can still be written.
    Descriptor folder;
    folder.fd = ::open(folderOf(target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0)
        return failed(errno);
    // An output never takes the place of what it is made from, whatever name leads to it.
    if (struct stat resolved; input && ::fstatat(folder.fd, name.constData(), &resolved, 0) == 0 &&
                              FileIdentity::of(resolved) == *input)
        return isTheInput();
    // Only a regular file is replaced. A link is not followed: a name planted in the output
    // folder must not make the program overwrite whatever it points to.
    newfile::Replaced replaced;
    struct stat existing;
    if (::fstatat(folder.fd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode))
            return failed(EISDIR);
        if (!S_ISREG(existing.st_mode)) {
            why.refusal = S_ISLNK(existing.st_mode) ? QStringLiteral("is a link")
                                                    : QStringLiteral("is not a regular file (%1)")
                                                          .arg(inputfile::kindOf(existing.st_mode));
            return false;
        }
        replaced = {true, mode_t(existing.st_mode & 0777)};
    } else if (errno != ENOENT) {
        return failed(errno);
    }

    removeLeftTemporariesOnce(folder.fd);
    FileVersion written;
    if (const int code = newfile::put(folder.fd, name, data, replaced, input, &written); code != 0)
        return code == newfile::kKeptFile ? isTheInput() : failed(code);
    if (guard)
        guard->written = written;
    if (t_batch) {
        t_batch->m_folders.insert(folderOf(target));
        return true;
    }
    if (const int code = syncFolder(folderOf(target)); code != 0) {
        why.refusal = QStringLiteral("was written, but its folder cannot be synced");
        return failed(code);
    }
    return true;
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

QString UnsyncedFolder::describe() const {
    return folder + QStringLiteral(": ") + cause;
}

QString UnsyncedFolder::describeInLanguage() const {
    return folder + QStringLiteral(": ") + reasontexts::inLanguage(cause);
}

bool FolderSyncBatch::flush(QString* why) {
    UnsyncedFolder unsynced;
    if (flush(&unsynced))
        return true;
    if (why)
        *why = unsynced.describe();
    return false;
}

bool FolderSyncBatch::flush(UnsyncedFolder* unsynced) {
    bool ok = true;
    for (const QByteArray& folder : std::as_const(m_folders)) {
        const int code = syncFolder(folder);
        if (code != 0 && ok) {
            ok = false;
            if (unsynced)
                *unsynced = {QFile::decodeName(folder), inputfile::errorText(code)};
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
