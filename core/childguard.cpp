#include "childguard.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace childguard {

namespace {

struct Message {
    std::int32_t watch; // 1: watch, 0: forget
    std::int32_t group;
};

// More groups than this process ever runs at once; one beyond is only not guarded.
constexpr int kMaxGroups = 1024;

// Each message is one packet, whole or not at all, whoever sends it.
bool receive(int fd, Message& message) {
    for (;;) {
        const ssize_t n = ::recv(fd, &message, sizeof message, 0);
        if (n == ssize_t(sizeof message))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
}

bool sendMessage(int socket, const Message& message) {
    for (;;) {
        // A watcher that died must not take the program with it (SIGPIPE).
        const ssize_t n = ::send(socket, &message, sizeof message, MSG_NOSIGNAL);
        if (n == ssize_t(sizeof message))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// The watcher, in the child of a fork of a process that may have threads: only calls that are
// safe there (no allocation, no locks), and it never returns.
[[noreturn]] void watcher(int socket) {
    // Signals meant for the program (Ctrl-C, a closed terminal, a group kill) must not take the
    // watcher first: it goes when the program has gone.
    ::setpgid(0, 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2})
        ::sigaction(s, &ignore, nullptr);
    // Nothing of the program's is held open here: not its pipes (whose readers wait for their
    // end), nor the socket's other end, whose closing is the signal.
    if (socket != 3) {
        ::dup2(socket, 3);
        socket = 3;
    }
    if (::close_range(4, ~0U, 0) != 0) {
        for (int fd = 4; fd < 4096; ++fd)
            ::close(fd);
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        if (null > 3)
            ::close(null);
    }

    pid_t groups[kMaxGroups] = {};
    Message message;
    while (receive(socket, message)) {
        if (message.group <= 1)
            continue;
        if (message.watch) {
            for (pid_t& slot : groups) {
                if (slot == 0) {
                    slot = message.group;
                    break;
                }
            }
        } else {
            for (pid_t& slot : groups) {
                if (slot == message.group) {
                    slot = 0;
                    break;
                }
            }
        }
    }
    for (pid_t group : groups) {
        if (group > 1)
            ::kill(-group, SIGKILL);
    }
    ::_exit(0);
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
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[1]);
        watcher(ends[0]);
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
    if (channel >= 0)
        sendMessage(channel, Message{1, std::int32_t(::getpid())});
}

void forget(pid_t group) {
    if (group <= 1)
        return;
    const int socket = channel();
    if (socket >= 0)
        sendMessage(socket, Message{0, std::int32_t(group)});
}

} // namespace childguard
