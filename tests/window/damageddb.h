#pragma once

// A settings database of a test's own, and ways to damage it as a disk or another program can:
// pages changed in the file (every page carries its own check, so a changed byte spoils that page
// alone), or a table replaced by one of other columns.

#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/settingsdb.h"
#include "core/startup.h"

#include <QFile>
#include <QTemporaryDir>

namespace damageddb {

// A settings database of its own, in a data folder of its own (in parent when given, which must
// outlive the object), for the life of the object; the test's usual database is used again
// afterwards.
class OwnDatabase {
public:
    explicit OwnDatabase(const QString& parent = QString()) {
        paths::setDataFolder((parent.isEmpty() ? m_dir.path() : parent) + "/Brunvelt");
        m_ok = startup::run().databaseOpen;
    }
    ~OwnDatabase() {
        paths::setDataFolder(QString());
        startup::run();
    }
    OwnDatabase(const OwnDatabase&) = delete;
    OwnDatabase& operator=(const OwnDatabase&) = delete;
    bool ok() const { return m_ok; }
    QString file() const { return Declaraties::DBfolderALG; }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// The page size of the settings database and the first page of table, read with the key; 0 when
// they cannot be read.
struct TablePlace {
    qint64 pageSize = 0;
    qint64 rootPage = 0;
};
inline TablePlace placeOf(const QString& table) {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement size = c.prepare(QStringLiteral("PRAGMA page_size"));
    db::Statement root =
        c.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND "
                                 "name = ?"));
    root.bindAll({table});
    if (!size.next() || !root.next())
        return {};
    return {size.integer(0), root.integer(0)};
}

// Changes one byte in each page of file whose number (from 1) lies in [first, last]; false when
// the file cannot be rewritten or holds none of them.
inline bool spoilPages(const QString& file, qint64 pageSize, qint64 first, qint64 last) {
    QFile f(file);
    if (pageSize <= 100 || first < 1 || !f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    f.close();
    bool spoiled = false;
    for (qint64 page = first; page <= last; ++page) {
        const qint64 at = (page - 1) * pageSize + 100;
        if (at >= bytes.size())
            break;
        bytes[at] = char(bytes[at] ^ 0x55);
        spoiled = true;
    }
    if (!spoiled || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Every page of file from the one at offset on (a size the file had: a whole number of pages),
// the pages added since; false when there is none or offset is no page's start.
inline bool spoilPagesFrom(const QString& file, qint64 offset) {
    const qint64 pageSize = placeOf(QString::fromLatin1(settingsdb::kMaskers)).pageSize;
    return pageSize > 0 && offset % pageSize == 0 &&
           spoilPages(file, pageSize, offset / pageSize + 1, QFile(file).size() / pageSize);
}

// Every page but the first: the key still opens the file, nothing else can be read.
inline bool spoilAllButTheFirstPage(const QString& file) {
    const TablePlace place = placeOf(QString::fromLatin1(settingsdb::kMaskers));
    return place.pageSize > 0 &&
           spoilPages(file, place.pageSize, 2, QFile(file).size() / place.pageSize);
}

// The one page of table (a small table has no other): the rest of the database reads as before.
inline bool spoilTable(const QString& file, const QString& table) {
    const TablePlace place = placeOf(table);
    return place.rootPage > 1 && spoilPages(file, place.pageSize, place.rootPage, place.rootPage);
}

// The table of masks replaced by one of other columns, as another program might leave it.
inline bool alterMasksTable() {
    db::Connection c = settingsdb::openSettingsDatabase();
    return c.exec(QStringLiteral("DROP TABLE Maskers")) &&
           c.exec(QStringLiteral("CREATE TABLE Maskers (Code TEXT, Omschrijving TEXT)")) &&
           c.exec(QStringLiteral("INSERT INTO Maskers (Code, Omschrijving) VALUES ('X', 'Y')"));
}

} // namespace damageddb
