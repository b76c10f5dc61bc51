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

bool readWhole(int fd, Message& message) {
    auto* bytes = reinterpret_cast<char*>(&message);
    std::size_t got = 0;
    while (got < sizeof message) {
        const ssize_t n = ::read(fd, bytes + got, sizeof message - got);
        if (n > 0)
            got += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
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
    while (readWhole(socket, message)) {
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

// The socket to the watcher, started on first use; -1 when it could not be. g_mutex held.
int socketLocked() {
    if (g_tried)
        return g_socket;
    g_tried = true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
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

void send(bool watch, pid_t group) {
    if (group <= 1)
        return;
    std::lock_guard lock(g_mutex);
    const int socket = socketLocked();
    if (socket < 0)
        return;
    const Message message{watch ? 1 : 0, std::int32_t(group)};
    // A watcher that died must not take the program with it (SIGPIPE).
    const char* bytes = reinterpret_cast<const char*>(&message);
    std::size_t sent = 0;
    while (sent < sizeof message) {
        const ssize_t n = ::send(socket, bytes + sent, sizeof message - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

} // namespace

void watch(pid_t group) {
    send(true, group);
}

void forget(pid_t group) {
    send(false, group);
}

} // namespace childguard
