#pragma once

// A program, its arguments and its environment as execve() takes them, made whole before a tool's
// start: the child of a process that has threads may not allocate, so it only hands these on.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class ExecLine {
public:
    // program and arguments as QProcess would pass them; the environment is this process's at the
    // time of the call, without the variables named in left out.
    ExecLine(const QString& program, const QStringList& arguments,
             const QList<QByteArray>& leftOut);
    ExecLine(const ExecLine&) = delete;
    ExecLine& operator=(const ExecLine&) = delete;

    // Replaces the calling process with the program; returns only when that failed (errno set).
    // Only the system call itself.
    void exec() const;

private:
    std::vector<QByteArray> m_strings; // the program, its arguments, then the environment
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};
