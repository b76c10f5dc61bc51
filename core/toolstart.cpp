#include "toolstart.h"

#include "childsignals.h"
#include "execline.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace toolstart {

namespace {

// Room for the calls the child makes and for the dynamic linker, which binds a function the
// first time one is called.
constexpr std::size_t kStackBytes = 64 * 1024;

// The stack of the children this thread starts. Each has left it (it runs its program, or it has
// ended) before its start returns, so one serves them all; a page below it that cannot be
// touched stops a child that outgrows it before it writes into other memory of this process.
class Stack {
public:
    Stack() = default;
    ~Stack() {
        if (m_base)
            ::munmap(m_base, m_guard + kStackBytes);
    }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    // Its top, where the child starts; null when the memory could not be had.
    void* top() {
        if (!m_base) {
            const std::size_t guard = std::size_t(::sysconf(_SC_PAGESIZE));
            void* base = ::mmap(nullptr, guard + kStackBytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            if (base == MAP_FAILED)
                return nullptr;
            if (::mprotect(base, guard, PROT_NONE) != 0) {
                ::munmap(base, guard + kStackBytes);
                return nullptr;
            }
            m_base = base;
            m_guard = guard;
        }
        return static_cast<char*>(m_base) + m_guard + kStackBytes;
    }

private:
    void* m_base = nullptr;
    std::size_t m_guard = 0;
};

thread_local Stack t_stack;

// What the starting thread hands the child, and what the child leaves it when it ends before its
// program.
struct Handover {
    const ExecLine* line;
    Channels channels;
    pid_t parent;
    int guard;
    childguard::Start watch;
    int abandon;
    sigset_t mask;               // the starting thread's, before the start
    std::atomic<int> failure{0}; // an Outcome other than Started, once the child has given up
    std::atomic<int> error{0};   // with it, the system's reason, where it refused something
};

[[noreturn]] void giveUp(Handover& handover, Outcome why, int error = 0) {
    handover.error.store(error, std::memory_order_relaxed);
    handover.failure.store(int(why), std::memory_order_relaxed);
    ::_exit(127);
}

// The child, in this process's memory while the starting thread waits: it writes nothing but its
// own stack and the handover (and errno, which is the starting thread's and of no use to it
// meanwhile), and calls nothing but thin wrappers of system calls.
int child(void* argument) {
    Handover& handover = *static_cast<Handover*>(argument);
    // Out of this process's group before a signal is let in: one sent to the group (Ctrl-C in a
    // terminal) is this process's to handle.
    ::setpgid(0, 0);
    // A handler of this process would run here, in its memory, as if in the starting thread:
    // handled signals go to their default action, as the program's start would put them, and
    // one that came while the child was still in this process's group is dropped on the way.
    // Ignored ones stay ignored, except SIGPIPE: a tool whose reader has gone ends by it, as tools
    // always have here. The C library's own signals are sent only to its threads, and this is
    // none.
    childsignals::handledToDefault(true);
    childsignals::setMask(&handover.mask, nullptr);

    // The parent-death signal is sent when the starting thread ends, which waits for the program.
    // A process that died before the signal was set is seen by the parent's id having changed.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != handover.parent)
        giveUp(handover, Outcome::NotStarted);
    const Channels& channels = handover.channels;
    if (::dup2(channels.input, STDIN_FILENO) < 0 || ::dup2(channels.output, STDOUT_FILENO) < 0 ||
        ::dup2(channels.error, STDERR_FILENO) < 0)
        giveUp(handover, Outcome::NotStarted);
    // A descriptor this process holds without close-on-exec (a lock kept for a remover, one a
    // library opened) stays here. A kernel before 5.11 cannot do this: then only close-on-exec
    // keeps them.
    ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    // Kept open across the program's start in this child only: in this process it stays
    // close-on-exec, so a tool another thread starts meanwhile does not get it.
    if (channels.inherited >= 0 && ::fcntl(channels.inherited, F_SETFD, 0) != 0)
        giveUp(handover, Outcome::NotStarted);
    switch (childguard::watchSelf(handover.guard, handover.watch, handover.abandon)) {
    case childguard::Watch::Go:
        break;
    case childguard::Watch::NoAnswer:
        giveUp(handover, Outcome::NotStarted);
    case childguard::Watch::NoRoom:
        giveUp(handover, Outcome::NotStarted, errno);
    case childguard::Watch::Abandoned:
        giveUp(handover, Outcome::Stopped);
    }
    handover.line->exec();
    giveUp(handover, Outcome::NotStarted, errno);
}

// Set once clone has refused to give a pidfd (a kernel before 5.2, a filter that refuses it).
std::atomic<bool> g_noPidfd{false};

} // namespace

Child start(const ExecLine& line, const Channels& channels, int guard, childguard::Start watch,
            int abandon) {
    Child started;
    void* stack = t_stack.top();
    if (!stack) {
        started.error = errno;
        return started;
    }
    Handover handover{&line, channels, ::getpid(), guard, watch, abandon, {}};
    sigset_t all;
    std::memset(&all, 0xff, sizeof all);
    childsignals::setMask(&all, &handover.mask);
    // The starting thread is held until the child runs its program or ends: the child shares
    // its memory, its thread-local state included, and must not run beside it.
    constexpr int kFlags = CLONE_VM | CLONE_VFORK | SIGCHLD;
    int pidfd = -1;
    pid_t pid = -1;
    bool refused = g_noPidfd.load(std::memory_order_relaxed);
    if (!refused) {
        pid = ::clone(child, stack, kFlags | CLONE_PIDFD, &handover, &pidfd);
        // Not a shortage of processes or memory, which the start without one meets as well.
        refused = pid < 0 && (errno == EINVAL || errno == ENOSYS || errno == EPERM);
    }
    if (refused) {
        pid = ::clone(child, stack, kFlags, &handover);
        if (pid > 0)
            g_noPidfd.store(true, std::memory_order_relaxed);
    }
    const int refusal = errno;
    childsignals::setMask(&handover.mask, nullptr);
    if (pid < 0) {
        started.error = refusal;
        return started;
    }

    if (const int failure = handover.failure.load(std::memory_order_relaxed); failure != 0) {
        // It has ended, or is ending: its pid names nothing else until it is reaped here.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (pidfd >= 0)
            ::close(pidfd);
        started.outcome = Outcome(failure);
        started.error = handover.error.load(std::memory_order_relaxed);
        return started;
    }
    started.outcome = Outcome::Started;
    started.pid = pid;
    started.pidfd = pidfd;
    return started;
}

} // namespace toolstart
