#include "stopsignals.h"

#include "stoprequest.h"
#include "threadstart.h"

#include <cerrno>
#include <csignal>
#include <cstring>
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

void setDefault(int number) {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
}

void onSignal(int number) {
    const int saved = errno;
    int none = 0;
    if (g_first.compare_exchange_strong(none, number)) {
        stoprequest::request();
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
