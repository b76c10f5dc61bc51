#pragma once

// A program told to end (Ctrl-C, a closed terminal, SIGTERM from a service manager, a time limit
// or a desktop logout) ends as a stopped run does: what it has started ends, the run stops
// before the next item and says so, and then the process ends by the signal it was told with, so
// that a shell or a service manager sees it ended by that signal. A signal the caller left
// ignored (nohup, a background job of a script) stays ignored. A second signal ends the process at
// once. The handlers only mark the stop and write the signal's number to a pipe; the batch mode's
// thread or the window's event loop does the rest.

#include "processrunner.h"
#include "threadstart.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <thread>

namespace stopsignals {

// Children's ends are reported again (SIGCHLD to its default action): started with it ignored,
// as some daemons and script runtimes leave it and exec passes it on, the system would reap every
// tool the moment it ends, and no tool's result could be read. First thing in main.
void restoreChildSignal();

// While one lives, SIGINT, SIGTERM and SIGHUP are caught, each one that was not ignored when it
// was made. The first that arrives requests the stop (core/stoprequest.h) and its number is
// written to readEnd(); any one after it ends the process at once by its default action. One at a
// time in a process.
class Handlers {
public:
    Handlers();
    // Puts back what the signals did before.
    ~Handlers();
    // The same, at once; readEnd() is -1 from then on.
    void restore();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    // Where the first signal's number arrives as one byte; -1 when no pipe could be made (the
    // signals then keep what they did).
    int readEnd() const;
    // Wakes whoever waits on readEnd() with a byte that is no signal.
    void wake() const;

    // For a taker that something else may keep from readEnd() (a window's main thread, in a wait
    // of a library's it cannot leave): once the first signal has arrived, it has takeUp to be
    // taken up (takenUp()) and end to end the program; past either, the program ends by that
    // signal at once, as at a second one, with "program: stopped by signal N (SIGX)" on stderr.
    // A timer signal (SIGALRM) is the program's own from now on. Where no timer can be made, the
    // signals go on without these bounds.
    void bound(const char* program, std::chrono::milliseconds takeUp,
               std::chrono::milliseconds end);
};

// The first signal has been taken up: from now on only the end's bound holds (Handlers::bound).
void takenUp();

// The first of the signals that arrived while Handlers lived, 0 while none has.
int first();

// "stopped by signal 15 (SIGTERM)"
QString stoppedBy(int signal);

// Ends the process by signal as if it had never been caught: its default action, unblocked,
// raised. Returns only where that did not end the process.
void endBy(int signal);

// The batch mode's catcher: the Handlers, and a thread that stops the run when the first signal
// arrives. Where the system makes no thread (a limit on memory or processes), the signals keep
// what they did before, as where no pipe can be made.
class Catcher {
public:
    Catcher();
    ~Catcher();
    Catcher(const Catcher&) = delete;
    Catcher& operator=(const Catcher&) = delete;

    // Stop is requested once the first of the signals has arrived; from then on
    // processrunner::Stopping holds too.
    std::stop_token token() const { return m_source.get_token(); }
    // The first signal that arrived, 0 while none has.
    int signal() const { return m_signal.load(); }

private:
    void watch();

    Handlers m_handlers;
    std::stop_source m_source;
    std::atomic<int> m_signal{0};
    std::optional<processrunner::Stopping> m_stopping;
    threadstart::Thread m_thread;
};

} // namespace stopsignals
