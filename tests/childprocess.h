#pragma once

// Another process as a test sees it from outside, through /proc: the signals it has a handler of
// its own for and the files it holds open; and a child started with signals ignored, as nohup or
// a shell starts one.
//
// The programs make themselves not dumpable, and then only root reads their open files, their
// executable or their environment. A test that reads those of a program, and whose point is not
// the program's privacy, starts it with an environment from lookedInto().

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Whether process has a handler of its own for signal.
inline bool catches(qint64 process, int signal) {
    QFile status(QString("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// Whether this process reads the open files and executable of a process that is not dumpable: root
// does (its CAP_SYS_PTRACE), another user does not. Tried once, on a child made so.
inline bool seesUndumpable() {
    static const bool sees = [] {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return false;
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_DUMPABLE, 0);
            [[maybe_unused]] const ssize_t said = ::write(ready[1], "", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        bool read = false;
        char byte;
        if (child > 0 && ::read(ready[0], &byte, 1) == 1) {
            const std::string proc = "/proc/" + std::to_string(child);
            char target[4096];
            DIR* dir = ::opendir((proc + "/fd").c_str());
            read = dir && ::readlink((proc + "/exe").c_str(), target, sizeof target) > 0;
            if (dir)
                ::closedir(dir);
        }
        ::close(ready[0]);
        if (child > 0) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return read;
    }();
    return sees;
}

#ifdef BRUNVELT_KEEP_DUMPABLE
// environment for a program whose open files or executable a test reads: where this process
// cannot read those of a process that is not dumpable, the program starts with a library
// preloaded that keeps it dumpable (tests/keepdumpable.cpp).
inline QProcessEnvironment lookedInto(QProcessEnvironment environment) {
    if (seesUndumpable())
        return environment;
    const QString keep = QStringLiteral(BRUNVELT_KEEP_DUMPABLE);
    const QString preload = environment.value("LD_PRELOAD");
    environment.insert("LD_PRELOAD", preload.isEmpty() ? keep : preload + ":" + keep);
    return environment;
}
#endif

// Whether process has file open, under whatever name it opened it. A process whose open files
// this one may not read has none, as far as this answer goes: said on stderr.
inline bool hasOpen(qint64 process, const QString& file) {
    const QByteArray fds = "/proc/" + QByteArray::number(process) + "/fd";
    const QString wanted = QFileInfo(file).canonicalFilePath();
    DIR* dir = ::opendir(fds.constData());
    if (!dir) {
        // Once for each process: a test asks again and again while it waits.
        static qint64 told = 0;
        if (errno == EACCES && told != process) {
            told = process;
            qWarning("the open files of process %lld cannot be read", process);
        }
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!found && entry->d_name[0] != '.')
            found = QFile::symLinkTarget(QFile::decodeName(fds + "/" + entry->d_name)) == wanted;
    }
    ::closedir(dir);
    return found;
}

// Sets the signals to ignore in the child before it runs its program.
inline void ignoreInChild(QProcess& child, const QList<int>& ignored) {
    child.setChildProcessModifier([ignored] {
        for (int s : ignored)
            ::signal(s, SIG_IGN);
    });
}

} // namespace testsupport
