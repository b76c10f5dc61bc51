#pragma once

// The signals of a process made from this one's memory (a tool's child before its program, the
// watcher after its fork), set before it runs anything of its own. Only system calls: safe in a
// child that shares this process's memory, or that holds a copy of it with another thread's locks
// as that thread left them.

#include <csignal>

namespace childsignals {

// Sets the calling thread's signal mask as the kernel keeps it, the C library's own signals
// included, which pthread_sigmask leaves out; before, when given, gets the mask it had.
void setMask(const sigset_t* mask, sigset_t* before);

// Every signal that a handler of this process catches goes to its default action: a handler
// would run here as if in this process. Each is ignored first, which drops one that is already
// pending (it was sent to this process's group, and this process has it too). Ignored ones stay
// ignored, SIGPIPE too unless pipeToDefault. The C library's own signals cannot be changed.
void handledToDefault(bool pipeToDefault);

} // namespace childsignals
