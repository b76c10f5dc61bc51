#include "threadstart.h"

#include "caught.h"
#include "memoryroom.h"

#include <QString>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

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

struct Work {
    std::function<void(std::stop_token)> body;
    std::stop_token stop;
};

void* run(void* handed) {
    const std::unique_ptr<Work> work(static_cast<Work*>(handed));
    work->body(work->stop);
    return nullptr;
}

// Attributes that go when the start is done.
class Attributes {
public:
    Attributes() : m_made(::pthread_attr_init(&m_attributes) == 0) {}
    ~Attributes() {
        if (m_made)
            ::pthread_attr_destroy(&m_attributes);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    const pthread_attr_t* get() const { return m_made ? &m_attributes : nullptr; }
    int setStack(std::size_t bytes) {
        return m_made ? ::pthread_attr_setstacksize(&m_attributes, bytes) : 0;
    }

private:
    pthread_attr_t m_attributes;
    bool m_made;
};

} // namespace

Thread::~Thread() {
    stopAndJoin();
}

void Thread::stopAndJoin() {
    if (m_running) {
        request_stop();
        join();
    }
}

Thread::Thread(Thread&& other) noexcept
    : m_id(other.m_id), m_running(std::exchange(other.m_running, false)),
      m_stop(std::exchange(other.m_stop, std::stop_source(std::nostopstate))) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        stopAndJoin();
        m_id = other.m_id;
        m_running = std::exchange(other.m_running, false);
        m_stop = std::exchange(other.m_stop, std::stop_source(std::nostopstate));
    }
    return *this;
}

void Thread::join() {
    if (!m_running)
        return;
    ::pthread_join(m_id, nullptr);
    m_running = false;
}

struct Starter {
    static Started start(std::function<void(std::stop_token)> body) {
        Started started;
        try {
            std::stop_source stop;
            auto work = std::make_unique<Work>(Work{std::move(body), stop.get_token()});
            Attributes attributes;
            int error = attributes.setStack(std::size_t(memoryroom::kThreadStack));
            pthread_t id{};
            if (error == 0 && refusedForTesting())
                error = EAGAIN;
            // Under a limit on the address space a thread is made only where the program's own
            // work still has its room beside it: taking the last of it would leave an item, and
            // the rows that tell of it, less than a program without the thread would have had.
            if (error == 0 && !memoryroom::roomForThread())
                error = ENOMEM;
            if (error == 0)
                error = ::pthread_create(&id, attributes.get(), run, work.get());
            if (error != 0) {
                started.refused = QString::fromLocal8Bit(std::strerror(error));
                return started;
            }
            work.release(); // the thread's now
            started.thread.m_id = id;
            started.thread.m_running = true;
            started.thread.m_stop = std::move(stop);
        } catch (...) {
            started.refused = caught::cause();
        }
        return started;
    }
};

Started start(std::function<void(std::stop_token)> body) {
    return Starter::start(std::move(body));
}

void refuseAfterForTesting(int started) {
    g_beforeRefusal.store(started, std::memory_order_relaxed);
}

} // namespace threadstart
