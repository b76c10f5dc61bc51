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

#include <sys/types.h>

namespace childguard {

// The watcher's end in this process, the watcher started on first use; -1 when it could not be
// started (the child then still has its parent-death signal). Ask for it before forking.
int channel();

// In the child of a fork, before it runs anything: its process group (named by the child, its
// leader) is killed if this process dies before forget(). Told by the child itself, and it waits
// until the watcher holds the group, so no moment passes in which a tool runs unwatched. Only
// calls that are safe after fork.
void watchSelf(int channel);

// The group has ended (its leader has been reaped) or is no longer ours to end.
void forget(pid_t group);

// A start failed, after the child was reaped, and its group's number is not known: the watcher
// lets go of every group whose leader this process has reaped.
void sweep();

} // namespace childguard
