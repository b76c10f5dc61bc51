/*
 * Sets signal state through bare system calls so that a child sharing or copying this memory can
 * call it: setMask swaps the mask, and handledToDefault clears caught signals.
 */
#include "childsignals.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace childsignals {

namespace {

// The signal mask as the kernel keeps it: one bit a signal.
constexpr unsigned long kKernelMaskBytes = 8;

} // namespace

// The size passed must be the kernel's own mask size; the larger C library sigset_t would be
// refused.
void setMask(const sigset_t* mask, sigset_t* before) {
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, mask, before, kKernelMaskBytes);
}

void handledToDefault(bool pipeToDefault) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current;
        if (number == SIGKILL || number == SIGSTOP || ::sigaction(number, nullptr, &current) != 0)
            continue;
        if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
            ::sigaction(number, &ignore, nullptr);
        // For example, SIGTERM with a handler takes both steps, ignore and then default, while an
        // ignored SIGPIPE takes only this one, and only when pipeToDefault is set.
        if (current.sa_handler != SIG_DFL &&
            (current.sa_handler != SIG_IGN || (pipeToDefault && number == SIGPIPE)))
            ::sigaction(number, &standard, nullptr);
    }
}

} // namespace childsignals
