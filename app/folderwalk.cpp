#include "app/folderwalk.h"

#include "app/walklooks.h"
#include "core/inputfile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

// A folder that keeps changing is listed again once this many times the last listing's own time
// has passed since it began: listing then costs a run at most about a twentieth of its time.
constexpr qint64 kListingSpacing = 20;
// A folder whose status keeps changing while its entries do not (moved away and back, its
// permissions or times set) is listed ever more rarely, down to a few per thousand of the run's
// time: its listing would only show what the walk holds already.
constexpr qint64 kQuietListingSpacing = 640;

// How many entries a count reads or goes through between two questions whether to give up, where
// it does not look at them one by one.
constexpr qsizetype kCountStep = 64;

std::mutex g_hookMutex;
std::function<int(qint64)> g_listingFailure;

qint64 monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The error a test wants this listing to fail with; 0 for none.
int injectedFailure(qint64 listing) {
    std::lock_guard lock(g_hookMutex);
    return g_listingFailure ? g_listingFailure(listing) : 0;
}

bool gone(int code) {
    return code == ENOENT || code == ENOTDIR;
}

// The status of name in the folder open as folderFd, itself (not where a link leads); none when
// it cannot be had, errno then says why.
std::optional<struct statx> statusOf(int folderFd, const QByteArray& name) {
    struct statx st;
    if (::statx(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

FolderWalk::FolderWalk(QString folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(clock ? std::move(clock) : Clock(monotonicNow)),
      m_spacing(kListingSpacing) {
    m_held.fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_held.fd < 0)
        fail(inputfile::errorText(errno));
    else
        m_through = sysfile::pathThrough(m_held.fd) + u'/';
}

FolderWalk::~FolderWalk() = default;

void FolderWalk::setListingFailureForTesting(std::function<int(qint64)> failure) {
    std::lock_guard lock(g_hookMutex);
    g_listingFailure = std::move(failure);
}

void FolderWalk::fail(const QString& why) {
    if (m_failure.isEmpty())
        m_failure = why.isEmpty() ? QStringLiteral("the folder cannot be read") : why;
}

// Names sort as they read; two names that read alike (bytes that are not UTF-8 both show as the
// replacement character) keep a fixed order by their bytes, so that "after" is always defined.
bool FolderWalk::before(const Entry& a, const Entry& b) {
    const int byName = a.name.compare(b.name);
    return byName != 0 ? byName < 0 : a.raw < b.raw;
}

FolderWalk::Listing FolderWalk::entries(int folderFd, qint64 listing,
                                        const std::function<bool()>& giveUp) {
    // The system's own listing: Qt's leaves out names that are not valid UTF-8 without a word,
    // and knows no folder but by its name. A listing of its own, so that each starts at the first
    // entry whatever the one before it did.
    Listing result;
    const sysfile::Listing dir = sysfile::openListing(
        folderFd < 0 ? -1 : ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        result.error = errno ? errno : EIO;
        return result;
    }
    for (qsizetype read = 0;; ++read) {
        // A folder on a slow network share may take long to read: between two batches is the
        // time to stop.
        if (giveUp && read % kCountStep == 0 && giveUp()) {
            result.entries.clear();
            result.givenUp = true;
            return result;
        }
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            // The end of a listing and a listing that failed partway differ only in errno.
            result.error = errno;
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        // Stateless: a name ending in the first byte of a sequence is an error, not a wait.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString name = decode(raw);
        result.entries.append(
            {raw, std::move(name), entry->d_ino, !decode.hasError(), entry->d_type});
    }
    if (listing > 0 && result.error == 0)
        result.error = injectedFailure(listing);
    if (result.error != 0)
        result.entries.clear();
    std::sort(result.entries.begin(), result.entries.end(), before);
    return result;
}

conversion::FolderItem FolderWalk::item(const Entry& e) const {
    return {m_through + e.name, e.valid};
}

QList<conversion::FolderItem> FolderWalk::listNow(const QString& folder) {
    const sysfile::Descriptor held(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QList<conversion::FolderItem> items;
    for (const Entry& e : entries(held.fd, 0).entries)
        items.append({QDir(folder).filePath(e.name), e.valid});
    return items;
}

qsizetype FolderWalk::following() const {
    if (!m_last)
        return 0;
    return std::upper_bound(m_entries.cbegin(), m_entries.cend(), *m_last, before) -
           m_entries.cbegin();
}

bool FolderWalk::list() {
    const qint64 begun = m_clock();
    // What the last listing showed ahead is what the entries behind the walk are told by.
    rememberLooks();
    // Stamped before listing: a change made while listing makes the next look list again.
    m_stamp = FolderStamp::take(m_held.fd);
    Listing now = entries(m_held.fd, m_listings + 1);
    if (now.error != 0) {
        // What the folder holds past this point is unknown: no end of it.
        fail(inputfile::errorText(now.error));
        return false;
    }
    const QList<Entry> older = std::exchange(m_entries, std::move(now.entries));
    if (m_listings == 0) {
        countNamesAtStart();
        lookAhead(0);
    } else {
        if (sameNames(older, m_entries))
            m_spacing = std::min(2 * m_spacing, kQuietListingSpacing);
        else
            m_spacing = kListingSpacing;
        // Without a giveUp() there is always a list.
        QList<Behind> behind = behindIn(m_entries, older).value_or(QList<Behind>());
        std::vector<Shown> looked;
        for (Behind& b : behind) {
            if (!b.file)
                b.file = ownFile(m_held.fd, b.entry);
            if (b.file)
                looked.push_back({b.entry.inode, *b.file});
            m_behind.append(std::move(b.entry));
        }
        remember(std::move(looked));
        lookAhead(following());
    }
    ++m_listings;
    m_listedAt = begun;
    m_listingTook = m_clock() - begun;
    return true;
}

void FolderWalk::countNamesAtStart() {
    // Most folders hold one name per file, and knowing that takes no look at any of them; only
    // the files of several names and the links get one.
    struct Names {
        int count = 0;
        qsizetype first = 0; // the entry of the first of them
    };
    std::unordered_map<ino_t, Names> names;
    std::map<FileVersion, int> linked;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        if (mayLead(e)) {
            const std::optional<struct statx> own = statusOf(m_held.fd, e.raw);
            if (!own || S_ISLNK(own->stx_mode)) {
                if (const std::optional<FileVersion> file = fileOf(e))
                    ++linked[file->file()];
                continue;
            }
        }
        Names& n = names[e.inode];
        if (n.count++ == 0)
            n.first = i;
    }
    struct stat folder;
    const bool folderKnown = ::fstat(m_held.fd, &folder) == 0;
    for (const auto& [inode, n] : names) {
        if (n.count < 2)
            continue;
        // Any of its names will do: they lead to one file.
        if (const std::optional<FileVersion> file = ownFile(m_held.fd, m_entries.at(n.first)))
            m_namesAtStart[file->file()] += n.count;
    }
    for (const auto& [file, count] : linked) {
        int all = count;
        // A link to a file of the folder that has one name of its own there.
        if (folderKnown && file.identity.device == folder.st_dev) {
            const auto own = names.find(file.identity.inode);
            if (own != names.cend() && own->second.count == 1)
                all += 1;
        }
        m_namesAtStart[file] += all;
    }
    std::erase_if(m_namesAtStart, [](const auto& named) { return named.second < 2; });
}

std::optional<FileVersion> FolderWalk::ownFile(int folderFd, const Entry& e) {
    const std::optional<struct statx> st = statusOf(folderFd, e.raw);
    return st ? std::optional(FileVersion::of(*st)) : std::nullopt;
}

void FolderWalk::lookAhead(qsizetype from) {
    // What a name behind the walk is can be told later only by what the file was when a listing
    // showed it ahead: by the time it turns up there, its old name is gone, and so is the file
    // of a freed inode that a new one got. Those looks are many where the folder is large; the
    // walk need not wait for them before it goes on, only before it tells by them.
    if (from < m_entries.size())
        m_looks = std::make_unique<Looks>(m_held.fd, m_entries, from);
}

bool FolderWalk::rememberLooks(const std::function<bool()>& giveUp) {
    if (!m_looks)
        return true;
    if (!m_looks->finish(giveUp))
        return false;
    remember(m_looks->take());
    m_looks.reset();
    return true;
}

bool FolderWalk::lookedAhead() const {
    return !m_looks || m_looks->done();
}

void FolderWalk::remember(std::vector<Shown> shown) {
    if (shown.empty())
        return;
    const auto byInode = [](const Shown& a, const Shown& b) { return a.inode < b.inode; };
    // One each, the last shown: stable, so that of the looks at one inode the last comes last.
    std::stable_sort(shown.begin(), shown.end(), byInode);
    std::vector<Shown> latest;
    latest.reserve(m_ahead.size() + shown.size());
    auto was = m_ahead.cbegin();
    for (auto s = shown.cbegin(); s != shown.cend(); ++s) {
        if (s + 1 != shown.cend() && s[1].inode == s->inode)
            continue;
        for (; was != m_ahead.cend() && was->inode < s->inode; ++was)
            latest.push_back(*was);
        if (was != m_ahead.cend() && was->inode == s->inode)
            ++was;
        latest.push_back(*s);
    }
    latest.insert(latest.end(), was, m_ahead.cend());
    latest.shrink_to_fit();
    m_ahead = std::move(latest);
}

const FileVersion* FolderWalk::shownAhead(ino_t inode) const {
    const auto at = std::lower_bound(m_ahead.cbegin(), m_ahead.cend(), inode,
                                     [](const Shown& s, ino_t i) { return s.inode < i; });
    return at != m_ahead.cend() && at->inode == inode ? &at->file : nullptr;
}

std::optional<QList<FolderWalk::Behind>>
FolderWalk::behindIn(const QList<Entry>& now, const QList<Entry>& older,
                     const std::function<bool()>& giveUp) const {
    // From where the walk was when it last listed the folder to the entry taken last, a new file
    // may have come before the walk got past its name: its turn comes now rather than never. Such
    // a file is new by what it is, also under a name the walk took there. Further behind, only a
    // file that a listing showed ahead of the walk may be one the walk owes a turn (renamed or
    // linked there before its turn); the look at it at its turn tells. Where the file system
    // cannot tell a file from one made anew, the walk takes rather than passes over: the look at
    // its turn still never takes a version twice.
    QList<Behind> behind;
    if (!m_last)
        return behind;
    const auto to = std::upper_bound(now.cbegin(), now.cend(), *m_last, before);
    const auto from =
        m_listedAfter ? std::upper_bound(now.cbegin(), to, *m_listedAfter, before) : now.cbegin();
    auto was = older.cbegin();
    for (auto e = now.cbegin(); e < to; ++e) {
        while (was != older.cend() && before(*was, *e))
            ++was;
        const bool sameEntry = was != older.cend() && was->raw == e->raw && was->inode == e->inode;
        if (e >= from) {
            // Every entry here was ahead of the walk at the last listing, and was looked at.
            std::optional<FileVersion> file;
            if (sameEntry) {
                if (giveUp && giveUp())
                    return std::nullopt;
                file = ownFile(m_held.fd, *e);
                const FileVersion* shown = shownAhead(e->inode);
                if (shown && file ? shown->sameFileAs(*file) : !shown && !file)
                    continue;
            }
            behind.append({*e, file});
            continue;
        }
        if (sameEntry)
            continue;
        const FileVersion* shown = shownAhead(e->inode);
        if (!shown)
            continue;
        if (giveUp && giveUp())
            return std::nullopt;
        const std::optional<FileVersion> file = ownFile(m_held.fd, *e);
        if (file && file->file() == shown->file())
            behind.append({*e, file});
    }
    return behind;
}

std::optional<QList<FolderWalk::Entry>>
FolderWalk::leftIn(const QList<Entry>& now, const std::function<bool()>& giveUp) const {
    QList<Entry> left;
    for (const Entry& e : m_behind) {
        const auto at = std::lower_bound(now.cbegin(), now.cend(), e, before);
        if (at != now.cend() && at->raw == e.raw && at->inode == e.inode)
            left.append(e);
    }
    const std::optional<QList<Behind>> behind = behindIn(now, m_entries, giveUp);
    if (!behind)
        return std::nullopt;
    for (const Behind& b : *behind)
        left.append(b.entry);
    const qsizetype after =
        m_last ? std::upper_bound(now.cbegin(), now.cend(), *m_last, before) - now.cbegin() : 0;
    left += now.mid(after);
    return left;
}

bool FolderWalk::throughLeadsHere() const {
    struct stat through;
    struct stat held;
    return ::stat(QFile::encodeName(m_through).constData(), &through) == 0 &&
           ::fstat(m_held.fd, &held) == 0 && through.st_dev == held.st_dev &&
           through.st_ino == held.st_ino;
}

bool FolderWalk::listingDue() {
    // Looks at the entries ahead that are taken aside are part of the listing all the same: none
    // is due before they are done, and their time counts in its own.
    if (m_looks && m_looks->aside()) {
        if (!m_looks->done())
            return false;
        m_listingTook += m_looks->took();
        rememberLooks();
    }
    return m_clock() - m_listedAt >= m_spacing * m_listingTook;
}

bool FolderWalk::sameNames(const QList<Entry>& a, const QList<Entry>& b) {
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const Entry& x, const Entry& y) { return x.raw == y.raw; });
}

bool FolderWalk::mayLead(const Entry& e) {
    return e.type == DT_LNK || e.type == DT_UNKNOWN;
}

std::optional<FileVersion> FolderWalk::fileOf(const Entry& e) const {
    const std::optional<struct statx> own = statusOf(m_held.fd, e.raw);
    if (!own)
        return std::nullopt;
    if (S_ISLNK(own->stx_mode)) {
        // Resolved from the folder held, as the conversion resolves it.
        if (const std::optional<FileVersion> led = versionAt(m_held.fd, e.raw.constData(), 0))
            return led;
    }
    return FileVersion::of(*own);
}

int FolderWalk::itemsDue(const FileVersion& file) const {
    const auto named = m_namesAtStart.find(file.file());
    return named == m_namesAtStart.cend() ? 1 : named->second;
}

FolderWalk::Look FolderWalk::look(const Entry& e) {
    const std::optional<FileVersion> file = fileOf(e);
    if (!file)
        // Only an entry surely gone is passed over; whatever else is wrong, its conversion says.
        return gone(errno) ? Look::Gone : Look::Take;
    int& taken = m_taken[*file];
    if (taken >= itemsDue(*file))
        return Look::TakenBefore;
    ++taken;
    m_takenInodes.insert(file->identity.inode);
    return Look::Take;
}

std::optional<FolderWalk::Entry> FolderWalk::take(bool& listedNow) {
    if (!m_failure.isEmpty())
        return std::nullopt;
    if (m_listings == 0 || (!m_stamp.unchanged(m_held.fd) && listingDue())) {
        const bool first = m_listings == 0;
        if (!list())
            return std::nullopt;
        listedNow = true;
        // Once, with the entries known: every item is read through this path, and where it does
        // not lead to the folder held every item would fail alike.
        if (first && !throughLeadsHere()) {
            fail(QStringLiteral("its entries are read through %1, which needs /proc mounted")
                     .arg(sysfile::pathThrough(m_held.fd)));
            return std::nullopt;
        }
    }
    for (;;) {
        while (!m_behind.isEmpty()) {
            const Entry e = m_behind.takeFirst();
            if (look(e) == Look::Take)
                return e;
        }
        for (qsizetype i = following(); i < m_entries.size(); ++i) {
            m_last = m_entries.at(i);
            if (look(*m_last) == Look::Take)
                return m_last;
        }
        // The end of a listing that may be out of date is no end of the folder.
        if (listedNow || m_stamp.unchanged(m_held.fd))
            return std::nullopt;
        if (!list())
            return std::nullopt;
        listedNow = true;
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
                           const std::function<bool()>& giveUp) {
    Count count;
    // A listing that may be out of date holds names that have left and lacks those a file was
    // renamed to: the count would miss such a file under both. A listing of the count's own is
    // what the walk would take from at its next look. After a look that failed, the listing at
    // hand is all there is. A count told to give up before it has read the folder knows nothing
    // of what is left.
    const Count nothingCounted{0, false};
    const bool heldCurrent = m_listings > 0 && m_stamp.unchanged(m_held.fd);
    std::optional<QList<Entry>> listed;
    if (!heldCurrent && m_listings > 0 && m_failure.isEmpty()) {
        Listing now = entries(m_held.fd, 0, giveUp);
        if (now.givenUp || !rememberLooks(giveUp))
            return nothingCounted;
        if (now.error == 0) {
            listed = leftIn(now.entries, giveUp);
            if (!listed)
                return nothingCounted;
        }
    }
    const QList<Entry> later = listed ? *listed : m_behind + m_entries.mid(following());
    struct stat folder;
    const bool current = (heldCurrent || listed) && ::fstat(m_held.fd, &folder) == 0;
    // In a listing that holds what the folder holds, an entry of one name among those left, whose
    // inode no item has taken and no link among those left leads to, is a file still to take: it
    // needs no look of its own. Every other one is looked at, and counted as the walk would take
    // it.
    std::unordered_map<ino_t, int> names;
    if (current) {
        for (const Entry& e : later)
            ++names[e.inode];
    }
    // Inodes of the folder: counted without a look, and the files looked at.
    std::unordered_set<ino_t> countedUnseen;
    std::unordered_set<ino_t> looked;
    std::map<FileVersion, int> counted;
    for (qsizetype i = 0; i < later.size(); ++i) {
        const Entry& e = later.at(i);
        const bool unseen = current && !mayLead(e) && names.at(e.inode) == 1 &&
                            !m_takenInodes.contains(e.inode) && !looked.contains(e.inode);
        // Before every look: on a slow network share one may take long.
        if ((!unseen || i % kCountStep == 0) && giveUp()) {
            count.complete = false;
            break;
        }
        if (unseen) {
            if (!skip(item(e))) {
                ++count.entries;
                countedUnseen.insert(e.inode);
            }
            continue;
        }
        const std::optional<FileVersion> file = fileOf(e);
        if (!file) {
            if (!gone(errno) && !skip(item(e)))
                ++count.entries;
            continue;
        }
        const auto [counting, first] = counted.try_emplace(*file, 0);
        if (first && current && file->identity.device == folder.st_dev) {
            // A link met after its file was counted without a look leads to one counted already.
            looked.insert(file->identity.inode);
            if (countedUnseen.contains(file->identity.inode))
                counting->second = 1;
        }
        const auto taken = m_taken.find(*file);
        if ((taken == m_taken.cend() ? 0 : taken->second) + counting->second >= itemsDue(*file))
            continue;
        if (!skip(item(e))) {
            ++counting->second;
            ++count.entries;
        }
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
