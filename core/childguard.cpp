#include "childguard.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childguard {

namespace {

enum Kind : std::int32_t { kForget = 0, kWatch = 1, kSweep = 2 };

// The descriptors a watch message carries, in this order.
enum Carries : std::int32_t {
    kHandshake = 1, // the write end of a pipe whose reader waits until the group is held
    kLeader = 2,    // a pidfd of the group's leader
};

struct Message {
    std::int32_t kind;
    std::int32_t group;
    std::int32_t carries;
};

// More groups than this process ever runs at once; one beyond is only not guarded. The watcher
// also needs a descriptor for each (the leader's pidfd), so its limit on open files may bound the
// table sooner; a watch whose descriptors could not be taken is held without them.
constexpr int kMaxGroups = 1024;

// An anchor's stack, in the watcher's memory.
constexpr std::size_t kAnchorStack = 16 * 1024;

struct Entry {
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

bool sendMessage(int socket, const Message& message, const int* fds = nullptr, int count = 0) {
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
        // A watcher that died must not take the program with it (SIGPIPE).
        const ssize_t n = ::sendmsg(socket, &header, MSG_NOSIGNAL);
        if (n == ssize_t(sizeof message))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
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
                forget(message.group);
            else if (message.kind == kSweep)
                sweep();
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
        if (message.group <= 1) {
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
        Entry entry{message.group, child, stack, leader};
        if (::setpgid(child, message.group) != 0 || reaped(leader)) {
            entry.leader = -1;
            drop(entry);
            giveUp();
            return;
        }
        *slot = entry;
        // Said in a byte: the anchor's copy of this end may stay open a moment longer.
        if (handshake >= 0) {
            while (::write(handshake, "", 1) < 0 && errno == EINTR) {
            }
            ::close(handshake);
        }
    }

    void forget(pid_t group) {
        if (group <= 1)
            return;
        for (Entry& entry : g_entries) {
            if (entry.group == group) {
                drop(entry);
                return;
            }
        }
    }

    // Lets go of the groups whose leaders the program has reaped. Only a living parent reaps its
    // children: if the program is still there after a leader was seen reaped, the program reaped
    // it, and its start failed or its forget is on the way. Had the program died meanwhile, init
    // may have reaped the leader while the group holds the tool's own children: it stays, to be
    // ended when the socket closes.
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

[[noreturn]] void watcher(int socket, pid_t program) {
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

} // namespace

int channel() {
    std::lock_guard lock(g_mutex);
    if (g_tried)
        return g_socket;
    g_tried = true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    const pid_t program = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[1]);
        watcher(ends[0], program);
    }
    ::close(ends[0]);
    if (pid < 0) {
        ::close(ends[1]);
        return -1;
    }
    g_socket = ends[1];
    return g_socket;
}

void watchSelf(int channel) {
    if (channel < 0)
        return;
    int handshake[2];
    const bool waits = ::pipe2(handshake, O_CLOEXEC) == 0;
    const int leader = pidfdOpen(::getpid());
    Message message{kWatch, std::int32_t(::getpid()), 0};
    int fds[2];
    int count = 0;
    if (waits) {
        message.carries |= kHandshake;
        fds[count++] = handshake[1];
    }
    if (leader >= 0) {
        message.carries |= kLeader;
        fds[count++] = leader;
    }
    const bool sent = sendMessage(channel, message, fds, count);
    if (leader >= 0)
        ::close(leader);
    if (!waits)
        return;
    ::close(handshake[1]);
    // Until the watcher holds the group (a byte) or has let it go (the end closed). Without a
    // watcher there is nothing to wait for; the parent-death signal still holds.
    char byte;
    while (sent && ::read(handshake[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(handshake[0]);
}

void forget(pid_t group) {
    if (group <= 1)
        return;
    const int socket = channel();
    if (socket >= 0)
        sendMessage(socket, Message{kForget, std::int32_t(group), 0});
}

void sweep() {
    const int socket = channel();
    if (socket >= 0)
        sendMessage(socket, Message{kSweep, 0, 0});
}

} // namespace childguard
