#pragma once

// The system's own handles of files and folders, closed when their scope ends.

#include <dirent.h>
#include <memory>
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

} // namespace sysfile
