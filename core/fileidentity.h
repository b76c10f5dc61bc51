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

// A file as it was at one moment: its identity and its status change time. Only the system sets
// that time (a name added or removed, a write, new permissions), so a new file that is handed an
// inode number freed meanwhile does not pass for the one that had it.
struct FileVersion {
    FileIdentity identity;
    qint64 changedNs = 0;

    auto operator<=>(const FileVersion&) const = default;
    static FileVersion of(const struct stat& st) {
        return {FileIdentity::of(st),
                qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
    }
};

// The file path leads to as the system resolves it (links followed); none when it leads nowhere.
std::optional<FileIdentity> identityOf(const QString& path);

// The same with the file's status change time.
std::optional<FileVersion> versionOf(const QString& path);
