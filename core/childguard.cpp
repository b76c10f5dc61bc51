#include "childguard.h"

#include "childsignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace childguard {

namespace {

enum Kind : std::int32_t { kForget = 0, kWatch = 1 };

// The descriptors a watch message carries, in this order.
enum Carries : std::int32_t {
    kHandshake = 1, // the write end of a pipe whose reader waits until the group is held
    kLeader = 2,    // a pidfd of the group's leader
};

struct Message {
    Start start;
    std::int32_t kind;
    std::int32_t group; // of a watch
    std::int32_t carries;
    std::int32_t unused; // 0: no byte goes out unset
};

// More groups than this process ever runs at once; one beyond is only not guarded. The watcher
// also needs a descriptor for each (the leader's pidfd), so its limit on open files may bound the
// table sooner; a watch whose leader's pidfd could not be taken is held without it, one whose
// handshake could not be taken is not held.
constexpr int kMaxGroups = 1024;

// How long a child waits for the watcher's answer. The watcher answers at once, unless it does
// not run (stopped, paused in a debugger): generous for a loaded machine, and short enough that a
// run whose tools get no answer goes on, each tool counted as not started.
constexpr long long kAnswerMs = 10000;
// Read by the tools' children as they wait for the answer.
std::atomic<long long> g_answerMs{kAnswerMs};

// An anchor's stack, in the watcher's memory.
constexpr std::size_t kAnchorStack = 16 * 1024;

struct Entry {
    Start start = 0;
    pid_t group = 0;  // 0: a free slot
    pid_t anchor = 0; // the watcher's child inside the group
    void* stack = nullptr;
    int leader = -1; // pidfd of the group's leader; -1 when the kernel has none (then only a
                     // forget lets go of the group)
};

// Used in the watcher only (its own copy); kept out of its stack, which is a thread's of the
// program.
Entry g_entries[kMaxGroups];
bool g_reaped[kMaxGroups];

void closeFrom(unsigned first) {
    if (::close_range(first, ~0U, 0) != 0) {
        for (int fd = int(first); fd < 4096; ++fd)
            ::close(fd);
    }
}

void waitFor(pid_t child) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Each message is one packet, whole or not at all, whoever sends it. Its descriptors, in the
// order sent, go to fds (count of them); those beyond fds are closed.
bool receive(int socket, Message& message, int (&fds)[2], int& count) {
    for (;;) {
        iovec data{&message, sizeof message};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)];
        msghdr header = {};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        count = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t received = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < received; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (count < 2)
                    fds[count++] = fd;
                else
                    ::close(fd);
            }
        }
        if (n == ssize_t(sizeof message))
            return true;
        for (int i = 0; i < count; ++i)
            ::close(fds[i]);
    }
}

enum class Told {
    Yes,
    Later,     // the watcher does not take it now (it does not read, its socket is full)
    NoWatcher, // the watcher has gone
};

Told tell(int socket, const Message& message, const int* fds = nullptr, int count = 0) {
    iovec data{const_cast<Message*>(&message), sizeof message};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr header = {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    if (count > 0) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
    }
    for (;;) {
        // A watcher that died must not take the program with it (SIGPIPE), and one that does not
        // read (stopped, paused in a debugger) must not hold it once its socket is full.
        const ssize_t n = ::sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ssize_t(sizeof message))
            return Told::Yes;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 &&
            (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN || errno == ECONNREFUSED))
            return Told::NoWatcher;
        return Told::Later;
    }
}

long long nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The watcher's answer on the handshake: a byte (the group is held) or the end closed (let go,
// the tool runs unwatched) both let the child go on.
Watch awaitAnswer(int handshake, int abandon) {
    const long long until = nowMs() + g_answerMs.load(std::memory_order_relaxed);
    pollfd fds[2] = {{handshake, POLLIN, 0}, {abandon, POLLIN, 0}};
    nfds_t count = abandon >= 0 ? 2 : 1;
    for (;;) {
        const long long left = until - nowMs();
        if (left <= 0)
            return Watch::NoAnswer;
        const int ready = ::poll(fds, count, int(left));
        if (ready < 0 && errno != EINTR)
            return Watch::NoAnswer;
        if (ready <= 0)
            continue;
        if (count > 1 && (fds[1].revents & POLLIN))
            return Watch::Abandoned;
        if (count > 1 && fds[1].revents != 0)
            count = 1;
        if (fds[0].revents != 0) {
            char byte;
            if (::read(handshake, &byte, 1) >= 0)
                return Watch::Go;
            if (errno != EINTR && errno != EAGAIN)
                return Watch::NoAnswer;
        }
    }
}

// Called directly: the C library's header declares them without C linkage, so a C++ program
// cannot link them.
int pidfdOpen(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Whether the process behind the pidfd has been reaped (a zombie has not).
bool reaped(int pidfd) {
    return pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) != 0 &&
           errno == ESRCH;
}

// The anchor: a member of the group that lives until the watcher ends it or dies itself. It runs
// in the watcher's memory, beside it, so it makes the system calls itself: nothing of the C
// library's that keeps state (a cancellation point, a lock) is shared with the watcher.
int anchor(void* watcher) {
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::syscall(SYS_getppid) != reinterpret_cast<std::intptr_t>(watcher))
        return 0;
    ::syscall(SYS_prctl, PR_SET_NAME, "brunvelt-anchor", 0, 0, 0);
    // Copies of the watcher's own descriptors; where the kernel cannot close them at once (before
    // Linux 5.9) they stay: none of them is one whose closing someone waits for.
    ::syscall(SYS_close_range, 0U, ~0U, 0U);
    for (;;)
        ::syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, 0);
}

// The watcher, in the child of a fork of a process that may have threads: only calls that are
// safe there (no allocation, no locks), and it never returns.
class Watcher {
public:
    Watcher(int socket, pid_t program) : m_socket(socket), m_program(program) {}

    [[noreturn]] void run() {
        Message message;
        int fds[2];
        int count = 0;
        while (receive(m_socket, message, fds, count)) {
            if (message.kind == kWatch) {
                watch(message, fds, count);
                continue;
            }
            for (int i = 0; i < count; ++i)
                ::close(fds[i]);
            if (message.kind == kForget)
                forget(message.start);
        }
        // The program has gone. Each group still has its anchor, so each number is still ours.
        for (const Entry& entry : g_entries) {
            if (entry.group > 1)
                ::kill(-entry.group, SIGKILL);
        }
        for (Entry& entry : g_entries) {
            if (entry.group > 1)
                drop(entry);
        }
        ::_exit(0);
    }

private:
    void watch(const Message& message, const int (&fds)[2], int count) {
        // What was not received (no room for descriptors here) was closed by the kernel.
        int next = 0;
        const int handshake = (message.carries & kHandshake) && next < count ? fds[next++] : -1;
        const int leader = (message.carries & kLeader) && next < count ? fds[next++] : -1;
        while (next < count)
            ::close(fds[next++]);
        // Closing the handshake's end without a word (here, and in an anchor that was let go) also
        // lets the tool go on, unwatched.
        const auto giveUp = [&] {
            if (handshake >= 0)
                ::close(handshake);
            if (leader >= 0)
                ::close(leader);
        };
        // Without its end of the handshake the child has seen it closed and runs on, perhaps has
        // ended already: nothing would tell whether the group is still its own.
        if (message.group <= 1 || handshake < 0) {
            giveUp();
            return;
        }
        sweep();
        Entry* slot = nullptr;
        for (Entry& entry : g_entries) {
            if (entry.group == 0) {
                slot = &entry;
                break;
            }
        }
        // Full: the tool runs with its own parent-death signal only.
        if (!slot) {
            giveUp();
            return;
        }
        // The anchor shares the watcher's memory: a copy of it (of the program's, really) to make
        // and tear down for each tool costs milliseconds on a busy machine. And not fork(): its
        // handlers may take locks that a thread of the program held when the watcher was forked.
        void* stack = ::mmap(nullptr, kAnchorStack, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED) {
            giveUp();
            return;
        }
        const pid_t child =
            ::clone(anchor, static_cast<char*>(stack) + kAnchorStack, CLONE_VM | SIGCHLD,
                    reinterpret_cast<void*>(std::intptr_t(m_self)));
        if (child < 0) {
            ::munmap(stack, kAnchorStack);
            giveUp();
            return;
        }
        // Moved by the watcher itself, so it knows whether the anchor is in before the tool runs.
        // It fails when the group has gone; a group whose leader has been reaped may carry the
        // number for a process that is not ours.
        Entry entry{message.start, message.group, child, stack, leader};
        if (::setpgid(child, message.group) != 0 || reaped(leader)) {
            entry.leader = -1;
            drop(entry);
            giveUp();
            return;
        }
        // Said in a byte (the anchor's copy of this end may stay open a moment longer) to a child
        // that still waits. One that gave up (no answer in time, the program ending) may have
        // ended and left the number to another group before the anchor went in. Only the child
        // holds the reading end, until it runs its program or ends: a byte that could be written
        // shows it was there, and the group its own, when the anchor went in.
        ssize_t written;
        while ((written = ::write(handshake, "", 1)) < 0 && errno == EINTR) {
        }
        ::close(handshake);
        if (written != 1) {
            drop(entry);
            return;
        }
        *slot = entry;
    }

    void forget(Start start) {
        for (Entry& entry : g_entries) {
            if (entry.group != 0 && entry.start == start) {
                drop(entry);
                return;
            }
        }
    }

    // Lets go of the groups whose leaders the program has reaped. Only a living parent reaps its
    // children: if the program is still there after a leader was seen reaped, the program reaped
    // it, and its forget is on the way or could not be sent yet. Had the program died meanwhile,
    // init may have reaped the leader while the group holds the tool's own children: it stays, to
    // be ended when the socket closes.
    void sweep() {
        bool any = false;
        for (int i = 0; i < kMaxGroups; ++i) {
            g_reaped[i] = g_entries[i].group > 1 && reaped(g_entries[i].leader);
            any = any || g_reaped[i];
        }
        if (!any || ::getppid() != m_program)
            return;
        for (int i = 0; i < kMaxGroups; ++i) {
            if (g_reaped[i])
                drop(g_entries[i]);
        }
    }

    // The anchor is the watcher's own unreaped child: its pid names nothing else. Its stack is
    // free once it has been reaped.
    static void drop(Entry& entry) {
        ::kill(entry.anchor, SIGKILL);
        waitFor(entry.anchor);
        ::munmap(entry.stack, kAnchorStack);
        if (entry.leader >= 0)
            ::close(entry.leader);
        entry = Entry{};
    }

    int m_socket;
    pid_t m_program;
    pid_t m_self = ::getpid();
};

// mask: the forking thread's, before the fork blocked every signal.
[[noreturn]] void watcher(int socket, pid_t program, const sigset_t& mask) {
    // A handler of the program would run here, in a copy of its memory with its locks as another
    // thread left them.
    childsignals::handledToDefault(false);
    // Signals meant for the program (Ctrl-C, a closed terminal, a group kill) must not take the
    // watcher first: it goes when the program has gone. Its anchors stay unreaped until it reaps
    // them, whatever the program did with SIGCHLD.
    ::setpgid(0, 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2})
        ::sigaction(s, &ignore, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &standard, nullptr);
    childsignals::setMask(&mask, nullptr);
    ::prctl(PR_SET_NAME, "brunvelt-watch");
    // Bound now by the dynamic linker, which an anchor (sharing this memory) must never enter.
    ::syscall(SYS_getppid);
    // Nothing of the program's is held open here: not its pipes (whose readers wait for their
    // end), nor the socket's other end, whose closing is the signal.
    if (socket != 3) {
        ::dup2(socket, 3);
        socket = 3;
    }
    closeFrom(4);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        if (null > 3)
            ::close(null);
    }
    Watcher(socket, program).run();
}

std::mutex g_mutex;
int g_socket = -1;
bool g_tried = false;
std::vector<Start> g_untold; // forgets the watcher did not take yet; g_mutex

std::atomic<Start> g_lastStart{0};

} // namespace

Start nextStart() {
    return ++g_lastStart;
}

void setAnswerWaitForTesting(std::chrono::milliseconds wait) {
    g_answerMs.store(wait.count(), std::memory_order_relaxed);
}

int channel() {
    std::lock_guard lock(g_mutex);
    if (g_tried)
        return g_socket;
    // A watcher refused for want of a process or a descriptor (the user's limits, reached for a
    // moment) is asked for again at the next start; one refused otherwise never comes.
    const auto refused = [] {
        g_tried = !(errno == EAGAIN || errno == ENOMEM || errno == EMFILE || errno == ENFILE);
        return -1;
    };
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return refused();
    const pid_t program = ::getpid();
    // Every signal stays blocked from before the fork until the watcher has put its own handling
    // in place, as for a tool's start.
    sigset_t all;
    sigset_t before;
    std::memset(&all, 0xff, sizeof all);
    childsignals::setMask(&all, &before);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[1]);
        watcher(ends[0], program, before);
    }
    const int forkError = errno;
    childsignals::setMask(&before, nullptr);
    ::close(ends[0]);
    if (pid < 0) {
        ::close(ends[1]);
        errno = forkError;
        return refused();
    }
    g_tried = true;
    g_socket = ends[1];
    return g_socket;
}

Watch watchSelf(int channel, Start start, int abandon) {
    if (channel < 0)
        return Watch::Go;
    int handshake[2];
    if (::pipe2(handshake, O_CLOEXEC) != 0)
        return Watch::NoRoom;
    const int leader = pidfdOpen(::getpid());
    Message message{start, kWatch, std::int32_t(::getpid()), kHandshake, 0};
    int fds[2] = {handshake[1], leader};
    if (leader >= 0)
        message.carries |= kLeader;
    const Told told = tell(channel, message, fds, leader >= 0 ? 2 : 1);
    if (leader >= 0)
        ::close(leader);
    ::close(handshake[1]);
    // Without a watcher there is nothing to wait for; the parent-death signal still holds.
    Watch watch = told == Told::NoWatcher ? Watch::Go : Watch::NoAnswer;
    if (told == Told::Yes)
        watch = awaitAnswer(handshake[0], abandon);
    ::close(handshake[0]);
    return watch;
}

void forget(Start start) {
    if (start == 0)
        return;
    std::lock_guard lock(g_mutex);
    // Without a watcher there is nothing to forget, and none is started for it.
    const int socket = g_socket;
    if (socket < 0)
        return;
    // The watcher holds a group it was not told to forget until this process ends, and its anchor
    // keeps the number ours meanwhile: a forget told later is late, never wrong.
    g_untold.push_back(start);
    while (!g_untold.empty()) {
        const Told told = tell(socket, Message{g_untold.back(), kForget, 0, 0, 0});
        if (told == Told::Later)
            return;
        if (told == Told::NoWatcher)
            g_untold.clear();
        else
            g_untold.pop_back();
    }
}

} // namespace childguard
