/*
 * Keeps one stop moment for the whole program and, per thread, nested scopes that either end waits
 * at once or add a stop_token's own moment. waitLeftMs takes the earlier moment and works out what
 * is left of the shared budget.
 */
#include "stoprequest.h"

#include <atomic>
#include <ctime>

namespace stoprequest {

namespace {

// The moment of the stop in milliseconds of the monotonic clock, plus one so that 0 means none.
std::atomic<qint64> g_requestedAt{0};
static_assert(std::atomic<qint64>::is_always_lock_free, "a signal handler stores it");

thread_local bool t_endAtStop = false;
thread_local BoundAtStop* t_bound = nullptr;

qint64 nowMs() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

void request() noexcept {
    qint64 none = 0;
    // The exchange stores only over 0, so the first request's moment stays.
    g_requestedAt.compare_exchange_strong(none, nowMs() + 1);
}

qint64 waitLeftMs() noexcept {
    qint64 at = g_requestedAt.load();
    if (t_bound) {
        const qint64 run = t_bound->m_at.load();
        if (run != 0 && (at == 0 || run < at))
            at = run;
    }
    if (at == 0)
        return -1;
    if (t_endAtStop)
        return 0;
    // A stop at 1000 ms is stored as 1001; at 3000 ms this gives 1001 - 1 + 5000 - 3000 = 3000
    // left.
    const qint64 left = at - 1 + kBudgetMs - nowMs();
    return left > 0 ? left : 0;
}

bool waitsOver() noexcept {
    return waitLeftMs() == 0;
}

void BoundAtStop::Mark::operator()() const noexcept {
    qint64 none = 0;
    at->compare_exchange_strong(none, nowMs() + 1);
}

// When stop was already requested, the stop_callback runs Mark at once, so m_at is set before this
// returns.
BoundAtStop::BoundAtStop(std::stop_token stop)
    : m_outer(t_bound), m_callback(std::move(stop), Mark{&m_at}) {
    t_bound = this;
}

BoundAtStop::~BoundAtStop() {
    t_bound = m_outer;
}

EndWaitsAtStop::EndWaitsAtStop() : m_outer(t_endAtStop) {
    t_endAtStop = true;
}

EndWaitsAtStop::~EndWaitsAtStop() {
    t_endAtStop = m_outer;
}

} // namespace stoprequest
