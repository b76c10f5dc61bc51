#pragma once

// Runs an external program by argument list (never through a shell) and waits for it with a
// time-out. The program gets its own process group, so a time-out ends it together with every
// helper process it started (office suites fork a second process that would outlive a plain kill).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>

namespace processrunner {

struct Result {
    bool started = false;  // false: the program could not be started at all
    bool timedOut = false; // ended by us after the time-out
    bool crashed = false;  // ended by a signal
    int exitCode = -1;     // valid when started, not timed out and not crashed
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// The absolute path of a program on the PATH, or "" when there is none. The search is made once
// per program and PATH value in the life of the process: a run asks for the same tools for every
// item.
QString findTool(const QString& name);

// program is an absolute path (found with findTool). Standard input is empty; the environment is
// this process's without BRUNVELT_DB_KEY. Blocks the calling thread for at most timeout (plus the
// moment a kill takes).
Result run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout);

} // namespace processrunner
