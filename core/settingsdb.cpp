#include "settingsdb.h"

#include "Declaraties.h"
#include "stoprequest.h"
#include "writeprogress.h"

#include <QFile>
#include <sys/stat.h>

namespace settingsdb {

namespace {

thread_local RunConnection* t_run = nullptr;
thread_local int t_waitMs = kRunWaitMs;

bool identify(const QString& file, dev_t* device, ino_t* inode) {
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

db::Connection openNew() {
    for (;;) {
        // A wait that runs out while other runs get on with their writes means a crowd, not a
        // stuck lock: a run's thread waits once more, unless the program is to end and has
        // spent what it may wait. The window's thread says so at once.
        const writeprogress::Stamp before = writeprogress::take(Declaraties::DBfolderALG);
        db::Connection c = db::Connection::open(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                                db::OpenMode::ReadWrite, t_waitMs);
        if (c || !c.lockedOut() || t_waitMs == kWindowWaitMs || stoprequest::waitsOver() ||
            writeprogress::take(Declaraties::DBfolderALG) == before)
            return c;
    }
}

} // namespace

void waitBrieflyOnThisThread() {
    t_waitMs = kWindowWaitMs;
}

bool waitsBrieflyOnThisThread() {
    return t_waitMs == kWindowWaitMs;
}

RunConnection::RunConnection() : m_outer(t_run) {
    t_run = this;
}

RunConnection::~RunConnection() {
    t_run = m_outer;
}

db::Connection openSettingsDatabase() {
    if (Declaraties::sALGkey.isEmpty())
        return db::Connection();
    RunConnection* run = t_run;
    if (!run)
        return openNew();
    const QString& file = Declaraties::DBfolderALG;
    dev_t device = 0;
    ino_t inode = 0;
    if (run->m_connection) {
        // Another file or key than the run's, or the run's file gone: an operation of its own.
        if (file != run->m_file || Declaraties::sALGkey != run->m_key ||
            !identify(file, &device, &inode) || device != run->m_device || inode != run->m_inode)
            return openNew();
        return run->m_connection.share();
    }
    db::Connection c = openNew();
    if (!c || !identify(file, &device, &inode))
        return c;
    run->m_connection = std::move(c);
    run->m_file = file;
    run->m_key = Declaraties::sALGkey;
    run->m_device = device;
    run->m_inode = inode;
    ++run->m_opens;
    return run->m_connection.share();
}

} // namespace settingsdb
