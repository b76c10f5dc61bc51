#pragma once

// What shows how often and how long a thread waited for the settings database's lock, without a
// clock: the busy time-out of the connections the calling thread gets, read back from the engine,
// and the connections made to the database file, which the kernel reports (inotify). Under a lock
// that is never let go, every connection tried waits out its busy time-out once, so the
// connections count the waits.

#include "core/descriptor.h"
#include "core/settingsdb.h"

#include <QFile>
#include <QString>
#include <sys/inotify.h>

namespace testsupport {

// The busy time-out, in milliseconds, of a connection openSettingsDatabase makes on the calling
// thread; -1 when none can be made.
inline qint64 settingsWaitMsHere() {
    db::Connection c = settingsdb::openSettingsDatabase();
    return c ? qint64(c.busyTimeoutMs()) : qint64(-1);
}

// Counts the connections to a database file that were made and closed again from the object's
// creation on, by any thread or process: the closes of the file opened for writing, as the kernel
// reports them (inotify). Under a lock that is never let go, each of them waited out its busy
// time-out once. The kernel merges an event into the one before it when both are alike and unread:
// the open between two closes keeps them apart, for connections made one at a time.
class ClosedConnections {
public:
    explicit ClosedConnections(const QString& file)
        : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_inotify.fd >= 0)
            m_watching = ::inotify_add_watch(m_inotify.fd, QFile::encodeName(file).constData(),
                                             IN_OPEN | IN_CLOSE) >= 0;
    }

    bool watching() const { return m_watching; }

    // The connections closed so far.
    int count() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_inotify.fd, buffer, sizeof buffer);
            if (got <= 0)
                return m_closed;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_CLOSE_WRITE)
                    ++m_closed;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    sysfile::Descriptor m_inotify;
    bool m_watching = false;
    int m_closed = 0;
};

} // namespace testsupport
