#pragma once

// The way a run goes through an input folder, the same for the batch mode and the window: every
// entry in name order (files and sub-folders, hidden ones, devices, pipes, sockets, broken links
// and names that are not UTF-8 alike, so that each is converted or gets its row), continued by
// name. The next item is the first entry after the one taken last, in the folder as the walk last
// looked at it: entries that leave the folder meanwhile never make the run skip one, and entries
// that appear after the current one are taken along. (Where the output folder is the input folder,
// the run itself leaves out the outputs it wrote: app/folderconversion.h.)
//
// Listing and sorting the whole folder before every item would make a run quadratic in the number
// of items. The listing is kept as long as the folder's own status says its entries cannot have
// changed. A folder that keeps changing (a scanner's drop folder, a sync client at work) is
// listed again only once the time since its last listing is many times what that listing took,
// so listing costs a run a small share of its time however large the folder. Meanwhile an entry
// of the listing at hand that has left the folder is passed over; one that appeared just behind
// the walk's place (after where it was when it last listed the folder) is taken as soon as it
// looks again, before it goes on; and before the walk says the folder is done it always looks
// again. What an entry is (a link leads elsewhere, a file became a
// pipe) is not part of the listing: the conversion looks at each entry anew when its turn comes.

#include "app/conversion.h"
#include "core/folderstamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class FolderWalk {
public:
    // Nanoseconds of a clock that never goes back; the system's monotonic clock unless a test
    // gives its own.
    using Clock = std::function<qint64()>;

    explicit FolderWalk(QString folder, Clock clock = {});

    // The entry after the one taken last, from the folder as the walk looks at it now; nothing
    // when the run has reached the end (or the folder cannot be read).
    std::optional<conversion::FolderItem> next();

    // Up to count entries that follow the one taken last in the listing at hand, without a new
    // look at the folder: what the run will most likely take next.
    QList<conversion::FolderItem> upcoming(qsizetype count) const;

    // The entries that follow the one taken last in the listing at hand, without a new look at
    // the folder, those skip() says are none left out. giveUp() is asked now and then: once it
    // says yes the count ends there, incomplete.
    struct Count {
        qint64 entries = 0;
        bool complete = true;
    };
    Count countFollowing(const std::function<bool(const conversion::FolderItem&)>& skip,
                         const std::function<bool()>& giveUp) const;

    // How often the walk has read the folder itself.
    qint64 listings() const { return m_listings; }

    // The entries of folder now, in the walk's order.
    static QList<conversion::FolderItem> listNow(const QString& folder);

private:
    struct Entry {
        QByteArray raw; // the name as the file system holds it
        QString name;   // as far as it can be spelled
        bool valid = true;
    };
    static QList<Entry> entries(const QString& folder);
    static bool before(const Entry& a, const Entry& b);
    conversion::FolderItem item(const Entry& e) const;
    // The first entry of the listing after the one taken last.
    qsizetype following() const;
    void list();
    // The next entry; listedNow is set when the folder was listed for it.
    std::optional<Entry> take(bool& listedNow);
    bool listingDue() const;
    bool stillThere(const Entry& e) const;

    QString m_folder;
    QByteArray m_folderName; // as the file system takes it, with a "/" to put an entry's name to
    Clock m_clock;
    FolderStamp m_stamp;
    QList<Entry> m_entries;
    std::optional<Entry> m_last;
    // m_last when the walk went on from the listing at hand, in the call that made it.
    std::optional<Entry> m_listedAfter;
    QList<Entry> m_behind; // appeared behind the walk while it held an older listing; next first
    qint64 m_listings = 0;
    qint64 m_listedAt = 0;    // when the listing at hand was begun
    qint64 m_listingTook = 0; // and how long it took
};
