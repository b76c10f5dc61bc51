#pragma once

// The way a run goes through an input folder, the same for the batch mode and the window: every
// entry in name order (files and sub-folders, hidden ones, devices, pipes, sockets, broken links
// and names that are not UTF-8 alike, so that each is converted or gets its row), continued by
// name. The next item is the first entry after the one taken last, in the folder as the walk last
// looked at it: entries that leave the folder meanwhile never make the run skip one, and entries
// that appear after the current one are taken along. (Where the output folder is the input folder,
// the run itself leaves out the outputs it wrote: app/folderconversion.h.)
//
// The folder is held open from the walk's first look to its end, and listed, examined and read
// through that handle alone: a folder moved away, moved back or replaced under its name by another
// is still the folder the run began with, to its end. A look at it that fails is never taken for
// its end: the walk ends there and says why (failure()).
//
// A file is taken once, whatever it is called meanwhile, and every file a listing of the walk has
// shown is taken under whatever name it has when its turn comes. A file is what a name leads to
// (through a symbolic link: the file it leads to), as it was written (core/fileidentity.h: a new
// file on the inode of one deleted is another, and so is a file written to meanwhile). It is taken
// as many times as the folder held names for it when the walk began (hard and symbolic links are
// items of their own there), and once when it had none: a name added meanwhile, or the one a file
// is renamed to, takes a turn that is the file's, not one more. Where that name sorts does not
// matter: a file a listing has shown ahead of the walk's place that turns up behind it (renamed or
// linked there before its turn) is taken at the next look. Which file that is, is told by its
// identity and birth time, not by the inode number alone: a new file that lands on the inode of
// one shown is new, and a file that is new behind the walk's place came after the walk had passed,
// whatever inode it got. Where the file system keeps no birth time, a file made anew under a name
// the walk has just passed is told by its size and modification time; where nothing tells, the walk
// takes rather than passes over, and the look at each entry at its turn still never takes one
// version of a file twice.
//
// Listing and sorting the whole folder before every item would make a run quadratic in the number
// of items. The listing is kept as long as the folder's own status says its entries cannot have
// changed. A folder that keeps changing (a scanner's drop folder, a sync client at work) is
// listed again only once the time since its last listing is many times what that listing took,
// so listing costs a run a small share of its time however large the folder; one whose listings
// keep showing the same entries (a folder moved away and back) ever more rarely. Meanwhile an entry
// of the listing at hand that has left the folder is passed over; a new file that appeared just
// behind the walk's place (after where it was when it last listed the folder), also under a name
// the walk took there, is taken as soon as it looks again, before it goes on; and before the walk
// says the folder is done it always looks again. To tell the files it has still to take when they
// turn up elsewhere, the walk looks at each entry a listing shows ahead of its place once, right
// after the listing. In a large folder those looks are taken on a thread of their own while the
// walk hands out its next items (app/walklooks.h); they are done before the walk lists the folder
// again or counts what is left, and count as part of the listing's time. What an entry leads to (a
// link leads elsewhere, a file became a pipe) is not part of the listing: the conversion looks at
// each entry anew when its turn comes.

#include "app/conversion.h"
#include "core/descriptor.h"
#include "core/fileidentity.h"
#include "core/folderstamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

class FolderWalk {
public:
    // Nanoseconds of a clock that never goes back; the system's monotonic clock unless a test
    // gives its own.
    using Clock = std::function<qint64()>;

    // Opens folder: the walk's first look. One that cannot be opened ends the walk at its first
    // item, with failure() saying why.
    explicit FolderWalk(QString folder, Clock clock = {});
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // The entry after the one taken last, from the folder as the walk looks at it now; nothing
    // when the run has reached the end, or when a look at the folder failed (failure()).
    // The item's path leads into the folder held, through this process's own descriptor table
    // ("/proc/self/fd/<n>/<name>"): a path for this process's own reads, whose file name is the
    // entry's.
    std::optional<conversion::FolderItem> next();

    // Why the walk ended before the folder's end, in English ("Input/output error"); "" while
    // it has not, and when it reached the end.
    const QString& failure() const { return m_failure; }

    // Up to count entries that follow the one taken last in the listing at hand, without a new
    // look at the folder: what the run will most likely take next.
    QList<conversion::FolderItem> upcoming(qsizetype count) const;

    // The items the walk has still to take, each file once, those skip() says are none left out:
    // from the listing at hand where the folder's status says it still holds what the folder
    // holds, else from a listing of the folder made for the count (the walk's own listing and
    // place stay as they were), or from the listing at hand after a look at the folder failed.
    // giveUp() is asked now and then while the folder is read and before every look at an entry:
    // once it says yes the count ends there, incomplete (with none counted when the folder was not
    // read to its end).
    struct Count {
        qint64 entries = 0;
        bool complete = true;
    };
    Count countFollowing(const std::function<bool(const conversion::FolderItem&)>& skip,
                         const std::function<bool()>& giveUp);

    // How often the walk has read the folder itself.
    qint64 listings() const { return m_listings; }

    // Whether the looks at the entries the last listing showed ahead are all taken (they may be
    // under way on a thread of their own).
    bool lookedAhead() const;

    // The entries of folder now, in the walk's order, by folder's name.
    static QList<conversion::FolderItem> listNow(const QString& folder);

    // For tests only: asked before every listing with its number (1 for the first): an error
    // number (errno) makes that listing fail as the system would with it; 0 lets it be.
    // Empty: none.
    static void setListingFailureForTesting(std::function<int(qint64 listing)> failure);

private:
    struct Entry {
        QByteArray raw;  // the name as the file system holds it
        QString name;    // as far as it can be spelled
        ino_t inode = 0; // as the listing gave it
        bool valid = true;
        unsigned char type = 0; // (DT_*) as the listing gave it: DT_UNKNOWN where it gives none
    };
    // A file a listing showed ahead of the walk's place (the name's own, not where a link leads),
    // by the inode the listing gave.
    struct Shown {
        ino_t inode = 0;
        FileVersion file;
    };
    // An entry behind the walk's place that it is to look at before it goes on, and the file it
    // was when behindIn() looked at it (none where it did not, or could not).
    struct Behind {
        Entry entry;
        std::optional<FileVersion> file;
    };
    class Looks; // app/walklooks.h
    // Why an entry is passed over, or taken.
    enum class Look { Take, Gone, TakenBefore };
    struct Listing {
        QList<Entry> entries;
        int error = 0;        // errno of a listing that failed
        bool givenUp = false; // giveUp() said yes before the listing was done
    };
    // The entries of the folder open as folderFd; listing: its number, for the tests' failures
    // (0: none). giveUp, where given, is asked now and then while the folder is read.
    static Listing entries(int folderFd, qint64 listing, const std::function<bool()>& giveUp = {});
    static bool before(const Entry& a, const Entry& b);
    // Whether e may be a symbolic link, which leads to another file than its own inode.
    static bool mayLead(const Entry& e);
    // The file the name of e itself is now (a link's own, not where it leads); none when it
    // cannot be looked at.
    static std::optional<FileVersion> ownFile(int folderFd, const Entry& e);
    conversion::FolderItem item(const Entry& e) const;
    // The first entry of the listing after the one taken last.
    qsizetype following() const;
    // False when the folder could not be listed: failure() says why.
    bool list();
    // The files the folder held more than one name for in the first listing, and how many.
    void countNamesAtStart();
    // Has the entries of the listing at hand from index from on looked at, as files that turned
    // up ahead of the walk (aside, where they are many).
    void lookAhead(qsizetype from);
    // Waits for the looks at the entries ahead that are under way, taking those not yet taken
    // itself, and remembers them; false when giveUp (asked before each) said yes first: the looks
    // left are kept for later.
    bool rememberLooks(const std::function<bool()>& giveUp = {});
    // Remembers files shown ahead, each in place of one shown before on its inode.
    void remember(std::vector<Shown> shown);
    // The file last shown ahead on inode; null when none was.
    const FileVersion* shownAhead(ino_t inode) const;
    // The entries of listing now, before the walk's place, that older did not hold (by name and
    // file) and that the walk is to look at before it goes on: a new one just behind its place,
    // further behind a file that a listing showed ahead of it. Looks at those it needs to, asking
    // giveUp (where given) before each look; none when it said yes.
    std::optional<QList<Behind>> behindIn(const QList<Entry>& now, const QList<Entry>& older,
                                          const std::function<bool()>& giveUp = {}) const;
    // What the walk would take from listing now, in its order: the entries it was to look at
    // before it goes on that now still holds, those behindIn() adds, then those after its place.
    // None when giveUp said yes first.
    std::optional<QList<Entry>> leftIn(const QList<Entry>& now,
                                       const std::function<bool()>& giveUp) const;
    // The next entry; listedNow is set when the folder was listed for it.
    std::optional<Entry> take(bool& listedNow);
    bool listingDue();
    // Whether the path the items are read through leads to the folder held.
    bool throughLeadsHere() const;
    static bool sameNames(const QList<Entry>& a, const QList<Entry>& b);
    // The file e leads to now (for a link that leads nowhere: the link itself); none when e can
    // no longer be looked at, errno then says why.
    std::optional<FileVersion> fileOf(const Entry& e) const;
    // How many items file is due: the names the folder held for it when the walk began, or 1.
    int itemsDue(const FileVersion& file) const;
    // What to do with e, at its turn. Take records the file as taken.
    Look look(const Entry& e);
    void fail(const QString& why);

    QString m_folder;
    sysfile::Descriptor m_held;
    QString m_through; // "/proc/self/fd/<n>/", the path into the folder held
    QString m_failure;
    Clock m_clock;
    FolderStamp m_stamp;
    QList<Entry> m_entries;
    std::optional<Entry> m_last;
    // m_last when the walk went on from the listing at hand, in the call that made it.
    std::optional<Entry> m_listedAfter;
    QList<Entry> m_behind; // appeared behind the walk while it held an older listing; next first
    // Items taken of each file version, and the inodes of those files: for looks that need no
    // status.
    std::map<FileVersion, int> m_taken;
    std::unordered_set<ino_t> m_takenInodes;
    // The files (FileVersion::file()) the first listing held more than one name for.
    std::map<FileVersion, int> m_namesAtStart;
    // The files listings have shown ahead of the walk's place, or among those behind it that it
    // is to look at, by the inode the listing gave (in order of it, one each): the last one shown
    // there. A name that turns up behind the walk for one of them is a file the walk may owe a
    // turn.
    std::vector<Shown> m_ahead;
    qint64 m_listings = 0;
    qint64 m_listedAt = 0;    // when the listing at hand was begun
    qint64 m_listingTook = 0; // and how long it took
    // How many times that the next listing waits for, while the folder's status says it changed.
    qint64 m_spacing;
    // The looks at the entries the last listing showed ahead, until they are remembered; ended
    // before the folder they look into is let go.
    std::unique_ptr<Looks> m_looks;
};
