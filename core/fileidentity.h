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

// A file as it was written: its identity, size and modification time. A new file that is handed an
// inode number freed meanwhile is written at another moment; what tools do to a file without
// writing it (new permissions, extended attributes or links, as backup and sync tools do) leaves
// it the same version.
struct FileVersion {
    FileIdentity identity;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    auto operator<=>(const FileVersion&) const = default;
    static FileVersion of(const struct stat& st) {
        return {FileIdentity::of(st), qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
};

// The file path leads to as the system resolves it (links followed); none when it leads nowhere.
std::optional<FileIdentity> identityOf(const QString& path);

// The same with the file's size and modification time.
std::optional<FileVersion> versionOf(const QString& path);
