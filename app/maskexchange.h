#pragma once

// Moving masks between the settings database and mask exchange files (format: maskfile.h).
// Neither direction changes the selected mask (sCurMASK, sGetCom) or the setting "FIXMASK".

#include <QByteArray>
#include <QString>

namespace maskexchange {

enum class Status {
    Ok,
    DatabaseUnavailable, // the settings database cannot be opened, or nothing in it can be read
    MaskNotFound,        // export: the ID names no stored mask; nothing is written
    NotExportable,       // export: a field holds CR LF, which the format cannot carry
    InvalidFile,         // import: not a mask exchange file (maskfile::kInvalidFileMessage)
    FileError,           // the file cannot be read or written
    DatabaseError,       // a statement failed; nothing was written or stored
    // the masks cannot be read while the settings can (tablecheck): nothing was stored or written,
    // and detail is why, as start-up gives it
    MasksUnreadable,
};

struct ExportData {
    Status status = Status::Ok;
    QByteArray data; // the exchange file's bytes when status is Ok
    QString detail;  // why not, for a message or a log; "" when Ok
};

// The exchange file of the stored mask id, its command lines in the order of their numbers.
ExportData composeExport(const QString& id);

// composeExport, then the bytes written to file, replacing it only by a complete new file.
ExportData exportMask(const QString& id, const QString& file);

struct ImportResult {
    Status status = Status::Ok;
    QString newId;  // the ID the mask was stored under when status is Ok
    QString detail; // why not; "" when Ok
};

// Stores the mask of an exchange file's bytes as a new mask, under the first free ID of its
// name's base, with all its rows in one transaction: a refused or failed import stores nothing,
// and imports at the same moment each get an ID of their own (maskrows::storeNew).
ImportResult importMaskData(const QByteArray& data);

// importMaskData of the file's whole content. Only a regular file (links followed) of at most
// maskfile::kMaxFileBytes is read; anything else is a FileError that names the file and why
// ("the file \"...\" cannot be read: a FIFO").
ImportResult importMask(const QString& file);

} // namespace maskexchange
