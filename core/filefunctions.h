#pragma once

// Small shared file and text functions.

#include "fileidentity.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <set>
#include <vector>

class OutputAhead;
class OutputFolder;

namespace Functies {

// Why bOpslaanFile failed, in English, for the log and the command line.
struct SaveError {
    // What stands at the file's name instead of a file ("is a link", "is not a regular file (a
    // FIFO)"), or what became of the file ("was written, but its folder cannot be synced"); ""
    // when the failure was simply a call of the system's.
    QString refusal;
    // The system's words for the call that failed ("No space left on device", "Not a
    // directory"); "" when there was none.
    QString cause;
    // The platform's error number behind cause (ENOSPC, ENOTDIR, ...); 0 when there was none.
    int code = 0;

    bool isEmpty() const { return refusal.isEmpty() && cause.isEmpty(); }
    // With the file's name: "out/x.xml is a link", "out/x.xml: No space left on device", "out/x.xml
    // was written, but its folder cannot be synced: Input/output error".
    QString describe(const QString& file) const;
    // The same in the interface language, for a window's message.
    QString describeInLanguage(const QString& file) const;
};

// What a save of an output is told and tells back.
struct SaveGuard {
    // The file the output is made from. A save whose name leads to it (the same name, another
    // spelling of its path, a link or a hard link to it) is refused: it would put the output in
    // the place of its own input.
    std::optional<FileIdentity> input;
    // Set by a save that succeeded: the file written, as it was once it had its name.
    std::optional<FileVersion> written;
    // An output written ahead for this save (core/outputahead.h). A save into a held folder gives
    // it the name, after the same checks as any save, where it was written there for this name
    // with these bytes and fits what the name holds now; otherwise it is closed and the save
    // writes the file itself. Other saves leave it alone.
    OutputAhead* ahead = nullptr;
};

// Makes file hold exactly data, replaced whole: after a failure, and after a kill or a crash at
// any moment, the folder holds the old file as it was or the whole new one and nothing else the
// save made (see newfile.h for how). The new file keeps the permissions of the one it replaces.
// A link, device, FIFO or socket where the file belongs is refused, never written through. Once
// the new name is in place its folder is synced, so that a power cut cannot take the name back
// after success; a folder that cannot be synced fails the save. The first save of the process
// into a folder removes the temporary files that writers killed there before left.
// False when file is empty or cannot be written; error then says why. With guard, the name is
// checked against guard->input as the system resolves it before anything is written, and again
// right before the new file takes the name.
bool bOpslaanFile(const QString& file, const QByteArray& data, SaveError* error = nullptr,
                  SaveGuard* guard = nullptr);
// The same for the file fileName (a plain name, no folder in it) in the folder held as folder,
// whatever the folder's name leads to by now; a folder that could not be opened fails as the
// open did. error names the file as folder.pathOf(fileName) does.
bool bOpslaanFile(const OutputFolder& folder, const QString& fileName, const QByteArray& data,
                  SaveError* error = nullptr, SaveGuard* guard = nullptr);
// A folder whose new names could not be synced to disk, and the system's words for why.
struct UnsyncedFolder {
    QString folder;
    QString cause; // "Input/output error"

    bool isEmpty() const { return folder.isEmpty(); }
    // "out: Input/output error", for the log and the command line.
    QString describe() const;
    // The same with the cause in the interface language, for a window's message.
    QString describeInLanguage() const;
};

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
    // why then names it and the reason (UnsyncedFolder::describe).
    bool flush(QString* why = nullptr);
    // The same, with the first folder that could not be synced and why.
    bool flush(UnsyncedFolder* unsynced);

private:
    friend bool bOpslaanFile(const QString&, const QByteArray&, SaveError*, SaveGuard*);
    friend bool bOpslaanFile(const OutputFolder&, const QString&, const QByteArray&, SaveError*,
                             SaveGuard*);
    // A standard container: Qt's set inserts in a function declared noexcept, and a save under a
    // limit on memory must fail with its row, not end the program.
    std::set<QByteArray> m_folders;
    std::vector<OutputFolder> m_held; // synced through their handles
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
