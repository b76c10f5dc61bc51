#pragma once

// The process groups of the programs this process runs end with it, however it ends: a small
// watcher process, forked once, holds the other end of a socket and kills every group it was told
// about when that socket closes, which the kernel does when this process dies (also by SIGKILL,
// which no handler sees). A child's own parent-death signal covers the child alone; office suites
// and other tools fork helpers of their own that it would leave behind.
//
// The watcher signals only groups that are still ours: for each one it keeps a child of its own
// (an "anchor") inside the group. A group's number cannot pass to another process while one of
// its members exists, and the anchor exists until the watcher reaps it, so the number stays ours
// even when the group's leader has been reaped by someone else (after this process died, by init).

#include <chrono>
#include <cstdint>
#include <sys/types.h>

namespace childguard {

// A tool start's own number, chosen before the start: the child tells the watcher its group under
// it, and this process lets go of the group by it, also when the start failed and left no pid.
using Start = std::uint64_t;
Start nextStart();

// For tests only: how long a child waits for the watcher's answer (10 s otherwise), so that a test
// of what ends the wait sooner does not race the end of the wait itself.
void setAnswerWaitForTesting(std::chrono::milliseconds wait);

// The watcher's end in this process, the watcher started on first use; -1 when it could not be
// started (the child then still has its parent-death signal). Ask for it before a tool's start.
int channel();

enum class Watch {
    Go,        // held by the watcher, or let go by it, or there is no watcher: the child may run
    NoAnswer,  // the watcher could not be told or did not answer in time: the child must not run
    Abandoned, // abandon became readable first: the child must not run
    NoRoom,    // no pipe for the handshake (errno says why): the child must not run
};

// In a tool's child, before it runs anything: its process group (named by the child, its leader)
// is killed if this process dies before forget(start). Told by the child itself, and it waits
// until the watcher holds the group, so no moment passes in which a tool runs unwatched; a
// watcher that does not answer (stopped, paused in a debugger) holds it a few seconds at most, and
// not at all once abandon (a descriptor, or -1) is readable. The child shares this process's
// memory while the thread that started it waits (core/toolstart.h): only thin wrappers of system
// calls, and nothing written but its own stack.
Watch watchSelf(int channel, Start start, int abandon);

// The start has ended, failed or was never told (its child ended before it could say its group):
// its group, if the watcher holds it, is no longer ours to end. Never waits for the watcher; what
// it cannot tell now is told with a later forget.
void forget(Start start);

} // namespace childguard
