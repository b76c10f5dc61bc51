#pragma once

// Small shared file and text functions.

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Functies {

// Makes file hold exactly data, replaced whole: a failed write leaves the old file as it was.
// The new file keeps the permissions of the one it replaces. A link, device, FIFO or socket
// where the file belongs is refused, never written through: refused then says why ("is a link",
// "is not a regular file (a FIFO)"); it is "" for every other failure. Once the new name is in
// place its folder is synced, so that a power cut cannot take the name back after success.
// False when file is empty or cannot be written.
bool bOpslaanFile(const QString& file, const QByteArray& data, QString* refused = nullptr);
// While one lives, bOpslaanFile on its thread leaves the syncing of the folder to it: every folder
// written into is synced once, by flush() or at the end. For a run of many files whose success is
// told only after the flush; a single file is synced by bOpslaanFile itself.
class FolderSyncBatch {
public:
    FolderSyncBatch();
    ~FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch&) = delete;
    FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;

    // Syncs the folders written into since the last flush. False when one could not be synced;
    // why then names it and the reason.
    bool flush(QString* why = nullptr);

private:
    friend bool bOpslaanFile(const QString&, const QByteArray&, QString*);
    QSet<QByteArray> m_folders;
    FolderSyncBatch* m_outer = nullptr;
};

// Deletes folder with everything in it; 0 on success (or when it does not exist), else the
// error code of the first deletion that failed.
int DeleteEntireFolder(const QString& folder, bool continueOnError);
// text n times over; "" for n below 1.
QString Repeat(const QString& text, qint64 n);
// The country name for an ISO code (letter case ignored); "" when unknown.
QString sISOcountryNAME(const QString& code);

} // namespace Functies
