#include "filefunctions.h"

#include "descriptor.h"
#include "inputfile.h"
#include "newfile.h"
#include "outputahead.h"
#include "outputfolder.h"
#include "reasontexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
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

// Syncs the folder open for reading as fd, so that a name just put there is on disk; 0 or the
// platform's error number. File systems that cannot sync a folder keep their names as they keep
// them.
int syncOpen(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP)
        return 0;
    return errno;
}

// The same for the folder of that name.
int syncFolder(const QByteArray& folder) {
    const Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.fd < 0 ? errno : syncOpen(dir.fd);
}

// The same for a held folder; one held only as a place to work in (O_PATH) is opened for reading
// through its handle, which it may not allow, as it may not by its name.
int syncHeld(const OutputFolder& folder) {
    if (folder.readable())
        return syncOpen(folder.fd());
    const Descriptor dir(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.fd < 0 ? errno : syncOpen(dir.fd);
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

namespace {

bool failed(SaveError& why, int code) {
    why.cause = inputfile::errorText(code);
    why.code = code;
    return false;
}

// Whether name may be saved under at all, before its folder is looked at.
bool nameAllowed(const QByteArray& name, SaveError& why) {
    if (name.isEmpty())
        return failed(why, EISDIR);
    // A file under such a name would be taken for one a killed save left, and removed.
    if (newfile::isTemporaryName(name)) {
        why.refusal = QStringLiteral("has a name reserved for temporary files");
        return false;
    }
    return true;
}

// The steps of a save that work from the folder open as folderFd, so the name cannot be taken
// elsewhere halfway by a folder renamed meanwhile. ahead, when given, is the file written ahead
// for this save in that folder: named where it fits what the name holds, closed otherwise.
bool saveIn(int folderFd, const QByteArray& name, const QByteArray& data, SaveError& why,
            SaveGuard* guard, newfile::Unnamed* ahead = nullptr) {
    const FileIdentity* input = guard && guard->input ? &*guard->input : nullptr;
    const auto isTheInput = [&why] {
        why.refusal = QStringLiteral("is the input file, under this or another name");
        return false;
    };
    // An output never takes the place of what it is made from, whatever name leads to it.
    if (struct stat resolved; input && ::fstatat(folderFd, name.constData(), &resolved, 0) == 0 &&
                              FileIdentity::of(resolved) == *input)
        return isTheInput();
    // Only a regular file is replaced. A link is not followed: a name planted in the output
    // folder must not make the program overwrite whatever it points to.
    newfile::Replaced replaced;
    struct stat existing;
    if (::fstatat(folderFd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode))
            return failed(why, EISDIR);
        if (!S_ISREG(existing.st_mode)) {
            why.refusal = S_ISLNK(existing.st_mode) ? QStringLiteral("is a link")
                                                    : QStringLiteral("is not a regular file (%1)")
                                                          .arg(inputfile::kindOf(existing.st_mode));
            return false;
        }
        replaced = {true, mode_t(existing.st_mode & 0777)};
    } else if (errno != ENOENT) {
        return failed(why, errno);
    }

    removeLeftTemporariesOnce(folderFd);
    FileVersion written;
    int code;
    if (ahead && ahead->fits(replaced)) {
        code = ahead->give(folderFd, name, replaced, input, &written);
    } else {
        if (ahead)
            ahead->close();
        code = newfile::put(folderFd, name, data, replaced, input, &written);
    }
    if (code != 0)
        return code == newfile::kKeptFile ? isTheInput() : failed(why, code);
    if (guard)
        guard->written = written;
    return true;
}

// Starts a save: nothing said yet, nothing written.
SaveError& startSave(SaveError* error, SaveError& unused, SaveGuard* guard) {
    SaveError& why = error ? *error : unused;
    why = SaveError();
    if (guard)
        guard->written.reset();
    return why;
}

bool syncFailed(SaveError& why, int code) {
    why.refusal = QStringLiteral("was written, but its folder cannot be synced");
    return failed(why, code);
}

} // namespace

bool bOpslaanFile(const QString& file, const QByteArray& data, SaveError* error, SaveGuard* guard) {
    SaveError unused;
    SaveError& why = startSave(error, unused, guard);
    if (file.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(file);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    if (!nameAllowed(name, why))
        return false;
    // Every step works from the folder as it was opened. O_PATH: a folder that may be written but
    // not read can still be written.
    Descriptor folder;
    folder.fd = ::open(folderOf(target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0)
        return failed(why, errno);
    if (!saveIn(folder.fd, name, data, why, guard))
        return false;
    if (t_batch) {
        t_batch->m_folders.insert(folderOf(target));
        return true;
    }
    if (const int code = syncFolder(folderOf(target)); code != 0)
        return syncFailed(why, code);
    return true;
}

bool bOpslaanFile(const OutputFolder& folder, const QString& fileName, const QByteArray& data,
                  SaveError* error, SaveGuard* guard) {
    SaveError unused;
    SaveError& why = startSave(error, unused, guard);
    const QByteArray name = QFile::encodeName(fileName);
    if (!nameAllowed(name, why))
        return false;
    if (name.contains('/') || name == "." || name == "..") {
        why.refusal = QStringLiteral("is not a name inside its folder");
        return false;
    }
    if (folder.fd() < 0)
        return failed(why, folder.openError());
    newfile::Unnamed* ahead =
        guard && guard->ahead ? guard->ahead->takeFor(folder, name, data) : nullptr;
    if (!saveIn(folder.fd(), name, data, why, guard, ahead))
        return false;
    if (t_batch) {
        std::vector<OutputFolder>& held = t_batch->m_held;
        if (std::none_of(held.cbegin(), held.cend(),
                         [&folder](const OutputFolder& f) { return f.sameHandle(folder); }))
            held.push_back(folder);
        return true;
    }
    if (const int code = syncHeld(folder); code != 0)
        return syncFailed(why, code);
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
    const auto synced = [&](int code, const QString& folder) {
        if (code != 0 && ok) {
            ok = false;
            if (unsynced)
                *unsynced = {folder, inputfile::errorText(code)};
        }
    };
    for (const QByteArray& folder : m_folders)
        synced(syncFolder(folder), QFile::decodeName(folder));
    for (const OutputFolder& folder : m_held)
        synced(syncHeld(folder), folder.name());
    m_folders.clear();
    m_held.clear();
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
