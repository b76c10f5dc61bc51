#pragma once

// Thin RAII layer over the SQLCipher C API. Every value goes into a statement as a bound
// parameter; only table and column names from the program's own constants are ever part of the
// SQL text.
//
// Errors are results: a connection that could not be made is not open (isOpen() false) and
// tells why in errorText(); a statement that could not be prepared is not valid, and every step
// on it fails quietly.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// A value for a bound parameter: text, a whole number or NULL.
class Value {
public:
    Value() = default; // NULL
    Value(std::nullptr_t) {}
    Value(const QString& text) : m_v(text) {}
    Value(const char* text) : m_v(QString::fromUtf8(text)) {}
    Value(qint64 number) : m_v(number) {}
    Value(int number) : m_v(qint64(number)) {}
    Value(long number) : m_v(qint64(number)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_v); }
    QString text() const { return isText() ? std::get<QString>(m_v) : QString(); }
    qint64 integer() const { return isInteger() ? std::get<qint64>(m_v) : 0; }

private:
    std::variant<std::monostate, QString, qint64> m_v;
};

// One prepared statement. Belongs to the connection that prepared it and must not outlive it.
//
// A row is handed on only when every page the engine read for it was whole. The cipher hands back
// a page that fails its check filled with zeros and tells of it only at the next page it fetches:
// a read whose last page is that one would end without an error, a long value cut short by zeros.
// So after every step that read a page from the file, one more page is fetched in the same
// transaction, and a read that starts outside a transaction keeps one open until it has done so
// after its last step. A damaged page then fails the step that read it, in the engine's words for
// a damaged file (errorText()); so does a change that met one, and every statement after it in
// the transaction it left open.
class Statement {
public:
    Statement() = default;
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1, as "?" placeholders appear in the SQL text.
    bool bind(int index, const Value& value);
    // Binds the values to parameters 1, 2, 3 ... in order.
    bool bindAll(std::initializer_list<Value> values);

    // Steps once: true when a row is available, false at the end of the rows or on an error
    // (failed() tells which).
    bool next();
    // Runs the statement to its end (for statements without rows); true when it finished.
    bool exec();
    // Back to the start, keeping the bound values, to run it again.
    bool reset();
    bool failed() const { return m_failed; }
    QString errorText() const;
    // The step failed because another connection held a lock past the busy time-out.
    bool locked() const { return m_locked; }
    // The step failed because the file may only be read (its file system, or its mode).
    bool readOnly() const { return m_readOnly; }

    int columnCount() const;
    QString columnName(int column) const;
    // Index of the column with this name (letter case ignored); -1 when there is none.
    int columnIndex(const QString& name) const;

    // Values of the current row. A column out of range reads as NULL: "" and 0.
    QString text(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;
    QString text(const QString& column) const;
    qint64 integer(const QString& column) const;

private:
    friend class Connection;
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const;
    };
    using Handle = std::unique_ptr<sqlite3_stmt, Finalizer>;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

    // Keeps a read transaction open until the last step has been confirmed, when the statement
    // only reads and no transaction is open yet; false (and the statement failed) when the
    // engine could not begin reading.
    bool holdTransaction();
    void releaseTransaction();
    // One more page fetched on the connection, in the transaction the last step read in: false
    // when it fails, a page read before having failed its check.
    bool pagesWhole();
    void fail(int rc, const QString& error = QString());

    sqlite3* m_db = nullptr;
    Handle m_stmt;
    Handle m_hold;    // a read that keeps the transaction open, see holdTransaction
    Handle m_confirm; // the one more page fetch, see pagesWhole
    QString m_error;  // why the statement failed, where the connection's last error would not say
    int m_pagesRead = 0; // the connection's count of pages read from the file, after the last step
    bool m_started = false;
    bool m_failed = false;
    bool m_done = false;
    bool m_locked = false;
    bool m_readOnly = false;
};

enum class OpenMode {
    ReadOnly,  // the file must exist; nothing is written
    ReadWrite, // the file must exist
    Create,    // read-write, creating the file when it is missing
};

class Connection {
public:
    Connection() = default;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;

    // Opens file with key ("" opens a plain, unencrypted database) and proves the key with a
    // first statement: SQLCipher accepts any key at open and only fails when it reads a page.
    // The connection waits up to busyTimeoutMs for another connection's lock, and no longer than
    // what is left of the budget once the program is to end (core/stoprequest.h).
    static Connection open(const QString& file, const QString& key, OpenMode mode,
                           int busyTimeoutMs = 5000);

    bool isOpen() const { return m_db != nullptr; }
    explicit operator bool() const { return isOpen(); }
    // The last error of the connection, or why it could not be opened.
    QString errorText() const;
    // The last statement run on the connection failed for a lock another connection held past the
    // busy time-out, or because the file may only be read.
    bool lastFailureLocked() const;
    bool lastFailureReadOnly() const;
    // Not opened because another connection held a lock on the file past the busy time-out: the
    // key and the file may be fine.
    bool lockedOut() const { return m_lockedOut; }
    // Not opened because the engine had no memory for it (a limit on the address space): the key
    // and the file may be fine.
    bool outOfMemory() const { return m_outOfMemory; }
    // The busy time-out this connection was opened with, in milliseconds (0: not open).
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

    // Prepares one statement. Not valid when the SQL text is wrong or the connection is closed.
    Statement prepare(const QString& sql);
    // Prepares, binds and runs one statement without rows (only the first statement of the text
    // runs); true when it finished.
    bool exec(const QString& sql, std::initializer_list<Value> values = {});

    bool begin() { return exec("BEGIN TRANSACTION"); }
    // A transaction that holds the write lock from its start, for a read that decides a write.
    bool beginWrite() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    bool rollback() { return exec("ROLLBACK"); }

    // Names of the database's own tables, in the order the engine lists them.
    QStringList tableNames();

    // Another handle on this open connection, for one operation. Closing it (or letting it go)
    // leaves the connection open, but when the last such handle goes, a transaction left open is
    // rolled back, as closing the connection would. The handle must not outlive this connection.
    Connection share();

    void close();

private:
    struct Closer {
        // Set on a shared handle: the number of shared handles still alive.
        std::shared_ptr<int> shares;
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> m_db;
    std::shared_ptr<int> m_shares;
    QString m_openError;
    // Why the last exec() failed, and its result code; cleared by the next prepare() or exec().
    QString m_execError;
    int m_execResult = 0;
    bool m_lockedOut = false;
    bool m_outOfMemory = false;
    int m_busyTimeoutMs = 0;
};

} // namespace db
