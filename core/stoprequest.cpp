#include "stoprequest.h"

#include <atomic>
#include <ctime>

namespace stoprequest {

namespace {

// The moment of the stop in milliseconds of the monotonic clock, plus one so that 0 means none.
std::atomic<qint64> g_requestedAt{0};
static_assert(std::atomic<qint64>::is_always_lock_free, "a signal handler stores it");

thread_local bool t_endAtStop = false;

qint64 nowMs() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

void request() noexcept {
    qint64 none = 0;
    g_requestedAt.compare_exchange_strong(none, nowMs() + 1);
}

qint64 waitLeftMs() noexcept {
    const qint64 at = g_requestedAt.load();
    if (at == 0)
        return -1;
    if (t_endAtStop)
        return 0;
    const qint64 left = at - 1 + kBudgetMs - nowMs();
    return left > 0 ? left : 0;
}

bool waitsOver() noexcept {
    return waitLeftMs() == 0;
}

EndWaitsAtStop::EndWaitsAtStop() : m_outer(t_endAtStop) {
    t_endAtStop = true;
}

EndWaitsAtStop::~EndWaitsAtStop() {
    t_endAtStop = m_outer;
}

} // namespace stoprequest
