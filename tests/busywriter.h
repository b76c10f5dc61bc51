#pragma once

// Another program that gets on with its writes to the settings database and keeps its lock all
// the while, for the life of the object or until stop() (see busywriter.cpp). Tests that use it
// call brunvelt_uses_busy_writer on their target.

#include <QProcess>
#include <QString>

namespace testsupport {

class BusyWriter {
public:
    BusyWriter(const QString& database, const QString& key) {
        m_process.start(QStringLiteral(BRUNVELT_BUSYWRITER), {database, key});
        while (m_process.waitForReadyRead(60000)) {
            m_seen += m_process.readAllStandardOutput();
            if (m_seen.contains("writing\n"))
                return;
        }
    }
    ~BusyWriter() { stop(); }
    BusyWriter(const BusyWriter&) = delete;
    BusyWriter& operator=(const BusyWriter&) = delete;

    // Whether the other process has committed and holds the lock.
    bool writing() const { return m_seen.contains("writing\n"); }
    QString error() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // Tells it to stop and waits until it has let its lock go.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QByteArray m_seen;
};

} // namespace testsupport
