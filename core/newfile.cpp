#include "newfile.h"

#include "descriptor.h"
#include "inputfile.h"

#include <QList>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace newfile {

namespace {

constexpr char kPrefix[] = ".brunvelt-";
constexpr char kSuffix[] = ".tmp";
constexpr int kRandomLength = 10;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr qsizetype kNameLength =
    qsizetype(sizeof kPrefix - 1) + kRandomLength + qsizetype(sizeof kSuffix - 1);
// A clash of ten random letters is next to impossible; a hundred means something else is wrong.
constexpr int kAttempts = 100;

using sysfile::Descriptor;

QByteArray temporaryName() {
    QByteArray name(kPrefix);
    for (int i = 0; i < kRandomLength; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name + kSuffix;
}

// An unnamed file is named through /proc; without it, files get a temporary name instead.
bool canNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Gives the unnamed file open as fd the name in the folder; 0 or the error number.
int link(int fd, int folderFd, const QByteArray& name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Takes the writer's lock, held until the descriptor is closed; false when another process holds
// it. Never waits: a lock that cannot be had at once (a file system whose locks wait on a server)
// must not hold up the write. On a file system without locks there is none, and
// removeLeftTemporaries() cannot take one either: it then removes nothing.
bool lock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            return true;
    }
    return true;
}

// Whether a failed fchmod() of the new file open as fd, with code, says the file system keeps no
// permissions (a FAT mount, say) rather than that the change was refused. Such a file system
// shows every file with the same fixed permissions, so there is nothing to keep. EPERM counts only
// for a file of this process's own user: one that keeps permissions never refuses the owner of a
// file just made.
bool keepsNoPermissions(int fd, int code) {
    if (code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP)
        return true;
    struct stat st;
    return code == EPERM && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

// Gives the new file the permissions of the one it replaces.
int keepPermissions(int fd, const Replaced& replaced) {
    if (!replaced.exists || ::fchmod(fd, replaced.mode) == 0)
        return 0;
    const int code = errno;
    return keepsNoPermissions(fd, code) ? 0 : code;
}

// Every write is checked and the bytes are on disk before the file gets the target's name, so a
// full disk or a power cut can never leave a truncated file in the old one's place.
int fill(int fd, const QByteArray& data, const Replaced& replaced) {
    if (const int code = keepPermissions(fd, replaced); code != 0)
        return code;
    if (!inputfile::writeAll(fd, data))
        return errno;
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

// The permissions the new file is made with: never wider than those it will end with.
mode_t creationMode(const Replaced& replaced) {
    return replaced.exists ? replaced.mode : mode_t(0666);
}

// Whether name in the folder holds keep itself. Not through a link: rename() replaces a link, never
// what it points to.
bool holds(int folderFd, const QByteArray& name, const FileIdentity* keep) {
    struct stat st;
    return keep && ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileIdentity::of(st) == *keep;
}

// Moves the file under temporary to name in one step; a temporary name that cannot move goes, and
// so does one whose move would replace keep. rename() replaces a link that appeared meanwhile
// under name itself, never what it points to.
int rename(int folderFd, const QByteArray& temporary, const QByteArray& name,
           const FileIdentity* keep) {
    if (holds(folderFd, name, keep)) {
        ::unlinkat(folderFd, temporary.constData(), 0);
        return kKeptFile;
    }
    if (::renameat(folderFd, temporary.constData(), folderFd, name.constData()) == 0)
        return 0;
    const int code = errno;
    ::unlinkat(folderFd, temporary.constData(), 0);
    return code;
}

// code, and on success the file open as fd as it is now, under its name, into written.
int named(int code, int fd, FileVersion* written) {
    if (code == 0 && written) {
        if (const std::optional<FileVersion> now = versionAt(fd, "", AT_EMPTY_PATH))
            *written = *now;
    }
    return code;
}

} // namespace

int Unnamed::write(int folderFd, const QByteArray& data, const Replaced& replaced) {
    close();
    if (!canNameUnnamedFiles())
        return kNoUnnamedFiles;
    m_file.fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode(replaced));
    if (m_file.fd < 0) {
        const int code = errno;
        // Older kernels take O_TMPFILE for a folder opened for writing.
        return code == EOPNOTSUPP || code == EISDIR || code == EINVAL ? kNoUnnamedFiles : code;
    }
    // Locked before it has a name: it can never be taken for a left one. No one else can reach
    // the file to hold its lock.
    lock(m_file.fd);
    if (const int code = fill(m_file.fd, data, replaced); code != 0) {
        close();
        return code;
    }
    m_for = replaced;
    return 0;
}

int Unnamed::give(int folderFd, const QByteArray& name, const Replaced& replaced,
                  const FileIdentity* keep, FileVersion* written) {
    const auto closed = qScopeGuard([this] { close(); });
    if (!fits(replaced))
        return EBADF;
    const int fd = m_file.fd;
    // The file under the name may have changed since this one was made: it takes the permissions
    // of the one it replaces now.
    if (replaced.exists && !(m_for.exists && m_for.mode == replaced.mode)) {
        if (const int code = keepPermissions(fd, replaced); code != 0)
            return code;
    }
    if (!replaced.exists) {
        // Named at once, whole: nothing else ever shows.
        const int code = link(fd, folderFd, name);
        if (code != EEXIST)
            return named(code, fd, written);
        // A file appeared under the name meanwhile: it is replaced as one that was there.
    }
    // link() cannot replace a name; rename() can, from a name of the file's own. The file is
    // whole under that name, and the lock shows its writer is alive until it has moved on.
    for (int attempt = 1;; ++attempt) {
        const QByteArray temporary = temporaryName();
        const int code = link(fd, folderFd, temporary);
        if (code == 0)
            return named(rename(folderFd, temporary, name, keep), fd, written);
        if (code != EEXIST || attempt == kAttempts)
            return code;
    }
}

void Unnamed::close() {
    if (m_file.fd >= 0)
        ::close(std::exchange(m_file.fd, -1));
    m_for = Replaced();
}

namespace {

// The file made without a name. unsupported tells a file system that cannot make one.
int putUnnamed(int folderFd, const QByteArray& name, const QByteArray& data,
               const Replaced& replaced, const FileIdentity* keep, FileVersion* written,
               bool* unsupported) {
    Unnamed file;
    const int code = file.write(folderFd, data, replaced);
    *unsupported = code == kNoUnnamedFiles;
    if (code != 0)
        return code;
    return file.give(folderFd, name, replaced, keep, written);
}

// The file made under a temporary name, where the file system cannot make one without.
int putNamed(int folderFd, const QByteArray& name, const QByteArray& data, const Replaced& replaced,
             const FileIdentity* keep, FileVersion* written) {
    Descriptor file;
    QByteArray temporary;
    for (int attempt = 1;; ++attempt) {
        temporary = temporaryName();
        file.fd =
            ::openat(folderFd, temporary.constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode(replaced));
        if (file.fd < 0) {
            if (errno != EEXIST || attempt == kAttempts)
                return errno;
            continue;
        }
        // Between its making and its lock, another process's first write into the folder may
        // have taken it for a left one: then it holds the lock, or has removed the file already,
        // and the file is made again under another name.
        struct stat st;
        if (lock(file.fd) && ::fstat(file.fd, &st) == 0 && st.st_nlink > 0)
            break;
        ::unlinkat(folderFd, temporary.constData(), 0);
        ::close(file.fd);
        file.fd = -1;
        if (attempt == kAttempts)
            return ENOENT;
    }
    if (const int code = fill(file.fd, data, replaced); code != 0) {
        ::unlinkat(folderFd, temporary.constData(), 0);
        return code;
    }
    // Moved while still locked: unlocked, it could be taken for a left one before it has moved.
    return named(rename(folderFd, temporary, name, keep), file.fd, written);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the file under the temporary name when its writer is gone.
bool removeIfLeft(int folderFd, const QByteArray& name) {
    struct stat named;
    // Only a regular file is opened: opening a device can set it going.
    if (::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode))
        return false;
    Descriptor file;
    file.fd = ::openat(folderFd, name.constData(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !sameFile(opened, named))
        return false;
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
        return false; // its writer is alive
    // A writer lets go of its lock only once its file has left the temporary name: a file found
    // under it before and locked after may be an output by now.
    struct stat now;
    if (::fstatat(folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(now, opened))
        return false;
    return ::unlinkat(folderFd, name.constData(), 0) == 0;
}

} // namespace

int put(int folderFd, const QByteArray& name, const QByteArray& data, const Replaced& replaced,
        const FileIdentity* keep, FileVersion* written) {
    bool unsupported = false;
    const int code = putUnnamed(folderFd, name, data, replaced, keep, written, &unsupported);
    if (!unsupported)
        return code;
    return putNamed(folderFd, name, data, replaced, keep, written);
}

bool isTemporaryName(const QByteArray& name) {
    if (name.size() != kNameLength || !name.startsWith(kPrefix) || !name.endsWith(kSuffix))
        return false;
    const QByteArray random = name.mid(qsizetype(sizeof kPrefix - 1), kRandomLength);
    return std::all_of(random.cbegin(), random.cend(),
                       [](char c) { return c != '\0' && std::strchr(kLetters, c) != nullptr; });
}

int removeLeftTemporaries(int folderFd) {
    QList<QByteArray> names;
    {
        const sysfile::Listing listing =
            sysfile::openListing(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!listing)
            return 0;
        while (const dirent* entry = ::readdir(listing.get())) {
            const QByteArray name(entry->d_name);
            if (isTemporaryName(name))
                names << name;
        }
    }
    int removed = 0;
    for (const QByteArray& name : std::as_const(names))
        removed += removeIfLeft(folderFd, name) ? 1 : 0;
    return removed;
}

} // namespace newfile
