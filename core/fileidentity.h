#pragma once

// What a file is, whatever it is called: the device and inode a name leads to. Every name of one
// file (the same path spelled otherwise, a path through a linked folder, a symbolic or a hard link)
// gives the same identity, so an output can be told from its input, and a run from the files it
// wrote itself, by what they are rather than by their names.

#include <QString>
#include <compare>
#include <optional>
#include <sys/stat.h>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    auto operator<=>(const FileIdentity&) const = default;
    static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
};

// A file as it was written: its identity, birth time, size and modification time. An inode number
// freed meanwhile is handed to a new file that is born at another moment, even when it gets the
// size and modification time of the old one (a copy that keeps times, an archive unpacked); what
// tools do to a file without writing it (new permissions, extended attributes or links, as backup
// and sync tools do) leaves it the same version. On a file system that keeps no birth time the
// size and modification time alone tell versions apart.
struct FileVersion {
    FileIdentity identity;
    qint64 bornNs = 0; // 0 where the file system keeps no birth time
    qint64 size = 0;
    qint64 modifiedNs = 0;

    auto operator<=>(const FileVersion&) const = default;
    static FileVersion of(const struct statx& st);
    // The file itself, whatever its version: the identity and the birth time.
    FileVersion file() const { return {identity, bornNs, 0, 0}; }
    // Whether later, found by a later look under the same name, is this file rather than one made
    // anew meanwhile: the same identity and birth time. Without a birth time only the size and
    // modification time tell a file made anew on the freed inode from this one, so they must be
    // the same too (a file written to since then looks made anew).
    bool sameFileAs(const FileVersion& later) const {
        return bornNs != 0 ? file() == later.file() : *this == later;
    }
};

// The version of what name leads to in the folder open as folderFd (AT_FDCWD: the current folder),
// with statx's flags (AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH for folderFd itself with name ""); none
// when it cannot be told, errno then says why.
std::optional<FileVersion> versionAt(int folderFd, const char* name, int flags);

// The file path leads to as the system resolves it (links followed); none when it leads nowhere.
std::optional<FileIdentity> identityOf(const QString& path);

// The same with the file's birth time, size and modification time.
std::optional<FileVersion> versionOf(const QString& path);

// For tests only: while true, every version is made as on a file system that keeps no birth time.
void setBirthTimesHiddenForTesting(bool hidden);
