#pragma once

// Threads the system may refuse. Under an address-space limit (a service's LimitAS=, prlimit
// --as) there may be no room for another stack, and with the user's processes at their limit
// (ulimit -u, a container's process limit) no room for another task: std::thread then throws,
// which nothing of a run may let end the program. A refused thread is a result here, and the
// caller goes on without it.
//
// Every thread made here has a stack of a fixed small size (memoryroom::kThreadStack) rather
// than the default, which follows RLIMIT_STACK: 8 MiB of address space a thread, or, under a
// small stack limit, a stack the work overflows.

#include <QString>
#include <functional>
#include <pthread.h>
#include <stop_token>

namespace threadstart {

// A thread of the program's own, as std::jthread: asked to stop and joined when it goes.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool joinable() const { return m_running; }
    void join();
    bool request_stop() { return m_stop.request_stop(); }
    std::stop_token get_stop_token() const { return m_stop.get_token(); }

private:
    friend struct Starter;
    // As std::jthread does at its end: asked to stop, then waited for.
    void stopAndJoin();
    pthread_t m_id{};
    bool m_running = false;
    std::stop_source m_stop{std::nostopstate};
};

struct Started {
    Thread thread;   // joinable when it was made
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
