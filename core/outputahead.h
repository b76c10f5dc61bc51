#pragma once

// An output written ahead of its turn: a file without a name in the folder it is meant for,
// holding the output's bytes, synced (newfile::Unnamed). A folder run writes each output so on the
// worker that made its document, and at the item's turn the save only gives it its name, after
// every check a save makes (Functies::SaveGuard::ahead). Until then no one can see it, and it
// leaves nothing behind when it goes, nor when the process is killed.

#include "newfile.h"
#include "outputfolder.h"

#include <QByteArray>
#include <QString>

class OutputAhead {
public:
    // Writes data, meant for the file fileName in folder, into a file without a name there, with
    // the permissions that what the name holds now asks for. Where it cannot (a full disk, a name
    // that holds something other than a regular file, a file system that makes no file without a
    // name) nothing is held: isOpen() is false and error() says why.
    OutputAhead(const OutputFolder& folder, const QString& fileName, const QByteArray& data);
    OutputAhead(const OutputAhead&) = delete;
    OutputAhead& operator=(const OutputAhead&) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    // 0 while open; else the error number of the call that failed, newfile::kNoUnnamedFiles where
    // the folder's file system cannot make a file without a name, EEXIST where the name holds
    // something other than a regular file.
    int error() const { return m_error; }

    // The file, when it was written for data under fileName in folder (the same handle) and is
    // still open; otherwise it is closed, and null.
    newfile::Unnamed* takeFor(const OutputFolder& folder, const QByteArray& fileName,
                              const QByteArray& data);

private:
    OutputFolder m_folder;
    QByteArray m_name;
    QByteArray m_data; // shared with the document it was written from, not copied
    newfile::Unnamed m_file;
    int m_error = 0;
};
