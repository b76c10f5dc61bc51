#include "database.h"

#include "cipherkey.h"
#include "inputfile.h"
#include "stoprequest.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <sqlcipher/sqlite3.h>

namespace db {

namespace {

QString fromUtf8(const char* text, int bytes = -1) {
    return text ? QString::fromUtf8(text, bytes) : QString();
}

// The wait for another connection's lock: the engine's own schedule of short sleeps up to the
// time-out (first often, then every 100 ms), cut short once the program is to end and its
// budget for waits is spent. timeout is the connection's busy time-out in milliseconds.
int waitForLock(void* timeout, int tries) {
    static constexpr int kSleeps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(std::size(kSleeps));
    const qint64 limit = qint64(reinterpret_cast<std::intptr_t>(timeout));
    qint64 waited = 0;
    for (int i = 0; i < std::min(tries, kSteps); ++i)
        waited += kSleeps[i];
    if (tries > kSteps)
        waited += qint64(tries - kSteps) * kSleeps[kSteps - 1];
    qint64 sleep = std::min(qint64(kSleeps[std::min(tries, kSteps - 1)]), limit - waited);
    if (const qint64 left = stoprequest::waitLeftMs(); left >= 0)
        sleep = std::min(sleep, left);
    if (sleep <= 0)
        return 0;
    sqlite3_sleep(int(sleep));
    return 1;
}

// Pages the engine has read from the file on db since it was opened.
int pagesRead(sqlite3* db) {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

// Whether stmt begins, ends or marks a transaction: it reads no table.
bool controlsTransactions(sqlite3_stmt* stmt) {
    const QByteArray sql = QByteArray(sqlite3_sql(stmt)).trimmed();
    qsizetype letters = 0;
    while (letters < sql.size() && std::isalpha(static_cast<unsigned char>(sql.at(letters))))
        ++letters;
    const QByteArray word = sql.left(letters).toUpper();
    return word == "BEGIN" || word == "COMMIT" || word == "END" || word == "ROLLBACK" ||
           word == "SAVEPOINT" || word == "RELEASE";
}

// The engine's words for a page that failed its check, which it names only at the next fetch.
QString damagedPage() {
    return fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
}

// What the engine says of a failure that has no words of its own.
QString generalWords() {
    return fromUtf8(sqlite3_errstr(SQLITE_ERROR));
}

// A read that fetches the first page and gives one row whatever the database holds.
constexpr char kHoldSql[] = "SELECT count(*) FROM (SELECT 1 FROM sqlite_master LIMIT 1)";
// A read that fetches the first page.
constexpr char kConfirmSql[] = "SELECT 1 FROM sqlite_master LIMIT 1";

sqlite3_stmt* prepared(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

} // namespace

// ---- Statement

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

bool Statement::bind(int index, const Value& value) {
    if (!m_stmt)
        return false;
    int rc;
    if (value.isText()) {
        const QByteArray bytes = value.text().toUtf8();
        rc = sqlite3_bind_text(m_stmt.get(), index, bytes.constData(), int(bytes.size()),
                               SQLITE_TRANSIENT);
    } else if (value.isInteger()) {
        rc = sqlite3_bind_int64(m_stmt.get(), index, value.integer());
    } else {
        rc = sqlite3_bind_null(m_stmt.get(), index);
    }
    if (rc != SQLITE_OK)
        m_failed = true;
    return rc == SQLITE_OK;
}

bool Statement::bindAll(std::initializer_list<Value> values) {
    int index = 1;
    bool ok = isValid();
    for (const Value& v : values)
        ok = bind(index++, v) && ok;
    return ok;
}

void Statement::fail(int rc, const QString& error) {
    m_failed = true;
    m_locked = (rc & 0xff) == SQLITE_BUSY;
    m_readOnly = (rc & 0xff) == SQLITE_READONLY;
    m_error = error.isEmpty() ? fromUtf8(sqlite3_errmsg(m_db)) : error;
}

bool Statement::holdTransaction() {
    if (!sqlite3_get_autocommit(m_db) || !sqlite3_stmt_readonly(m_stmt.get()) ||
        controlsTransactions(m_stmt.get()))
        return true;
    if (!m_hold)
        m_hold.reset(prepared(m_db, kHoldSql));
    // Without it the read is as the engine has it: only a damaged last page goes unseen.
    if (!m_hold)
        return true;
    const int rc = sqlite3_step(m_hold.get());
    if (rc == SQLITE_ROW)
        return true;
    // What kept it from reading (a lock held past the busy time-out) keeps the statement as well:
    // it would only wait for the same once more.
    fail(rc);
    sqlite3_reset(m_hold.get());
    return false;
}

void Statement::releaseTransaction() {
    if (m_hold)
        sqlite3_reset(m_hold.get());
}

bool Statement::pagesWhole() {
    if (!m_confirm)
        m_confirm.reset(prepared(m_db, kConfirmSql));
    if (!m_confirm)
        return true;
    const int rc = sqlite3_step(m_confirm.get());
    sqlite3_reset(m_confirm.get());
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool Statement::next() {
    if (!m_stmt || m_done)
        return false;
    if (!m_started) {
        m_started = true;
        if (!holdTransaction()) {
            m_done = true;
            return false;
        }
        m_pagesRead = pagesRead(m_db);
    }
    const int rc = sqlite3_step(m_stmt.get());
    // Only a page read from the file can have failed its check unseen. Pages another statement
    // read between two steps count as well: they only cost a fetch more.
    const int pages = pagesRead(m_db);
    const bool fromFile = pages != m_pagesRead;
    m_pagesRead = pages;
    if (rc == SQLITE_ROW) {
        if (!fromFile || pagesWhole())
            return true;
        m_done = true;
        fail(SQLITE_CORRUPT, damagedPage());
        // Ended at once: the engine reads nothing more on the connection until its reads end.
        sqlite3_reset(m_stmt.get());
        releaseTransaction();
        return false;
    }
    m_done = true;
    const bool inTransaction = m_hold || !sqlite3_get_autocommit(m_db);
    if (rc == SQLITE_DONE) {
        if (fromFile && inTransaction && !pagesWhole())
            fail(SQLITE_CORRUPT, damagedPage());
    } else {
        // A change that met a damaged page fails in the engine's most general words, and so does
        // every statement after it in the same transaction. While that transaction is open, one
        // more page fetch tells whether that was it. A change in a transaction of its own has
        // ended it by now: a page it read from the file is then the only thing that fails so.
        // Taken first: the fetch is a statement of its own, and the engine keeps the last words.
        const QString words = fromUtf8(sqlite3_errmsg(m_db));
        const bool pageFailed =
            (rc & 0xff) == SQLITE_ERROR &&
            (inTransaction ? !pagesWhole() : fromFile && words == generalWords());
        fail(rc, pageFailed ? damagedPage() : words);
    }
    releaseTransaction();
    return false;
}

bool Statement::exec() {
    if (!m_stmt || m_failed)
        return false;
    while (next()) {
    }
    return !m_failed;
}

bool Statement::reset() {
    if (!m_stmt)
        return false;
    releaseTransaction();
    m_started = false;
    m_done = false;
    m_failed = false;
    m_locked = false;
    m_readOnly = false;
    m_error.clear();
    return sqlite3_reset(m_stmt.get()) == SQLITE_OK;
}

QString Statement::errorText() const {
    if (!m_error.isEmpty())
        return m_error;
    return m_db ? fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no statement");
}

int Statement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt.get()) : 0;
}

QString Statement::columnName(int column) const {
    if (column < 0 || column >= columnCount())
        return QString();
    return fromUtf8(sqlite3_column_name(m_stmt.get(), column));
}

int Statement::columnIndex(const QString& name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString Statement::text(int column) const {
    if (column < 0 || column >= columnCount())
        return QString();
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
    return fromUtf8(chars, sqlite3_column_bytes(m_stmt.get(), column));
}

qint64 Statement::integer(int column) const {
    if (column < 0 || column >= columnCount())
        return 0;
    return sqlite3_column_int64(m_stmt.get(), column);
}

bool Statement::isNull(int column) const {
    if (column < 0 || column >= columnCount())
        return true;
    return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

QString Statement::text(const QString& column) const {
    return text(columnIndex(column));
}

qint64 Statement::integer(const QString& column) const {
    return integer(columnIndex(column));
}

// ---- Connection

void Connection::Closer::operator()(sqlite3* db) const {
    if (shares) {
        if (--*shares == 0 && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    // The _v2 form waits for statements that are still alive instead of failing.
    sqlite3_close_v2(db);
}

Connection Connection::share() {
    Connection c;
    if (!m_db) {
        c.m_openError = m_openError;
        c.m_outOfMemory = m_outOfMemory;
        return c;
    }
    // A shared handle shares on with the count of the connection it came from.
    std::shared_ptr<int> shares = m_db.get_deleter().shares;
    if (!shares) {
        if (!m_shares)
            m_shares = std::make_shared<int>(0);
        shares = m_shares;
    }
    ++*shares;
    c.m_db = std::unique_ptr<sqlite3, Closer>(m_db.get(), Closer{shares});
    c.m_busyTimeoutMs = m_busyTimeoutMs;
    return c;
}

Connection Connection::open(const QString& file, const QString& key, OpenMode mode,
                            int busyTimeoutMs) {
    Connection c;
    if (file.isEmpty()) {
        c.m_openError = QStringLiteral("no database file given");
        return c;
    }
    // The engine would open a pipe or a device as readily as a file, and block or read for ever
    // on it: only a regular file (links followed) or none at all is handed to it.
    if (const inputfile::Examined e = inputfile::examine(file);
        e.kind == inputfile::Kind::Special || e.kind == inputfile::Kind::Folder ||
        e.kind == inputfile::Kind::LinkLoop) {
        c.m_openError =
            file + QStringLiteral(" is not a regular file (%1)")
                       .arg(e.kind == inputfile::Kind::Folder ? QStringLiteral("a folder")
                                                              : e.description);
        return c;
    }
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::ReadOnly)
        flags = SQLITE_OPEN_READONLY;
    else if (mode == OpenMode::Create)
        flags |= SQLITE_OPEN_CREATE;

    const QByteArray path = QFile::encodeName(file);
    // One attempt with one form of the key; the handle is kept only when the first page reads.
    auto attempt = [&](const QByteArray& keyBytes) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.constData(), &raw, flags, nullptr);
        std::unique_ptr<sqlite3, Closer> handle(raw);
        if (rc != SQLITE_OK) {
            c.m_openError = raw ? fromUtf8(sqlite3_errmsg(raw)) : fromUtf8(sqlite3_errstr(rc));
            c.m_outOfMemory = c.m_outOfMemory || rc == SQLITE_NOMEM;
            return false;
        }
        if (busyTimeoutMs > 0)
            sqlite3_busy_handler(raw, waitForLock,
                                 reinterpret_cast<void*>(std::intptr_t(busyTimeoutMs)));
        if (!keyBytes.isEmpty() &&
            (rc = sqlite3_key(raw, keyBytes.constData(), int(keyBytes.size()))) != SQLITE_OK) {
            c.m_openError = fromUtf8(sqlite3_errmsg(raw));
            c.m_outOfMemory = c.m_outOfMemory || rc == SQLITE_NOMEM;
            return false;
        }
        // A wrong key (or a file that is no database) shows only when the first page is read.
        char* message = nullptr;
        rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            c.m_openError = message ? fromUtf8(message) : fromUtf8(sqlite3_errmsg(raw));
            c.m_lockedOut = (rc & 0xff) == SQLITE_BUSY;
            c.m_outOfMemory = c.m_outOfMemory || (rc & 0xff) == SQLITE_NOMEM;
            sqlite3_free(message);
            return false;
        }
        c.m_db = std::move(handle);
        c.m_busyTimeoutMs = std::max(busyTimeoutMs, 0);
        return true;
    };

    if (!key.isEmpty() && mode != OpenMode::Create) {
        // An existing file: first with the key derived here (cheap after the first time); a
        // file this does not open is tried with the passphrase itself, whose answer it gives.
        const QByteArray salt = cipherkey::readSalt(file);
        if (!salt.isEmpty() && attempt(cipherkey::rawKey(key, salt)))
            return c;
        // A lock says nothing about the key: a second wait would only tell the same.
        if (c.m_lockedOut)
            return c;
    }
    attempt(key.toUtf8());
    return c;
}

QString Connection::errorText() const {
    if (!m_db)
        return m_openError;
    return m_execError.isEmpty() ? fromUtf8(sqlite3_errmsg(m_db.get())) : m_execError;
}

bool Connection::lastFailureLocked() const {
    if (!m_db)
        return m_lockedOut;
    return ((m_execError.isEmpty() ? sqlite3_errcode(m_db.get()) : m_execResult) & 0xff) ==
           SQLITE_BUSY;
}

bool Connection::lastFailureReadOnly() const {
    return m_db && ((m_execError.isEmpty() ? sqlite3_errcode(m_db.get()) : m_execResult) & 0xff) ==
                       SQLITE_READONLY;
}

Statement Connection::prepare(const QString& sql) {
    m_execError.clear();
    m_execResult = 0;
    if (!m_db)
        return Statement();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), text.constData(), int(text.size()) + 1, &stmt, nullptr) !=
            SQLITE_OK ||
        !stmt) {
        sqlite3_finalize(stmt);
        return Statement();
    }
    return Statement(m_db.get(), stmt);
}

bool Connection::exec(const QString& sql, std::initializer_list<Value> values) {
    Statement st = prepare(sql);
    if (!st.isValid() || !st.bindAll(values))
        return false;
    if (st.exec())
        return true;
    // The statement's own words: the engine's last error may be another's by the time it is asked.
    m_execError = st.errorText();
    m_execResult = st.locked() ? SQLITE_BUSY : st.readOnly() ? SQLITE_READONLY : SQLITE_ERROR;
    return false;
}

QStringList Connection::tableNames() {
    QStringList names;
    Statement st = prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\'"));
    while (st.next())
        names << st.text(0);
    return names;
}

void Connection::close() {
    m_db.reset();
    m_busyTimeoutMs = 0;
}

} // namespace db
