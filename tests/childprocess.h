#pragma once

// Another process as a test sees it from outside, through /proc: the signals it has a handler of
// its own for and the files it holds open; and a child started with signals ignored, as nohup or
// a shell starts one.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <csignal>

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

// Whether process has file open, under whatever name it opened it.
inline bool hasOpen(qint64 process, const QString& file) {
    const QString fds = QString("/proc/%1/fd").arg(process);
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QStringList entries =
        QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : entries) {
        if (QFile::symLinkTarget(fds + "/" + fd) == wanted)
            return true;
    }
    return false;
}

// Sets the signals to ignore in the child before it runs its program.
inline void ignoreInChild(QProcess& child, const QList<int>& ignored) {
    child.setChildProcessModifier([ignored] {
        for (int s : ignored)
            ::signal(s, SIG_IGN);
    });
}

} // namespace testsupport
