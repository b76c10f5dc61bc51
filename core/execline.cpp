/*
 * Builds everything execve() needs ahead of time: the program's and arguments' bytes first, then
 * each environment entry not left out, all kept in m_strings. The argv and envp pointer lists
 * point into those strings and end in null.
 */
#include "execline.h"

#include <QFile>
#include <unistd.h>

ExecLine::ExecLine(const QString& program, const QStringList& arguments,
                   const QList<QByteArray>& leftOut) {
    m_strings.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        m_strings.push_back(QFile::encodeName(argument));
    // Entries below this index become argv and the rest envp, because the environment is appended
    // after the arguments.
    const std::size_t argumentCount = m_strings.size();
    // As bytes: a value that is not valid in the locale's encoding reaches the program unchanged.
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        const QByteArray name = variable.left(variable.indexOf('='));
        if (!leftOut.contains(name))
            m_strings.push_back(variable);
    }
    // Pointers are taken only once m_strings is complete.
    for (std::size_t i = 0; i < m_strings.size(); ++i)
        (i < argumentCount ? m_argv : m_envp).push_back(m_strings[i].data());
    // execve() finds the end of each list by this null entry.
    m_argv.push_back(nullptr);
    m_envp.push_back(nullptr);
}

void ExecLine::exec() const {
    ::execve(m_argv.front(), m_argv.data(), m_envp.data());
}
