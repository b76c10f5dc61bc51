#pragma once

// Whether the program has been told to end, and how long what it still waits for may take. Once
// a stop is requested every wait that is left (a lock on the settings database, a log row that
// waits for other writers) shares one budget: kBudgetMs after the stop, they all give up, so a
// program told to end does end, whatever other programs do to the database meanwhile. Without a
// stop the waits are as long as they always are.

#include <QtGlobal>
#include <atomic>
#include <stop_token>

namespace stoprequest {

// What is left to wait for after a stop gets this long in all.
inline constexpr qint64 kBudgetMs = 5000;

// The program is told to end, now; later calls change nothing. Safe in a signal handler.
void request() noexcept;

// How long a wait on the calling thread may still last: -1 while no stop is requested, else the
// milliseconds left of the budget (0 when it is spent, and at once within an EndWaitsAtStop).
qint64 waitLeftMs() noexcept;

// Whether a wait on the calling thread is to give up now (waitLeftMs() is 0).
bool waitsOver() noexcept;

// While one lives, waits on the thread that made it end as soon as a stop is requested, without
// a budget: for work that nobody is owed a result of once the program is to end (the start-up
// of a batch run, which then ends before it has begun).
class EndWaitsAtStop {
public:
    EndWaitsAtStop();
    ~EndWaitsAtStop();
    EndWaitsAtStop(const EndWaitsAtStop&) = delete;
    EndWaitsAtStop& operator=(const EndWaitsAtStop&) = delete;

private:
    bool m_outer;
};

// While one lives, the waits on the thread that made it also count from the moment stop is
// requested, as they count from a stop of the program: a run that is stopped because the program
// ends (a closed window) is owed its last rows no longer than a program told to end by a signal.
class BoundAtStop {
public:
    explicit BoundAtStop(std::stop_token stop);
    ~BoundAtStop();
    BoundAtStop(const BoundAtStop&) = delete;
    BoundAtStop& operator=(const BoundAtStop&) = delete;

private:
    friend qint64 waitLeftMs() noexcept;
    struct Mark {
        std::atomic<qint64>* at;
        void operator()() const noexcept;
    };

    // As g_requestedAt: the moment plus one, 0 while stop has not been requested.
    std::atomic<qint64> m_at{0};
    BoundAtStop* m_outer;
    std::stop_callback<Mark> m_callback;
};

} // namespace stoprequest
