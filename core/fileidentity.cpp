/*
 * Reads a file's identity (device and inode) through stat, or its version (identity, birth time,
 * size and modification time) through statx. A birth time becomes 0 when statx does not report
 * one, or when tests hide birth times.
 */
#include "fileidentity.h"

#include <QFile>
#include <atomic>
#include <fcntl.h>
#include <sys/sysmacros.h>

namespace {

// When set, every version gets birth time 0, as on a file system that gives none.
std::atomic<bool> g_birthTimesHidden{false};

std::optional<struct stat> statOf(const QString& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// For example, 3 s and 500 ns give 3000000500.
qint64 nanoseconds(const statx_timestamp& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

// makedev joins statx's major and minor numbers into the single dev_t that stat gives.
FileVersion FileVersion::of(const struct statx& st) {
    return {{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino},
            (st.stx_mask & STATX_BTIME) && !g_birthTimesHidden.load(std::memory_order_relaxed)
                ? nanoseconds(st.stx_btime)
                : 0,
            qint64(st.stx_size),
            nanoseconds(st.stx_mtime)};
}

// flags go to statx unchanged, for example AT_SYMLINK_NOFOLLOW to read a link itself; nullopt when
// statx fails.
std::optional<FileVersion> versionAt(int folderFd, const char* name, int flags) {
    struct statx st;
    if (::statx(folderFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    return FileVersion::of(st);
}

// Follows links, as stat does; nullopt for an empty path or a failed stat.
std::optional<FileIdentity> identityOf(const QString& path) {
    const std::optional<struct stat> st = statOf(path);
    return st ? std::optional(FileIdentity::of(*st)) : std::nullopt;
}

// With AT_FDCWD, a relative path is read from the working directory, as stat would read it.
std::optional<FileVersion> versionOf(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return versionAt(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

void setBirthTimesHiddenForTesting(bool hidden) {
    g_birthTimesHidden.store(hidden, std::memory_order_relaxed);
}
