#include "app/folderlisting.h"

#include <QDir>
#include <QFileInfo>

bool FolderListing::usable(const QFileInfo& info) {
    // isFile and isDir follow links and are false for devices, pipes and sockets.
    return info.isFile() || info.isDir();
}

QList<FolderListing::Entry> FolderListing::entries(const QString& folder) {
    const QDir dir(folder);
    QList<Entry> all;
    for (const QString& name : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo info(dir.filePath(name));
        all.append({info.filePath(), info.isSymLink(), usable(info)});
    }
    return all;
}

QStringList FolderListing::listNow(const QString& folder) {
    QStringList usableItems;
    for (const Entry& e : entries(folder)) {
        if (e.usable)
            usableItems << e.path;
    }
    return usableItems;
}

void FolderListing::collect() {
    m_items.clear();
    for (const Entry& e : m_entries) {
        if (e.usable)
            m_items << e.path;
    }
}

const QStringList& FolderListing::items() {
    if (!m_stamp.unchanged(m_folder)) {
        // Stamped before listing: a change made while listing makes the next look list again.
        m_stamp = FolderStamp::take(m_folder);
        m_entries = entries(m_folder);
        ++m_listings;
        collect();
        return m_items;
    }
    // Any other entry is the same file as at the listing, and a file never changes its type:
    // replacing it, even by a rename over it, is a change of the folder.
    bool changed = false;
    for (Entry& e : m_entries) {
        if (!e.link)
            continue;
        const bool now = usable(QFileInfo(e.path));
        changed = changed || now != e.usable;
        e.usable = now;
    }
    if (changed)
        collect();
    return m_items;
}
