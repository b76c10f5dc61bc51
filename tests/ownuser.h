#pragma once

// A program started under the limits a machine or a service sets: an address space (a service's
// LimitAS=, prlimit --as), each thread's stack, open files, and the processes left to the user
// (ulimit -u, a container). Root is not held to a process limit, so a run under one is a run as a
// user of its own, with no other process anywhere, and it needs root to start.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTest>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ownuser {

// The batch tests' user; a test that may run beside them takes another number of its own.
constexpr uid_t kUser = 54321;

// The limits a child is started under; 0 leaves one as it is.
struct Limits {
    qint64 addressSpace = 0;
    qint64 stack = 0;
    qint64 openFiles = 0;
    qint64 processes = 0; // run as user (kUser unless told)
};

inline void setLimit(int resource, qint64 value) {
    if (value <= 0)
        return;
    const rlimit limit{rlim_t(value), rlim_t(value)};
    if (::setrlimit(resource, &limit) != 0)
        ::_exit(120);
}

// For QProcess::setChildProcessModifier: the limits, and user where there is a process limit.
inline std::function<void()> under(const Limits& limits, uid_t user = kUser) {
    return [limits, user] {
        setLimit(RLIMIT_AS, limits.addressSpace);
        setLimit(RLIMIT_STACK, limits.stack);
        setLimit(RLIMIT_NOFILE, limits.openFiles);
        if (limits.processes > 0) {
            setLimit(RLIMIT_NPROC, limits.processes);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                ::setresuid(user, user, user) != 0)
                ::_exit(121);
        }
    };
}

// The processes of user, zombies too: a process limit counts them until they are reaped.
inline QList<pid_t> processesOfUser(uid_t user = kUser) {
    QList<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        struct stat st;
        if (number && ::stat(QFile::encodeName("/proc/" + entry).constData(), &st) == 0 &&
            st.st_uid == user)
            found << pid;
    }
    return found;
}

// Reaps what an earlier run left to this process (a program's watcher, which outlives it a
// moment): a test takes its orphans in (PR_SET_CHILD_SUBREAPER), so that no other reaper's delay
// counts against the next run's limit. Only processes that are not QProcess's own children are
// waited for.
inline bool noProcessesOfUserLeft(uid_t user = kUser) {
    return QTest::qWaitFor(
        [user] {
            for (const pid_t pid : processesOfUser(user))
                ::waitpid(pid, nullptr, WNOHANG);
            return processesOfUser(user).isEmpty();
        },
        60000);
}

// Whether every folder above path may be entered by a user of its own.
inline bool reachableByOthers(const QString& path) {
    for (QDir folder = QFileInfo(path).absoluteDir();; folder = QFileInfo(folder.path()).dir()) {
        struct stat st;
        if (::stat(QFile::encodeName(folder.path()).constData(), &st) != 0 ||
            !(st.st_mode & S_IXOTH))
            return false;
        if (folder.isRoot())
            return true;
    }
}

// Hands path and everything under it to user.
inline bool handOver(const QString& path, uid_t user = kUser) {
    if (::lchown(QFile::encodeName(path).constData(), user, user) != 0)
        return false;
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return true;
    for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::NoDotAndDotDot | QDir::System)) {
        if (!handOver(QDir(path).filePath(entry), user))
            return false;
    }
    return true;
}

// Copies program, with the resources it finds beside itself, into folder/program: a user of its
// own starts the copy there, since the build may lie in a folder only root may enter. Its path.
inline QString copyProgram(const QString& program, const QString& folder) {
    const QString into = folder + "/program";
    const QString copy = into + "/" + QFileInfo(program).fileName();
    if (!QDir().mkpath(into + "/resources") || !QFile::copy(program, copy))
        return {};
    const QString resources = QStringLiteral(BRUNVELT_BINARY_DIR "/resources");
    for (const QString& name : QDir(resources).entryList(QDir::Files)) {
        if (!QFile::copy(resources + "/" + name, into + "/resources/" + name))
            return {};
    }
    return copy;
}

} // namespace ownuser
