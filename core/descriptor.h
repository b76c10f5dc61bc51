#pragma once

// The system's own handles of files and folders, closed when their scope ends.

#include <QString>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sysfile {

// An open file descriptor; -1 for none.
struct Descriptor {
    int fd = -1;

    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct CloseListing {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// The listing of an open folder.
using Listing = std::unique_ptr<DIR, CloseListing>;

// The listing of the folder open as fd, which it takes over (and closes when it cannot list it);
// null when the folder cannot be listed.
inline Listing openListing(int fd) {
    if (fd < 0)
        return nullptr;
    Listing listing(::fdopendir(fd));
    if (!listing)
        ::close(fd);
    return listing;
}

// A path to what fd is open as, through this process's own descriptor table: it leads there
// whatever the file's names lead to meanwhile. Only for this process, and for a child that
// inherits fd under the same number.
inline QString pathThrough(int fd) {
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

// Whether the folders open as a and b are one folder.
inline bool sameFolder(int a, int b) {
    struct stat first;
    struct stat second;
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISDIR(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether named is the status of the folder open as fd.
inline bool isFolder(const struct stat& named, int fd) {
    struct stat held;
    return S_ISDIR(named.st_mode) && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Whether name in the folder open as holderFd is, at this moment, the folder open as fd itself:
// not a link to it, nor another folder put in its place.
inline bool namesFolder(int holderFd, const char* name, int fd) {
    struct stat named;
    return ::fstatat(holderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && isFolder(named, fd);
}

// Whether path, a link in it followed as an open would follow it, leads at this moment to the
// folder open as fd. Opens nothing: a tight open-files limit never makes it answer no.
inline bool leadsToFolder(const char* path, int fd) {
    struct stat named;
    return ::stat(path, &named) == 0 && isFolder(named, fd);
}

} // namespace sysfile
