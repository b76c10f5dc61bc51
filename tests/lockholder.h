#pragma once

// Holds the settings database locked from another process for the life of the object (see
// holdlock.cpp). Tests that use it call brunvelt_uses_lock_holder on their target.

#include <QProcess>
#include <QString>

namespace testsupport {

class LockHolder {
public:
    LockHolder(const QString& database, const QString& key) {
        m_process.start(QStringLiteral(BRUNVELT_HOLDLOCK), {database, key});
        while (m_process.waitForReadyRead(60000)) {
            m_seen += m_process.readAllStandardOutput();
            if (m_seen.contains("locked\n"))
                return;
        }
    }
    ~LockHolder() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the other process has taken the lock.
    bool holds() const { return m_seen.contains("locked\n"); }
    QString error() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_seen;
};

} // namespace testsupport
