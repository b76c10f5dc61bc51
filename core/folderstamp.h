#pragma once

// Whether a folder's entries can have changed since it was listed, from the folder's own status:
// adding, removing or renaming an entry sets the folder's change times, and so does moving the
// folder itself. A run over a folder asks this before every item instead of listing the folder
// again. The folder is one held open, so what is asked of is the folder listed, whatever its name
// leads to meanwhile.

#include <QtGlobal>
#include <ctime>
#include <sys/types.h>

class FolderStamp {
public:
    // Not taken: unchanged() is always false.
    FolderStamp() = default;

    // Taken just before the folder open as folderFd is listed.
    static FolderStamp take(int folderFd);

    // True only when the folder open as folderFd surely holds the entries it held when the stamp
    // was taken: the same folder with the same change times, and those times lay so far before the
    // stamp that a later change cannot have been given the same ones (file systems keep times in
    // steps, of up to two seconds). False whenever that cannot be told.
    bool unchanged(int folderFd) const;

private:
    bool m_settled = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    timespec m_modified{};
    timespec m_changed{};
};
