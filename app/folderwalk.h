#pragma once

// The way a run goes through an input folder, the same for the batch mode and the window: every
// entry in name order (files and sub-folders, hidden ones, devices, pipes, sockets, broken links
// and names that are not UTF-8 alike, so that each is converted or gets its row), continued by
// name. The next item is the first entry after the one taken last, in the folder as it is at
// that moment: entries that leave the folder meanwhile never make the run skip one, and entries
// that appear after the current one are taken along. (Where the output folder is the input folder,
// the run itself leaves out the outputs it wrote: app/folderconversion.h.)
//
// Listing and sorting the whole folder before every item would make a run quadratic in the number
// of items; the listing is kept as long as the folder's own status says its entries cannot have
// changed. What an entry is (a link leads elsewhere, a file became a pipe) is not part of the
// listing: the conversion looks at each entry anew when its turn comes.

#include "app/conversion.h"
#include "core/folderstamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class FolderWalk {
public:
    explicit FolderWalk(QString folder);

    // The entry after the one taken last, from the folder as it is now; nothing when the run has
    // reached the end (or the folder cannot be read).
    std::optional<conversion::FolderItem> next();

    // Up to count entries that follow the one taken last in the listing at hand, without a new
    // look at the folder: what the run will most likely take next.
    QList<conversion::FolderItem> upcoming(qsizetype count) const;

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

    QString m_folder;
    FolderStamp m_stamp;
    QList<Entry> m_entries;
    std::optional<Entry> m_last;
    qint64 m_listings = 0;
};
