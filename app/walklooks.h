#pragma once

// The looks a folder walk takes at the entries a listing showed ahead of its place
// (app/folderwalk.h): which file each name is, so that the walk knows it again when it turns up
// under another name. Many are taken on a thread of their own, so that the walk hands out its next
// items meanwhile instead of after every one of them; a few, or all where the system makes no
// thread, are taken at once.

#include "app/folderwalk.h"
#include "core/threadstart.h"

#include <atomic>
#include <functional>
#include <vector>

class FolderWalk::Looks {
public:
    // Looks at entries from index from on, in the folder open as folderFd, which the walk holds
    // open for longer than this lives.
    Looks(int folderFd, QList<Entry> entries, qsizetype from);
    // Stops the thread, if it is still at work, and waits for it (m_thread, the last member, goes
    // first).
    ~Looks() = default;
    Looks(const Looks&) = delete;
    Looks& operator=(const Looks&) = delete;

    // Whether every entry has had its look.
    bool done() const { return m_done.load(std::memory_order_acquire); }
    // Whether the looks were taken on a thread of their own, and how long the thread took for
    // them by the system's monotonic clock (nanoseconds, once done()).
    bool aside() const { return m_aside; }
    qint64 took() const { return m_tookNs; }
    // Takes the looks that are left here, the thread stopped first: false when giveUp (where
    // given, asked before each) said yes, the looks after it left for a later finish().
    bool finish(const std::function<bool()>& giveUp);
    // The files looked at, in the entries' order; an entry that could not be looked at (gone
    // meanwhile, say) has none. Once, after finish().
    std::vector<Shown> take() { return std::move(m_shown); }

private:
    void lookAt(qsizetype i);

    const int m_folderFd;
    const QList<Entry> m_entries;
    std::vector<Shown> m_shown; // room for all made at the start: the thread never allocates
    // The entries before this one have had their looks; written by the thread while it is at work.
    std::atomic<qsizetype> m_reached;
    std::atomic<bool> m_done{false};
    qint64 m_tookNs = 0; // written by the thread before it says it is done
    bool m_aside = false;
    threadstart::Thread m_thread;
};
