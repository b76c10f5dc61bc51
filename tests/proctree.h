#pragma once

// Processes as a test sees them through /proc: whose child each is, what it is called, whether it
// is stopped, and which ones carry a mark in their environment (a stand-in tool that exports one).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <sys/types.h>
#include <unistd.h>

namespace proctree {

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Stat {
    QByteArray name;
    char state = 0; // 0: no such process
    pid_t parent = 0;
};

inline Stat statOf(pid_t pid) {
    const QByteArray stat = readAll(QString("/proc/%1/stat").arg(pid));
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    // After the name: state, then the parent's pid.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return {};
    return {stat.mid(open + 1, close - open - 1), fields[0][0], pid_t(fields[1].toInt())};
}

inline QList<pid_t> allProcesses() {
    QList<pid_t> found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number)
            found << pid;
    }
    return found;
}

// The processes whose parent is parent, with their names.
inline QList<QPair<pid_t, QByteArray>> childrenOf(pid_t parent) {
    QList<QPair<pid_t, QByteArray>> found;
    for (const pid_t pid : allProcesses()) {
        const Stat stat = statOf(pid);
        if (stat.state != 0 && stat.parent == parent)
            found.append({pid, stat.name});
    }
    return found;
}

// The first child of parent called name, 0 when there is none.
inline pid_t childNamed(pid_t parent, const QByteArray& name) {
    for (const auto& child : childrenOf(parent)) {
        if (child.second == name)
            return child.first;
    }
    return 0;
}

// The live processes other than this one with mark (NAME=value) in their environment; zombies
// are gone, only not reaped yet.
inline QList<pid_t> marked(const QByteArray& mark) {
    QList<pid_t> found;
    for (const pid_t pid : allProcesses()) {
        const Stat stat = statOf(pid);
        if (pid == ::getpid() || stat.state == 0 || stat.state == 'Z')
            continue;
        if (readAll(QString("/proc/%1/environ").arg(pid)).split('\0').contains(mark))
            found << pid;
    }
    return found;
}

} // namespace proctree
