#pragma once

// The process groups of the programs this process runs end with it, however it ends: a small
// watcher process, forked once, holds the other end of a socket and kills every group it was told
// about when that socket closes, which the kernel does when this process dies (also by SIGKILL,
// which no handler sees). A child's own parent-death signal covers the child alone; office suites
// and other tools fork helpers of their own that it would leave behind.

#include <sys/types.h>

namespace childguard {

// Tells the watcher that group (a child's process group, named by its leader) is to be killed if
// this process dies before forget(group). The first call starts the watcher. Never fails: without
// a watcher the child still has its parent-death signal.
void watch(pid_t group);

// The group has ended (its leader has been reaped) or is no longer ours to end.
void forget(pid_t group);

} // namespace childguard
