#pragma once

// Holds the settings database locked from another process for the life of the object or until
// stop() (see holdlock.cpp), or keeps writing to it all that time without letting the lock go.
// Tests that use it call brunvelt_uses_lock_holder on their target.

#include <QProcess>
#include <QString>

namespace testsupport {

class LockHolder {
public:
    enum class Mode {
        Hold,        // an exclusive lock, nothing written
        KeepWriting, // the lock kept, a commit after another: the file changes all the time
    };

    LockHolder(const QString& database, const QString& key, Mode mode = Mode::Hold) {
        QStringList arguments{database, key};
        if (mode == Mode::KeepWriting)
            arguments << QStringLiteral("--keep-writing");
        m_process.start(QStringLiteral(BRUNVELT_HOLDLOCK), arguments);
        while (m_process.waitForReadyRead(60000)) {
            m_seen += m_process.readAllStandardOutput();
            if (m_seen.contains("locked\n"))
                return;
        }
    }
    ~LockHolder() { stop(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the other process has taken the lock (a writer: made its first commit and kept it).
    bool holds() const { return m_seen.contains("locked\n"); }
    // Whether it is still there: holding the lock, or writing without a failure (a writer that
    // cannot write ends at once).
    bool running() const { return m_process.state() == QProcess::Running; }
    QString error() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // Lets go of the lock and waits for the process; true when it ended as it should (a writer:
    // every commit it tried was made).
    bool stop() {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
        m_process.waitForFinished(5000);
        m_seen += m_process.readAllStandardOutput();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_seen;
};

} // namespace testsupport
