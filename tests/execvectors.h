/*
 * Turns a program path, its arguments and an environment into the null-ended argv and envp arrays
 * that execve() takes, all built in the constructor so nothing is allocated after the fork.
 * m_bytes owns the text, while m_argv and m_envp only point into it. The object must therefore
 * live until exec and cannot be copied.
 */
#pragma once

// What execve() takes, made before a fork: the child of a process with threads may not allocate.

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

class ExecVectors {
public:
    ExecVectors(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment) {
        m_bytes.push_back(QFile::encodeName(program));
        for (const QString& argument : arguments)
            m_bytes.push_back(argument.toLocal8Bit());
        // The place where the environment begins: the entries before it go to argv, those after it
        // to envp.
        const qsizetype argumentCount = qsizetype(m_bytes.size());
        for (const QString& entry : environment.toStringList())
            m_bytes.push_back(entry.toLocal8Bit());
        for (qsizetype i = 0; i < qsizetype(m_bytes.size()); ++i)
            (i < argumentCount ? m_argv : m_envp).push_back(m_bytes[std::size_t(i)].data());
        m_argv.push_back(nullptr);
        m_envp.push_back(nullptr);
    }
    ExecVectors(const ExecVectors&) = delete;
    ExecVectors& operator=(const ExecVectors&) = delete;

    char* const* argv() const { return m_argv.data(); }
    char* const* envp() const { return m_envp.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

} // namespace testsupport
