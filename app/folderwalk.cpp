#include "app/folderwalk.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <dirent.h>

FolderWalk::FolderWalk(QString folder) : m_folder(std::move(folder)) {}

// Names sort as they read; two names that read alike (bytes that are not UTF-8 both show as the
// replacement character) keep a fixed order by their bytes, so that "after" is always defined.
bool FolderWalk::before(const Entry& a, const Entry& b) {
    const int byName = a.name.compare(b.name);
    return byName != 0 ? byName < 0 : a.raw < b.raw;
}

QList<FolderWalk::Entry> FolderWalk::entries(const QString& folder) {
    // The system's own listing: Qt's leaves out names that are not valid UTF-8 without a word.
    QList<Entry> all;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return all;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        // Stateless: a name ending in the first byte of a sequence is an error, not a wait.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString name = decode(raw);
        all.append({raw, std::move(name), !decode.hasError()});
    }
    ::closedir(dir);
    std::sort(all.begin(), all.end(), before);
    return all;
}

conversion::FolderItem FolderWalk::item(const Entry& e) const {
    return {QDir(m_folder).filePath(e.name), e.valid};
}

QList<conversion::FolderItem> FolderWalk::listNow(const QString& folder) {
    FolderWalk walk(folder);
    QList<conversion::FolderItem> items;
    for (const Entry& e : entries(folder))
        items.append(walk.item(e));
    return items;
}

qsizetype FolderWalk::following() const {
    if (!m_last)
        return 0;
    return std::upper_bound(m_entries.cbegin(), m_entries.cend(), *m_last, before) -
           m_entries.cbegin();
}

std::optional<conversion::FolderItem> FolderWalk::next() {
    if (!m_stamp.unchanged(m_folder)) {
        // Stamped before listing: a change made while listing makes the next look list again.
        m_stamp = FolderStamp::take(m_folder);
        m_entries = entries(m_folder);
        ++m_listings;
    }
    const qsizetype i = following();
    if (i >= m_entries.size())
        return std::nullopt;
    m_last = m_entries.at(i);
    return item(*m_last);
}

QList<conversion::FolderItem> FolderWalk::upcoming(qsizetype count) const {
    QList<conversion::FolderItem> items;
    for (qsizetype i = following(); i < m_entries.size() && items.size() < count; ++i)
        items.append(item(m_entries.at(i)));
    return items;
}
