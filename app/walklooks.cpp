/*
 * Looks at the entries from index from on, each through ownFile, and keeps a Shown for every entry
 * that gives a file. When at least kAside (1024) entries are left, a thread from threadstart walks
 * them and stores m_reached after each one. Otherwise, or when no thread could be made, the
 * constructor takes all the looks itself through finish. finish stops and joins the thread, then
 * carries on from m_reached. Each entry is therefore looked at once, in order, and m_shown keeps
 * the entries' order.
 */
#include "app/walklooks.h"

#include "core/threadstart.h"

#include <chrono>

namespace {

// Fewer looks than this are taken at once: the thread would cost more than they do.
constexpr qsizetype kAside = 1024;

qint64 monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

FolderWalk::Looks::Looks(int folderFd, QList<Entry> entries, qsizetype from)
    : m_folderFd(folderFd), m_entries(std::move(entries)), m_reached(from) {
    // The room is reserved before the thread starts, so its push_back never reallocates. The max
    // keeps a from past the end at 0.
    m_shown.reserve(std::max<qsizetype>(0, m_entries.size() - from));
    // For example, 1500 entries from 400 leaves 1100, so a thread is used; from 600 leaves 900, so
    // the looks are taken at once.
    if (m_entries.size() - from >= kAside) {
        threadstart::Started started = threadstart::start([this](std::stop_token stop) {
            const qint64 begun = monotonicNow();
            qsizetype i = m_reached.load(std::memory_order_relaxed);
            for (; i < m_entries.size() && !stop.stop_requested(); ++i) {
                lookAt(i);
                m_reached.store(i + 1, std::memory_order_relaxed);
            }
            // m_tookNs is written before the release store of m_done, so a reader that sees done()
            // also sees the time. m_done is true only when the loop reached the last entry, not
            // when it was stopped.
            m_tookNs = monotonicNow() - begun;
            m_done.store(i == m_entries.size(), std::memory_order_release);
        });
        m_aside = bool(started);
        m_thread = std::move(started.thread);
    }
    // Without a thread, an empty giveUp means finish takes every look here and returns true.
    if (!m_aside)
        finish({});
}

void FolderWalk::Looks::lookAt(qsizetype i) {
    const Entry& e = m_entries.at(i);
    if (const std::optional<FileVersion> file = ownFile(m_folderFd, e))
        m_shown.push_back({e.inode, *file});
}

bool FolderWalk::Looks::finish(const std::function<bool()>& giveUp) {
    m_thread.request_stop();
    m_thread.join();
    // After join the thread no longer writes m_reached, so this resumes just past its last look.
    for (qsizetype i = m_reached.load(std::memory_order_relaxed); i < m_entries.size(); ++i) {
        if (giveUp && giveUp())
            return false;
        lookAt(i);
        m_reached.store(i + 1, std::memory_order_relaxed);
    }
    m_done.store(true, std::memory_order_release);
    return true;
}
