#pragma once

// Threads the system may refuse. Under an address-space limit (a service's LimitAS=, prlimit
// --as) there may be no room for another stack, and with the user's processes at their limit
// (ulimit -u, a container's process limit) no room for another task: std::thread then throws,
// which nothing of a run may let end the program. A refused thread is a result here, and the
// caller goes on without it.

#include <QString>
#include <functional>
#include <stop_token>
#include <thread>

namespace threadstart {

struct Started {
    std::jthread thread; // joinable when it was made
    QString refused; // why it was not, in the system's words: "Resource temporarily unavailable"

    explicit operator bool() const { return thread.joinable(); }
};

// Runs body on a new thread. An exception that leaves body would end the program: body catches
// what it can meet.
Started start(std::function<void(std::stop_token)> body);

// For tests only: the next started threads are made, and every one after them is refused as the
// system refuses a thread it has no room for; -1 (as at first) refuses none.
void refuseAfterForTesting(int started);

} // namespace threadstart
