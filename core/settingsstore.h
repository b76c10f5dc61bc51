#pragma once

// Settings, log rows and mask IDs in the encrypted settings database (Declaraties::DBfolderALG,
// key Declaraties::sALGkey). Each call opens its own connection and closes it before returning;
// a database that cannot be opened makes the call do nothing and give its empty answer.

#include <QDateTime>
#include <QString>
#include <functional>

namespace db {
class Connection;
}

namespace Functies {

// Replaces every row of tag by one row holding info.
void SetALGEMEEN(const QString& tag, const QString& info);
// The Info of the one row with this tag; "" when there is none or more than one.
QString sGetALGEMEEN(const QString& tag);
// Appends a log row stamped with the local date and time (YYYY-MM-DD HH:MM:SS). False when the
// row could not be written (database missing, locked, damaged, disk full); the handler set with
// setLogFailureHandler then learns of it. Off the window's own thread a row waits for a lock as
// long as other writers keep writing, and is given up only when the file has not changed for a
// whole busy time-out.
bool ADDlog(const QString& soort, const QString& masker, const QString& info);
// Called with the row's text ("Soort|Masker|Info") and the reason whenever ADDlog cannot write a
// row, so that a run without a window can still tell the user. None by default.
void setLogFailureHandler(std::function<void(const QString& row, const QString& why)> handler);
// Counts the log rows that ADDlog could not write on the thread that made it, for as long as it
// lives, so that a run can tell the user afterwards how many of its rows are missing and why.
// Counters on one thread nest: a row lost counts in each of them.
class LostLogRows {
public:
    LostLogRows();
    ~LostLogRows();
    LostLogRows(const LostLogRows&) = delete;
    LostLogRows& operator=(const LostLogRows&) = delete;

    qint64 count() const { return m_count; }
    // Why the first of them was lost; "" while none was.
    const QString& reason() const { return m_reason; }
    // Rows lost elsewhere (another thread of the same run) counted in here as well.
    void add(qint64 count, const QString& reason);

private:
    friend bool ADDlog(const QString&, const QString&, const QString&);
    qint64 m_count = 0;
    QString m_reason;
    LostLogRows* m_outer = nullptr;
};

// The next free ID for a record named name in table.field: the base of maskIdBase and a counter
// of at least two digits (01 to 99, then 100 and on). "NIL" when the database cannot be opened
// or asked, or when table or field is not a plain name.
QString sUniekID(const QString& name, const QString& table, const QString& field);
// sUniekID asked on c, inside the caller's transaction: what a write transaction finds free stays
// free until it commits.
QString sUniekID(db::Connection& c, const QString& name, const QString& table,
                 const QString& field);

// The log's date-time text of moment: "2024-03-07 09:05:03".
QString logTimestamp(const QDateTime& moment);
// The four-character base of a mask ID: name without blanks, "&", "." and "'", its first four
// characters in capitals, padded with "0".
QString maskIdBase(const QString& name);

} // namespace Functies
