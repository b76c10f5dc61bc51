#pragma once

// Starts a tool's process without copying this one. A fork copies the whole memory map, and the
// copies of one process are made in turn: with several threads starting tools at once, the starts
// themselves became the bulk of a folder run. The child here shares this process's memory, on a
// stack of its own, while the starting thread is held until the child has run its program or
// ended; every signal stays blocked from before the start until the child has put its own
// handling in place, so no handler of this process ever runs in it.
//
// Before its program the child takes a process group of its own, gets SIGKILL when the starting
// thread ends, puts the given channels at its standard streams, keeps no other descriptor of this
// process across the program's start but the one inherited, and is held by the watcher
// (core/childguard.h). The program gets every signal this process ignores still ignored, except
// SIGPIPE, which a tool writing into its pipes gets at its default action; the others at their
// default action, and the starting thread's signal mask.

#include "childguard.h"

#include <sys/types.h>

class ExecLine;

namespace toolstart {

struct Channels {
    int input = -1;     // standard input
    int output = -1;    // standard output
    int error = -1;     // standard error
    int inherited = -1; // kept under its own number; -1: none
};

enum class Outcome {
    Started = 0,    // the program runs (or ran): pid is ours to wait for
    NotStarted = 1, // it could not be started; nothing is left to wait for
    Stopped = 2,    // not started because the process is ending (abandon was readable)
};

struct Child {
    Outcome outcome = Outcome::NotStarted;
    // NotStarted: the system's reason where it refused something the start needed (a process,
    // memory, a descriptor in the child); 0 otherwise.
    int error = 0;
    pid_t pid = -1; // when started: the leader of the program's own group, not yet reaped
    int pidfd = -1; // when started and the kernel gives one: readable once it has ended; the
                    // caller closes it
};

// Runs line with channels, each of them a descriptor of this process (above the standard
// streams, close-on-exec). guard, watch and abandon go to childguard::watchSelf. Blocks the
// calling thread until the program runs or the start has failed (the few seconds a watcher that
// does not answer may take, at most). A child that ended before its program has been reaped.
Child start(const ExecLine& line, const Channels& channels, int guard, childguard::Start watch,
            int abandon);

} // namespace toolstart
