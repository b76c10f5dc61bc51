/*
 * Keeps a held-open folder's device, inode and modification and change times, and whether those
 * times lay more than kSettleNs before the stamp; unchanged() compares a fresh fstat against them.
 */
#include "folderstamp.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// The coarsest step of file times in common use (FAT), with the kernel's clock tick to spare.
constexpr qint64 kSettleNs = 2'100'000'000;

qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool statFolder(int folderFd, struct stat* st) {
    return folderFd >= 0 && ::fstat(folderFd, st) == 0 && S_ISDIR(st->st_mode);
}

} // namespace

FolderStamp FolderStamp::take(int folderFd) {
    FolderStamp stamp;
    struct stat st;
    timespec now{};
    // A failed fstat, a descriptor that is no folder, or an unreadable clock leaves the stamp
    // unsettled.
    if (!statFolder(folderFd, &st) || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return stamp;
    stamp.m_device = st.st_dev;
    stamp.m_inode = st.st_ino;
    stamp.m_modified = st.st_mtim;
    stamp.m_changed = st.st_ctim;
    const qint64 latest = std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
    // Example: the later time at 10.0 s and the clock at 12.5 s give 2.5 s, past 2.1 s, so
    // settled; at 11.0 s the stamp never answers unchanged.
    stamp.m_settled = nanoseconds(now) - latest > kSettleNs;
    return stamp;
}

bool FolderStamp::unchanged(int folderFd) const {
    if (!m_settled)
        return false;
    struct stat st;
    return statFolder(folderFd, &st) && st.st_dev == m_device && st.st_ino == m_inode &&
           same(st.st_mtim, m_modified) && same(st.st_ctim, m_changed);
}
