#pragma once

// Input documents as the conversions take them: only regular files (links resolved), never a
// device, pipe or socket, which could be read for ever or block the run, and never one larger
// than a sane cap, which could exhaust memory.

#include <QByteArray>
#include <QString>

namespace inputfile {

// Far above any invoice: a PDF this large would take several times its size in memory once it
// is embedded in the XML.
inline constexpr qint64 kMaxInputBytes = qint64(64) << 20;

enum class Kind {
    Regular,      // a regular file (perhaps through links)
    Missing,      // nothing at all by that name
    Folder,       // a folder (perhaps through links)
    DanglingLink, // a link whose target does not exist
    LinkLoop,     // links that lead to each other, or too many of them
    Special,      // a device, pipe or socket
    Unreadable,   // its kind cannot be told (no permission on the way)
};

struct Examined {
    Kind kind = Kind::Missing;
    qint64 size = 0;     // for Regular
    QString description; // what it is, in English, for Special and the links ("a FIFO")
};

// The system's words for an error number (errno), in English whatever the locale: "No space left
// on device".
QString errorText(int code);

// What a file of this mode (st_mode) is, in English, for messages: "a FIFO", "a link", ...
QString kindOf(unsigned mode);

// What path is, without opening it.
Examined examine(const QString& path);

struct ReadResult {
    bool ok = false;
    QByteArray data;
    QString error; // why not, in English
    int code = 0;  // the system's reason, where it refused the open or the read
};

// The whole content of path when it is a regular file of at most maxBytes. The kind and size are
// checked on the opened file, so a file swapped for a pipe after examine() cannot block the read,
// and a file that grows while it is read is refused rather than read without end.
ReadResult readRegular(const QString& path, qint64 maxBytes = kMaxInputBytes);

// At most the first maxBytes bytes of path when it is a regular file, read as readRegular reads:
// never blocking on a pipe, whatever the file's size.
ReadResult readStart(const QString& path, qint64 maxBytes);

// Writes all of data to the open descriptor fd, again after a short or interrupted write. False on
// the first failure, with errno telling why (ENOSPC when nothing more could be written).
bool writeAll(int fd, const QByteArray& data);

// Writes data as a new file only the user can read (0600), replacing what was there; every write
// is checked. False with error set when the whole file could not be written; nothing is left then.
bool writePrivate(const QString& path, const QByteArray& data, QString* error = nullptr);
// The same with path relative to the folder open as folderFd (AT_FDCWD: the current folder);
// code, when given, gets the error number behind error.
bool writePrivateAt(int folderFd, const QString& path, const QByteArray& data,
                    QString* error = nullptr, int* code = nullptr);

// writePrivate, with the file left open for reading and writing: its descriptor (close-on-exec;
// the caller closes it), or -1 with error set.
int writePrivateKept(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace inputfile
