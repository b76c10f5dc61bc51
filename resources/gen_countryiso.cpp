// Build-time tool: writes the country table file from Debian's iso-codes data.
//
//   gen_countryiso <iso_3166-1.json> <countryiso.db>
//
// The file is a plain SQLite database with one table, 'ISO landen': the English country name
// in the first column, the ISO 3166-1 alpha-2 code in the second.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace {

int fail(const QString& message) {
    QTextStream(stderr) << "gen_countryiso: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return fail("usage: gen_countryiso <iso_3166-1.json> <countryiso.db>");
    const QString input = QFile::decodeName(argv[1]);
    const QString output = QFile::decodeName(argv[2]);

    QFile json(input);
    if (!json.open(QIODevice::ReadOnly))
        return fail("cannot read " + input + ": " + json.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.readAll(), &parseError);
    if (doc.isNull())
        return fail(input + ": " + parseError.errorString());
    // The list sits under the top-level key "3166-1"; a missing key or an empty list is an error,
    // so an empty table is never written.
    const QJsonArray countries = doc.object().value("3166-1").toArray();
    if (countries.isEmpty())
        return fail(input + " holds no countries");

    // The database is built under a temporary name and renamed only after a full commit, so a
    // failed run leaves no half-filled file at the output path; a leftover temporary is removed
    // first so the table is created anew.
    const QString temp = output + ".tmp";
    QFile::remove(temp);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(temp).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; that handle carries the
        // message and must still be closed.
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close(db);
        return fail("cannot create " + temp + ": " + why);
    }
    // SQLITE_DONE counts as success because a completed insert step returns it.
    auto check = [&](int rc) {
        if (rc == SQLITE_OK || rc == SQLITE_DONE)
            return true;
        QTextStream(stderr) << "gen_countryiso: " << sqlite3_errmsg(db) << "\n";
        return false;
    };

    // All inserts run inside one transaction, begun here and committed after the loop.
    bool ok = check(sqlite3_exec(db, "BEGIN; CREATE TABLE 'ISO landen' (Naam TEXT, Code TEXT);",
                                 nullptr, nullptr, nullptr));
    sqlite3_stmt* insert = nullptr;
    ok = ok && check(sqlite3_prepare_v2(db, "INSERT INTO 'ISO landen' (Naam, Code) VALUES (?, ?)",
                                        -1, &insert, nullptr));
    for (qsizetype i = 0; ok && i < countries.size(); ++i) {
        const QJsonObject country = countries[i].toObject();
        const QByteArray name = country.value("name").toString().toUtf8();
        const QByteArray code = country.value("alpha_2").toString().toUtf8();
        // Countries lacking a name or an alpha-2 code are skipped, not treated as errors.
        if (name.isEmpty() || code.isEmpty())
            continue;
        // The one prepared statement is reset and rebound for each country; SQLITE_TRANSIENT makes
        // SQLite copy the bytes, since name and code end with the iteration.
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        ok = check(sqlite3_step(insert));
    }
    sqlite3_finalize(insert);
    ok = ok && check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr));
    // After a failure the commit is skipped, the handle is closed with the transaction
    // uncommitted, and the temporary file is deleted below.
    sqlite3_close(db);

    if (!ok) {
        QFile::remove(temp);
        return 1;
    }
    // QFile::rename does not replace an existing file, so the old output is removed first.
    QFile::remove(output);
    if (!QFile::rename(temp, output))
        return fail("cannot rename " + temp + " to " + output);
    return 0;
}
