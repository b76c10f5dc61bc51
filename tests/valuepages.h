#pragma once

// The last page of a long value spoiled in an encrypted database file, and a look at what the
// engine itself then hands back. The cipher hands back a page that fails its check filled with
// zeros and tells of it only at the next page it fetches: a read whose last page is that one ends
// without an error, the value cut short by zeros. These helpers find such a page, so that a test
// can show the program never takes those zeros for the value.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <sqlcipher/sqlite3.h>

namespace valuepages {

// What one statement read on its own connection, through the engine's interface alone.
struct RawRead {
    bool opened = false;
    bool error = false; // the statement ended with an error
    bool zeros = false; // a text value it gave holds a zero byte
    int rows = 0;
};

// sql (one statement, no parameters) read to its end on file opened with key, in the engine's
// own transaction for it, as any program on the engine would read it.
inline RawRead readRaw(const QString& file, const QString& key, const QString& sql) {
    RawRead r;
    sqlite3* raw = nullptr;
    const QByteArray path = QFile::encodeName(file);
    const int rc = sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    const QByteArray keyBytes = key.toUtf8();
    if (rc != SQLITE_OK ||
        sqlite3_key(raw, keyBytes.constData(), int(keyBytes.size())) != SQLITE_OK)
        return r;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(raw, text.constData(), -1, &stmt, nullptr) != SQLITE_OK || !stmt)
        return r;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(stmt, sqlite3_finalize);
    r.opened = true;
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++r.rows;
        for (int k = 0; k < sqlite3_column_count(stmt); ++k) {
            if (sqlite3_column_type(stmt, k) != SQLITE_TEXT)
                continue;
            const auto* chars = static_cast<const char*>(sqlite3_column_blob(stmt, k));
            if (QByteArray::fromRawData(chars, sqlite3_column_bytes(stmt, k)).contains('\0'))
                r.zeros = true;
        }
    }
    r.error = step != SQLITE_DONE;
    return r;
}

// Flips one byte inside page (from 1) of file: its check then fails.
inline bool flipPage(const QString& file, qint64 pageSize, qint64 page) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * pageSize + 100))
        return false;
    char byte = 0;
    if (f.read(&byte, 1) != 1 || !f.seek((page - 1) * pageSize + 100))
        return false;
    byte = char(byte ^ 0x55);
    return f.write(&byte, 1) == 1;
}

// Spoils the page whose damage the engine passes over in silence when sql reads it last: of the
// pages of file from the last one back, the first that, spoiled, makes sql read a value with
// zeros and end without an error. Every other page is left as it was. The page number, or 0 when
// no page does so (the file then as before).
inline qint64 spoilLastPageOfValue(const QString& file, const QString& key, const QString& sql,
                                   qint64 pageSize = 1024) {
    const RawRead before = readRaw(file, key, sql);
    if (!before.opened || before.error || before.zeros || before.rows == 0)
        return 0;
    for (qint64 page = QFile(file).size() / pageSize; page > 1; --page) {
        if (!flipPage(file, pageSize, page))
            return 0;
        const RawRead after = readRaw(file, key, sql);
        if (!after.error && after.zeros)
            return page;
        flipPage(file, pageSize, page); // the same flip again restores it
    }
    return 0;
}

} // namespace valuepages
