#pragma once

// The items of an input folder for a run that looks at the folder again before every item, so
// that items written into it meanwhile are still taken along. Listing and sorting the whole folder
// each time would make a run quadratic in the number of items; this keeps the listing as long as
// the folder's own status says its entries cannot have changed.

#include "core/folderstamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class QFileInfo;

class FolderListing {
public:
    explicit FolderListing(QString folder) : m_folder(std::move(folder)) {}

    // The items of the folder as they are now, in name order: files and sub-folders, hidden ones
    // too; devices, pipes, sockets and links to nothing are left out, since reading one could
    // block the run for ever. Always the same as listNow(folder) would give at this moment.
    const QStringList& items();

    // The same, from a listing made now.
    static QStringList listNow(const QString& folder);

    // How often items() has read the folder itself.
    qint64 listings() const { return m_listings; }

private:
    struct Entry {
        QString path;
        bool link = false; // what it leads to can change without the folder changing
        bool usable = false;
    };
    static QList<Entry> entries(const QString& folder);
    static bool usable(const QFileInfo& info);
    void collect();

    QString m_folder;
    FolderStamp m_stamp;
    QList<Entry> m_entries; // every entry of the last listing, in its order
    QStringList m_items;
    qint64 m_listings = 0;
};
