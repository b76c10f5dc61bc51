#pragma once

// Whether other connections are getting on with their writes to a database file: a wait for its
// lock that runs out while they are can be taken up again, for a wait that runs out while nobody
// writes means a lock held by someone who is not getting on.

#include <QString>
#include <ctime>
#include <sys/types.h>

namespace writeprogress {

// What the file and its journals look like now; equal stamps mean nothing was written between.
struct Stamp {
    struct Part {
        bool present = false;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
    };
    Part file, journal, wal;

    bool operator==(const Stamp& other) const;
};

Stamp take(const QString& databaseFile);

} // namespace writeprogress
