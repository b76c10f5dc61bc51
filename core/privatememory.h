#pragma once

// Each program makes itself not dumpable first thing in main(): no core file holds the database
// key, and no other process of the user reads its memory or its /proc details, nor attaches to
// it. But from the exec to that step, where the system lets a user's processes trace each other
// (no Yama restriction), a process of the same user can attach, make the step a no-op and detach:
// the memory, the key that comes into it later among it, then stays readable to every process of
// the user for the program's whole life. Made and then looked at, the step tells whether it held.
//
// What the look sees: the step not holding, whoever undid it and whether or not it has left; and a
// tracer still attached, as /proc/self/status shows it (within a process namespace, a tracer
// outside it shows as none). What it cannot see, and nothing inside the process can: a tracer
// that stays and also changes the answers, or one that changed the program in memory and left.
// What closes the moment is the system's: kernel.yama.ptrace_scope of 1 or more; programs installed
// execute-only and owned by root keep out a tracer that would attach only then, not one that was
// tracing the process that starts them.

#include <QString>

namespace privatememory {

struct Outcome {
    bool holds = true; // the process is not dumpable
    long tracer = 0;   // the id of a process tracing this one; 0 for none, or none to be seen
};

// Makes this process not dumpable and looks whether that holds and whether a tracer is attached.
// Without /proc (or with a /proc of another process namespace) the tracer is not looked for, and
// none is reported. First thing in main(), once the standard streams are there, before any key is
// taken.
Outcome makePrivate();

// What the program says on stderr after its name, "" when there is nothing to say. Where the step
// did not hold the program ends there, before it takes a key: nothing a user does on purpose keeps
// it dumpable. A tracer alone is said and the program goes on: a debugger or strace the user
// started is one, and a tracer that means harm could hide from the look anyway.
QString problem(const Outcome& outcome);

} // namespace privatememory
