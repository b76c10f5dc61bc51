#include "stopsignals.h"

#include "stoprequest.h"
#include "threadstart.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace stopsignals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
struct sigaction g_before[std::size(kSignals)];
bool g_caught[std::size(kSignals)] = {};
std::atomic<int> g_first{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler changes it");

// Handlers::bound: the timer, what SIGALRM did before it, the bounds, the moment of the first
// signal (CLOCK_MONOTONIC, in nanoseconds) and the line each signal ends the program with.
std::atomic<bool> g_timed{false};
timer_t g_timer;
struct sigaction g_alarmBefore;
long long g_takeUpNs = 0;
long long g_endNs = 0;
std::atomic<long long> g_signalledAt{0};
char g_lines[std::size(kSignals)][128];
std::size_t g_lineSizes[std::size(kSignals)] = {};
static_assert(std::atomic<long long>::is_always_lock_free, "a signal handler changes it");

void setDefault(int number) {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
}

long long monotonicNs() {
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Only what a signal handler may call.
void deadlineAt(long long ns) {
    itimerspec when = {};
    when.it_value.tv_sec = time_t(ns / 1000000000LL);
    when.it_value.tv_nsec = long(ns % 1000000000LL);
    ::timer_settime(g_timer, TIMER_ABSTIME, &when, nullptr);
}

void dropTimer() {
    if (!g_timed.exchange(false))
        return;
    ::timer_delete(g_timer);
    ::sigaction(SIGALRM, &g_alarmBefore, nullptr);
    g_signalledAt.store(0);
}

// A bound of Handlers::bound is past: the program ends as at a second signal, with its line.
void onDeadline(int) {
    const int number = g_first.load();
    if (number == 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] != number)
            continue;
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, g_lines[i], g_lineSizes[i]);
    }
    endBy(number);
}

void onSignal(int number) {
    const int saved = errno;
    int none = 0;
    if (g_first.compare_exchange_strong(none, number)) {
        stoprequest::request();
        // Before the byte: whoever reads it may take the signal up at once.
        if (g_timed.load()) {
            const long long now = monotonicNs();
            g_signalledAt.store(now);
            deadlineAt(now + g_takeUpNs);
        }
        const unsigned char byte = static_cast<unsigned char>(number);
        // Never blocks: the pipe is empty, only the first signal is ever written.
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    } else {
        // Told again while it ends: the user or the system will not wait any longer. The signal
        // is blocked while its handler runs, so it takes the process the moment this returns.
        setDefault(number);
        ::raise(number);
    }
    errno = saved;
}

} // namespace

void restoreChildSignal() {
    setDefault(SIGCHLD);
}

Handlers::Handlers() {
    // What an earlier one left running, for a signal of its own that is no more.
    dropTimer();
    g_first.store(0);
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        // Whoever started the program chose that this one should not end it (nohup ignores
        // SIGHUP, a script's background job SIGINT): as every command-line tool, it keeps that.
        g_caught[i] = ::sigaction(kSignals[i], nullptr, &g_before[i]) == 0 &&
                      g_before[i].sa_handler != SIG_IGN &&
                      ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

Handlers::~Handlers() {
    restore();
}

void Handlers::restore() {
    // A bound that runs goes on: the program is ending by its signal, and the rest of its end
    // (the application object, its windows' threads) is bounded too. Otherwise the timer goes.
    if (g_first.load() == 0)
        dropTimer();
    if (g_pipe[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_caught[i])
            ::sigaction(kSignals[i], &g_before[i], nullptr);
        g_caught[i] = false;
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int Handlers::readEnd() const {
    return g_pipe[0];
}

void Handlers::wake() const {
    const unsigned char none = 0;
    while (::write(g_pipe[1], &none, 1) < 0 && errno == EINTR) {
    }
}

void Handlers::bound(const char* program, std::chrono::milliseconds takeUp,
                     std::chrono::milliseconds end) {
    if (g_pipe[0] < 0 || g_timed.load())
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        const QByteArray line = QByteArray(program) + ": " + stoppedBy(kSignals[i]).toUtf8() + '\n';
        g_lineSizes[i] = std::min(std::size_t(line.size()), sizeof g_lines[i]);
        std::memcpy(g_lines[i], line.constData(), g_lineSizes[i]);
    }
    g_takeUpNs = std::chrono::nanoseconds(takeUp).count();
    g_endNs = std::chrono::nanoseconds(end).count();
    struct sigaction action = {};
    action.sa_handler = onDeadline;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGALRM, &action, &g_alarmBefore) != 0)
        return;
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (::timer_create(CLOCK_MONOTONIC, &event, &g_timer) != 0) {
        ::sigaction(SIGALRM, &g_alarmBefore, nullptr);
        return;
    }
    // Whoever started the program may have left it blocked: this thread takes it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    g_timed.store(true);
}

void takenUp() {
    // 0: the signal came before the bounds were set, and has none.
    if (const long long at = g_signalledAt.load(); g_timed.load() && at != 0)
        deadlineAt(at + g_endNs);
}

int first() {
    return g_first.load();
}

QString stoppedBy(int signal) {
    const char* name = sigabbrev_np(signal);
    return QStringLiteral("stopped by signal %1 (SIG%2)")
        .arg(signal)
        .arg(QString::fromLatin1(name ? name : "?"));
}

void endBy(int signal) {
    setDefault(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

Catcher::Catcher() {
    if (m_handlers.readEnd() < 0)
        return;
    threadstart::Started started = threadstart::start([this](std::stop_token) { watch(); });
    if (started) {
        m_thread = std::move(started.thread);
        return;
    }
    // Without the thread nobody would answer a signal: it keeps what it did before, as it does
    // where no pipe could be made. One that came meanwhile is still known to first().
    m_handlers.restore();
}

Catcher::~Catcher() {
    if (!m_thread.joinable())
        return;
    m_handlers.wake();
    m_thread.join();
}

void Catcher::watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(m_handlers.readEnd(), &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == 0)
            return;
        // Only this thread touches m_stopping until it has been joined.
        m_stopping.emplace();
        m_signal.store(byte);
        m_source.request_stop();
        return;
    }
}

} // namespace stopsignals
