#pragma once

// A child process brought to the edge of its memory: its address space capped just above what it
// takes now, and every block of the heap that is left taken (the heaps of other threads hold room
// the limit does not show), then a few given back for what is to run before the edge. Only in a
// child: the blocks stay taken until it ends.

#include "core/memoryroom.h"

#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace littleroom {

// Gives back blocksBack blocks of 32 KiB. False where the limit could not be set.
inline bool leave(int blocksBack) {
    static std::vector<void*> ballast;
    ballast.reserve(1 << 20);
    const qint64 inUse = memoryroom::inUse();
    const rlimit tight{rlim_t(inUse + (64 << 10)), rlim_t(inUse + (64 << 10))};
    if (inUse == 0 || ::setrlimit(RLIMIT_AS, &tight) != 0)
        return false;
    constexpr size_t kBlock = 32 * 1024;
    while (void* block = std::malloc(kBlock))
        ballast.push_back(block);
    for (int i = 0; i < blocksBack && !ballast.empty(); ++i) {
        std::free(ballast.back());
        ballast.pop_back();
    }
    return true;
}

} // namespace littleroom
