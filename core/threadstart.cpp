#include "threadstart.h"

#include "caught.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace threadstart {

namespace {

// The starts left before the next is refused; -1: none is. Tests only.
std::atomic<int> g_beforeRefusal{-1};

bool refusedForTesting() {
    int left = g_beforeRefusal.load(std::memory_order_relaxed);
    while (left > 0 && !g_beforeRefusal.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

} // namespace

Started start(std::function<void(std::stop_token)> body) {
    Started started;
    try {
        if (refusedForTesting())
            throw std::system_error(EAGAIN, std::generic_category());
        started.thread = std::jthread(std::move(body));
    } catch (...) {
        started.refused = caught::cause();
    }
    return started;
}

void refuseAfterForTesting(int started) {
    g_beforeRefusal.store(started, std::memory_order_relaxed);
}

} // namespace threadstart
