#pragma once

// Runs an external program by argument list (never through a shell) and waits for it with a
// time-out. The program gets its own process group, so a time-out ends it together with every
// helper process it started (office suites fork a second process that would outlive a plain kill).
// Nothing it starts outlives this process: the program gets SIGKILL when the thread that started
// it ends, and its group is killed when this process dies (core/childguard.h); a program whose
// group that watcher does not take in time is not started. When the process is ending (Stopping),
// no program is started and those under way are ended.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace processrunner {

struct Result {
    bool started = false;  // false: the program could not be started at all
    bool timedOut = false; // ended by us after the time-out
    bool crashed = false;  // ended by a signal
    bool stopped = false;  // not started, or ended by us, because the process is ending
    int exitCode = -1;     // valid when started, not timed out and not crashed
    // Not started: the system's reason where it refused something the start needed (EMFILE,
    // EAGAIN, ENOMEM: a limit on open files, processes or memory); 0 otherwise.
    int startError = 0;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
    // Whether the start was refused for want of a descriptor, a process or memory: not the
    // input's doing, and it may work once the program does less at once.
    bool shortOfRoom() const;
};

// The absolute path of a program on the PATH, or "" when there is none. The search is made once
// per program and PATH value in the life of the process: a run asks for the same tools for every
// item.
QString findTool(const QString& name);

// program is an absolute path (found with findTool). Standard input is empty; the environment is
// this process's without BRUNVELT_DB_KEY. Blocks the calling thread for at most timeout (plus the
// moment a kill takes, and the few seconds a start waits for a watcher that does not answer).
// inherited, when not -1, is a descriptor of this process that the program gets under the same
// number (it can open it as "/proc/self/fd/<number>"); no other program started meanwhile gets it.
// Beside it the program gets its three standard streams and no other descriptor of this process.
// A start the system refuses for want of descriptors, processes or memory while other programs
// of this process run waits for one of them to end and is tried again: under a tight limit the
// programs run fewer at once rather than fail. One that ended while the start was being tried
// counts; with none running the start fails at once, with the system's reason, and a stop
// meanwhile ends the wait (stopped).
Result run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout,
           int inherited = -1);

// While one lives, run() starts nothing and ends each program under way (its whole group) once
// it has had a moment to finish what it was doing: a tool that finishes in that moment still
// gives its result, one that hangs or spins is cut short. Made when a run is stopped because the
// program ends; several may live at once.
class Stopping {
public:
    Stopping();
    ~Stopping();
    Stopping(const Stopping&) = delete;
    Stopping& operator=(const Stopping&) = delete;
};

// For tests only: called on the starting thread each time a start was refused for want of room,
// before it waits for another program to end.
void setRefusedForTesting(std::function<void()> hook);

// How long a program under way may go on once a Stopping has been made.
inline constexpr std::chrono::milliseconds kStopGrace{1000};

} // namespace processrunner
