#pragma once

// A batch run that is told to end (Ctrl-C, a closed terminal, SIGTERM from a service manager or
// a time limit) ends as a stopped run does: what it has started ends, the run stops before the
// next item and says so, and the process exits with a code that tells it was stopped. The
// handlers only write the signal's number to a pipe; a thread of their own does the rest.

#include "processrunner.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace stopsignals {

class Catcher {
public:
    // Catches SIGINT, SIGTERM and SIGHUP until destroyed. One at a time in a process.
    Catcher();
    // Puts back what the signals did before.
    ~Catcher();
    Catcher(const Catcher&) = delete;
    Catcher& operator=(const Catcher&) = delete;

    // Stop is requested once the first of the signals has arrived; from then on
    // processrunner::Stopping holds too. Later signals change nothing.
    std::stop_token token() const { return m_source.get_token(); }
    // The first signal that arrived, 0 while none has.
    int signal() const { return m_signal.load(); }

private:
    void watch();

    std::stop_source m_source;
    std::atomic<int> m_signal{0};
    std::optional<processrunner::Stopping> m_stopping;
    std::jthread m_thread;
};

} // namespace stopsignals
