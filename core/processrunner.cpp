#include "processrunner.h"

#include "childguard.h"
#include "descriptor.h"
#include "execline.h"
#include "toolstart.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace processrunner {

namespace {

// How often a wait looks whether the process is ending.
constexpr int kSliceMs = 50;
// How long a tool that was killed may take to end.
constexpr int kKilledEndMs = 10000;

std::mutex g_mutex;
int g_stopping = 0; // Stopping objects alive; g_mutex
// Readable while a Stopping lives, for the children between their start and their program, which
// see nothing else of this process: -1 until made, and when it could not be. g_mutex
int g_stoppingFd = -1;

bool stopping() {
    std::lock_guard lock(g_mutex);
    return g_stopping > 0;
}

// The programs of this process under way, and how many have ended: a start refused for want of
// room waits for the next end.
std::mutex g_toolsMutex;
std::condition_variable g_toolEnded;
int g_tools = 0;
std::uint64_t g_toolEnds = 0;

// Counts one program from its start to its end.
class Counted {
public:
    Counted() {
        std::lock_guard lock(g_toolsMutex);
        ++g_tools;
    }
    ~Counted() {
        {
            std::lock_guard lock(g_toolsMutex);
            --g_tools;
            ++g_toolEnds;
        }
        g_toolEnded.notify_all();
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

// How many programs of this process have ended so far.
std::uint64_t toolEnds() {
    std::lock_guard lock(g_toolsMutex);
    return g_toolEnds;
}

// Waits until another program of this process has ended since seen ends (counted before the start
// that was refused: one that ended while it was tried left its room to the next try); true at
// once where one has. False at once when none runs, and as soon as the process is ending.
bool otherProgramEnded(std::uint64_t seen) {
    std::unique_lock lock(g_toolsMutex);
    while (g_toolEnds == seen) {
        if (g_tools == 0 || stopping())
            return false;
        g_toolEnded.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
    return true;
}

std::mutex g_refusedHookMutex;
std::function<void()> g_refused;

bool shortOfRoom(int error) {
    return error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM;
}

int stoppingFdLocked() {
    if (g_stoppingFd < 0)
        g_stoppingFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return g_stoppingFd;
}

int stoppingFd() {
    std::lock_guard lock(g_mutex);
    return stoppingFdLocked();
}

// A descriptor above the standard streams, for fd (which it takes over), still close-on-exec:
// the child puts its channels at 0 to 2, and one already there would be overwritten before it is
// moved. -1 when none could be had.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

void closeNow(sysfile::Descriptor& descriptor) {
    if (descriptor.fd >= 0)
        ::close(descriptor.fd);
    descriptor.fd = -1;
}

// One of the tool's outputs: read here as it comes, so a tool that writes more than a pipe holds
// never waits for a reader that waits for its end.
class Output {
public:
    Output() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_read.fd = aboveStandardStreams(ends[0]);
        m_write.fd = aboveStandardStreams(ends[1]);
        // This end only: the tool's own stays blocking, as programs expect of their output.
        if (m_read.fd >= 0 && ::fcntl(m_read.fd, F_SETFL, O_NONBLOCK) != 0)
            closeNow(m_read);
    }

    bool ok() const { return m_read.fd >= 0 && m_write.fd >= 0; }
    int writeEnd() const { return m_write.fd; }
    // Once the tool holds its own copy: the reader then sees the end when the tool's side goes.
    void closeWriteEnd() { closeNow(m_write); }
    // -1 once the end has been seen.
    int readEnd() const { return m_read.fd; }

    // Takes what the pipe holds, once; false when nothing was there to take.
    bool readSome() {
        if (m_read.fd < 0)
            return false;
        // Read into the output's own room: a chunk on the stack would not fit a worker's small
        // stack, nor a main thread's under a small ulimit -s.
        constexpr qsizetype kChunk = 64 * 1024;
        const qsizetype had = m_data.size();
        m_data.resize(had + kChunk);
        ssize_t n;
        while ((n = ::read(m_read.fd, m_data.data() + had, size_t(kChunk))) < 0 && errno == EINTR) {
        }
        m_data.resize(had + std::max<qsizetype>(n, 0));
        if (n > 0)
            return true;
        if (n == 0 || errno != EAGAIN)
            closeNow(m_read);
        return false;
    }

    // What is left once the tool has ended, without waiting for processes of its own that may
    // hold the pipe still; bounded, as one of them may go on writing.
    QByteArray take() {
        for (int round = 0; round < 256 && readSome(); ++round) {
        }
        closeNow(m_read);
        return std::move(m_data);
    }

private:
    sysfile::Descriptor m_read;
    sysfile::Descriptor m_write;
    QByteArray m_data;
};

// The tool under way, until it has been reaped; its pid names its group until then, and nothing
// of ours after.
class Running {
public:
    Running(pid_t pid, int pidfd, Output& output, Output& error)
        : m_pid(pid), m_pidfd(pidfd), m_outputs{&output, &error} {}

    // Waits up to ms for the tool to end, reading its outputs meanwhile; true once it has been
    // reaped.
    bool waitFor(int ms) {
        if (m_reaped)
            return true;
        pollfd fds[3];
        nfds_t count = 0;
        for (Output* output : m_outputs) {
            if (output->readEnd() >= 0)
                fds[count++] = {output->readEnd(), POLLIN, 0};
        }
        const nfds_t outputs = count;
        if (m_pidfd.fd >= 0) {
            fds[count++] = {m_pidfd.fd, POLLIN, 0};
        } else {
            // Nothing wakes this wait when the tool ends: looked for at once, and in ever longer
            // steps once it has closed its outputs, which it does as it ends.
            if (reap(WNOHANG))
                return true;
            if (count == 0) {
                ms = std::min(ms, m_step);
                m_step = std::min(m_step * 2, kSliceMs);
            }
        }
        if (::poll(fds, count, ms) <= 0)
            return false;
        for (nfds_t i = 0; i < outputs; ++i) {
            if (fds[i].revents != 0) {
                for (Output* output : m_outputs) {
                    if (output->readEnd() == fds[i].fd)
                        output->readSome();
                }
            }
        }
        if (m_pidfd.fd < 0)
            return reap(WNOHANG);
        const short ended = fds[outputs].revents;
        if (ended & POLLIN)
            return reap(0);
        // A pidfd that cannot be waited on: the tool is looked for as without one.
        if (ended != 0)
            closeNow(m_pidfd);
        return false;
    }

    // Ends the tool's whole group, while its pid still names it.
    void killGroup() const {
        if (!m_reaped)
            ::kill(-m_pid, SIGKILL);
    }

    bool reaped() const { return m_reaped; }
    // How it ended, when it has been reaped; nullopt when that could not be learned (someone
    // else reaped it: SIGCHLD ignored).
    std::optional<int> status() const { return m_status; }

private:
    bool reap(int flags) {
        int status = 0;
        pid_t pid;
        while ((pid = ::waitpid(m_pid, &status, flags)) < 0 && errno == EINTR) {
        }
        if (pid == 0)
            return false;
        m_reaped = true;
        if (pid == m_pid)
            m_status = status;
        return true;
    }

    pid_t m_pid;
    sysfile::Descriptor m_pidfd;
    Output* m_outputs[2];
    bool m_reaped = false;
    std::optional<int> m_status;
    int m_step = 1;
};

} // namespace

Stopping::Stopping() {
    std::lock_guard lock(g_mutex);
    if (++g_stopping == 1 && stoppingFdLocked() >= 0)
        ::eventfd_write(g_stoppingFd, 1);
}

Stopping::~Stopping() {
    std::lock_guard lock(g_mutex);
    eventfd_t count;
    if (--g_stopping == 0 && g_stoppingFd >= 0)
        ::eventfd_read(g_stoppingFd, &count);
}

QString findTool(const QString& name) {
    static QMutex mutex;
    // A standard container: Qt's hash inserts in a function declared noexcept, and an item's
    // tool start must fail with its row where memory runs out, not end the program.
    static std::map<std::pair<QString, QByteArray>, QString> found;
    // A changed PATH is a new search: tests and callers that narrow it get what it now holds.
    std::pair<QString, QByteArray> key(name, qgetenv("PATH"));
    QMutexLocker lock(&mutex);
    const auto it = found.find(key);
    if (it != found.end())
        return it->second;
    const QString path = QStandardPaths::findExecutable(name);
    // A tool that is missing may be installed while the program runs; only hits are kept.
    if (!path.isEmpty())
        found.insert_or_assign(std::move(key), path);
    return path;
}

Result run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout,
           int inherited) {
    Result result;
    if (program.isEmpty())
        return result;
    if (stopping()) {
        result.stopped = true;
        return result;
    }

    // The tools read invoices; they have no business with the key of the settings database.
    const ExecLine line(program, arguments, {QByteArrayLiteral("BRUNVELT_DB_KEY")});
    const int abandon = stoppingFd();
    std::optional<Output> output;
    std::optional<Output> error;
    childguard::Start start = 0;
    toolstart::Child child;
    for (;;) {
        const std::uint64_t ends = toolEnds();
        const int guard = childguard::channel();
        start = childguard::nextStart();
        child = {};
        const sysfile::Descriptor input(
            aboveStandardStreams(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
        int refusal = input.fd < 0 ? errno : 0;
        output.emplace();
        if (refusal == 0 && !output->ok())
            refusal = errno;
        error.emplace();
        if (refusal == 0 && !error->ok())
            refusal = errno;
        if (input.fd >= 0 && output->ok() && error->ok()) {
            child =
                toolstart::start(line, {input.fd, output->writeEnd(), error->writeEnd(), inherited},
                                 guard, start, abandon);
            refusal = child.error;
        }
        output->closeWriteEnd();
        error->closeWriteEnd();
        if (child.outcome == toolstart::Outcome::Started)
            break;
        // Nothing is left of the child: whatever it told the watcher came before this.
        childguard::forget(start);
        result.stopped = child.outcome == toolstart::Outcome::Stopped;
        result.startError = refusal;
        if (result.stopped || !result.shortOfRoom())
            return result;
        {
            std::function<void()> hook;
            {
                std::lock_guard lock(g_refusedHookMutex);
                hook = g_refused;
            }
            if (hook)
                hook();
        }
        if (!otherProgramEnded(ends) || stopping()) {
            result.stopped = stopping();
            return result;
        }
    }
    result.startError = 0;
    result.started = true;
    const Counted counted;
    Running tool(child.pid, child.pidfd, *output, *error);

    // Waited for in slices, so that a process that is ending cuts the wait short.
    QDeadlineTimer deadline(std::max<qint64>(1, timeout.count()));
    std::optional<QDeadlineTimer> grace;
    for (;;) {
        if (!grace && stopping())
            grace.emplace(kStopGrace.count());
        const qint64 left =
            std::min(deadline.remainingTime(), grace ? grace->remainingTime() : qint64(kSliceMs));
        if (tool.waitFor(int(std::clamp<qint64>(left, 0, kSliceMs))))
            break;
        if (deadline.hasExpired()) {
            result.timedOut = true;
            break;
        }
        if (grace && grace->hasExpired()) {
            result.stopped = true;
            break;
        }
    }
    if (result.timedOut || result.stopped) {
        tool.killGroup();
        // A process the kill cannot end at once (stuck in the kernel) is left to end by itself:
        // its pid is never used again here.
        const QDeadlineTimer ending(kKilledEndMs);
        while (!tool.waitFor(int(std::clamp<qint64>(ending.remainingTime(), 0, kSliceMs))) &&
               !ending.hasExpired()) {
        }
    } else if (const std::optional<int> status = tool.status(); status && WIFEXITED(*status)) {
        result.exitCode = WEXITSTATUS(*status);
    } else {
        // Ended by a signal, or its end could not be learned: never taken for a success.
        result.crashed = true;
    }
    childguard::forget(start);
    result.standardOutput = output->take();
    result.standardError = error->take();
    return result;
}

void setRefusedForTesting(std::function<void()> hook) {
    std::lock_guard lock(g_refusedHookMutex);
    g_refused = std::move(hook);
}

bool Result::shortOfRoom() const {
    return processrunner::shortOfRoom(startError);
}

} // namespace processrunner
