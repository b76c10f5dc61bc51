#include "app/folderwalk.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace {

// A folder that keeps changing is listed again once this many times the last listing's own time
// has passed since it began: listing then costs a run at most about a twentieth of its time.
constexpr qint64 kListingSpacing = 20;

// How many entries a count looks at between two questions whether to give up.
constexpr qsizetype kCountStep = 64;

qint64 monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

FolderWalk::FolderWalk(QString folder, Clock clock)
    : m_folder(std::move(folder)), m_folderName(QFile::encodeName(m_folder) + '/'),
      m_clock(clock ? std::move(clock) : Clock(monotonicNow)) {}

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

void FolderWalk::list() {
    const qint64 begun = m_clock();
    // Stamped before listing: a change made while listing makes the next look list again.
    m_stamp = FolderStamp::take(m_folder);
    const QList<Entry> older = std::exchange(m_entries, entries(m_folder));
    // What appeared while the walk went on through an older listing, between where it was then
    // and the entry taken last: it may have come before the walk got past its name, so it is
    // taken now rather than never.
    if (m_listings > 0 && m_last) {
        const auto from = m_listedAfter ? std::upper_bound(m_entries.cbegin(), m_entries.cend(),
                                                           *m_listedAfter, FolderWalk::before)
                                        : m_entries.cbegin();
        const auto to =
            std::upper_bound(m_entries.cbegin(), m_entries.cend(), *m_last, FolderWalk::before);
        for (auto e = from; e < to; ++e)
            if (!std::binary_search(older.cbegin(), older.cend(), *e, FolderWalk::before))
                m_behind.append(*e);
    }
    ++m_listings;
    m_listedAt = begun;
    m_listingTook = m_clock() - begun;
}

bool FolderWalk::listingDue() const {
    return m_clock() - m_listedAt >= kListingSpacing * m_listingTook;
}

bool FolderWalk::stillThere(const Entry& e) const {
    struct stat st;
    const QByteArray path = m_folderName + e.raw;
    // Only an entry surely gone is passed over; whatever else is wrong, its conversion says.
    return ::lstat(path.constData(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::optional<FolderWalk::Entry> FolderWalk::take(bool& listedNow) {
    // Whether the listing at hand holds the entries the folder holds now.
    bool current = m_listings > 0 && m_stamp.unchanged(m_folder);
    if (!current && (m_listings == 0 || listingDue())) {
        list();
        listedNow = current = true;
    }
    for (;;) {
        while (!m_behind.isEmpty()) {
            const Entry e = m_behind.takeFirst();
            if (current || stillThere(e))
                return e;
        }
        for (qsizetype i = following(); i < m_entries.size(); ++i) {
            m_last = m_entries.at(i);
            if (current || stillThere(*m_last))
                return m_last;
        }
        // The end of a listing that may be out of date is no end of the folder.
        if (listedNow || m_stamp.unchanged(m_folder))
            return std::nullopt;
        list();
        listedNow = current = true;
    }
}

std::optional<conversion::FolderItem> FolderWalk::next() {
    bool listedNow = false;
    const std::optional<Entry> e = take(listedNow);
    // The walk got past this place right after it looked: what appears behind it from now on
    // came after it had passed.
    if (listedNow)
        m_listedAfter = m_last;
    if (!e)
        return std::nullopt;
    return item(*e);
}

FolderWalk::Count
FolderWalk::countFollowing(const std::function<bool(const conversion::FolderItem&)>& skip,
                           const std::function<bool()>& giveUp) const {
    Count count;
    const bool current = m_listings > 0 && m_stamp.unchanged(m_folder);
    const QList<Entry> later = m_behind + m_entries.mid(following());
    for (qsizetype i = 0; i < later.size(); ++i) {
        if (i % kCountStep == 0 && giveUp()) {
            count.complete = false;
            break;
        }
        const Entry& e = later.at(i);
        if ((current || stillThere(e)) && !skip(item(e)))
            ++count.entries;
    }
    return count;
}

QList<conversion::FolderItem> FolderWalk::upcoming(qsizetype count) const {
    QList<conversion::FolderItem> items;
    for (qsizetype i = 0; i < m_behind.size() && items.size() < count; ++i)
        items.append(item(m_behind.at(i)));
    for (qsizetype i = following(); i < m_entries.size() && items.size() < count; ++i)
        items.append(item(m_entries.at(i)));
    return items;
}
