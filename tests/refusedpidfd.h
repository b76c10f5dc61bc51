#pragma once

// pidfd_open refused, as a kernel before 5.3 or a container's seccomp profile refuses it, to a
// child of a test and everything that child starts: a seccomp filter that answers the call with
// ENOSYS, installed in the child before it runs its program.

#include <QProcess>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace refusedpidfd {

// In the child, before it runs its program: only calls that are safe after fork. The call has
// the same number in every system call table the programs use.
inline bool install() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Exit code of a child whose filter could not be installed.
inline constexpr int kNotInstalled = 120;

// For QProcess::setChildProcessModifier.
inline void installOrExit() {
    if (!install())
        ::_exit(kNotInstalled);
}

// Whether this process is refused the call.
inline bool refusedHere() {
    return ::syscall(SYS_pidfd_open, ::getpid(), 0) < 0 && errno == ENOSYS;
}

// Whether a child can be refused the call on this machine (a kernel without seccomp filters, or a
// container that refuses them, cannot).
inline bool available() {
    QProcess probe;
    probe.setChildProcessModifier(installOrExit);
    probe.start("/bin/true", {});
    return probe.waitForFinished(120000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

} // namespace refusedpidfd
