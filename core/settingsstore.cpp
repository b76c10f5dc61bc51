#include "settingsstore.h"

#include "Declaraties.h"
#include "filefunctions.h"
#include "settingsdb.h"
#include "stoprequest.h"
#include "writeprogress.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <mutex>

namespace Functies {

namespace {

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

} // namespace

void SetALGEMEEN(const QString& tag, const QString& info) {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return;
    c.exec(QStringLiteral("DELETE FROM Algemeen WHERE Tag = ?"), {tag});
    c.exec(QStringLiteral("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)"), {tag, info});
}

QString sGetALGEMEEN(const QString& tag) {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return QString();
    db::Statement st = c.prepare(QStringLiteral("SELECT * FROM Algemeen WHERE Tag = ?"));
    st.bindAll({tag});
    if (!st.next())
        return QString();
    const QString info = st.text(QStringLiteral("Info"));
    if (st.next() || st.failed())
        return QString();
    return info;
}

QString logTimestamp(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

std::mutex g_logFailureMutex;
std::function<void(const QString&, const QString&)> g_logFailure;

thread_local LostLogRows* t_lostRows = nullptr;

} // namespace

LostLogRows::LostLogRows() : m_outer(t_lostRows) {
    t_lostRows = this;
}

LostLogRows::~LostLogRows() {
    t_lostRows = m_outer;
}

void LostLogRows::add(qint64 count, const QString& reason) {
    if (count <= 0)
        return;
    if (m_count == 0)
        m_reason = reason;
    m_count += count;
}

void setLogFailureHandler(std::function<void(const QString& row, const QString& why)> handler) {
    std::lock_guard lock(g_logFailureMutex);
    g_logFailure = std::move(handler);
}

bool ADDlog(const QString& soort, const QString& masker, const QString& info) {
    const QString stamp = logTimestamp(QDateTime::currentDateTime());
    // The window's own thread must not stand still behind another program's writes; everything
    // else that logs (a run's thread, the batch mode) can wait for its row.
    const bool patient = !settingsdb::waitsBrieflyOnThisThread();
    QString why;
    for (;;) {
        // A row is small: while other writers get on with theirs, a busy time-out that runs out
        // means a crowd, not a stuck lock, and the row waits once more.
        const writeprogress::Stamp before = writeprogress::take(Declaraties::DBfolderALG);
        QElapsedTimer waited;
        waited.start();
        bool locked = false;
        {
            db::Connection c = settingsdb::openSettingsDatabase();
            if (!c) {
                why = Declaraties::sALGkey.isEmpty() ? QStringLiteral("no database key")
                                                     : c.errorText();
                locked = c.lockedOut();
            } else {
                db::Statement st = c.prepare(QStringLiteral(
                    "INSERT INTO Logboek (DATTIJD, Soort, Masker, Info) VALUES (?, ?, ?, ?)"));
                if (st.bindAll({stamp, soort, masker, info}) && st.exec())
                    return true;
                why = c.errorText();
                locked = st.locked();
            }
        }
        // A program told to end waits for its rows only as long as its budget lasts.
        if (!locked || !patient || stoprequest::waitsOver() ||
            writeprogress::take(Declaraties::DBfolderALG) == before)
            break;
        // The engine gives up at once where waiting could not help; not a loop at full speed.
        if (waited.elapsed() < 100)
            QThread::msleep(100);
    }
    if (why.isEmpty())
        return true;
    for (LostLogRows* lost = t_lostRows; lost; lost = lost->m_outer)
        lost->add(1, why);
    std::lock_guard lock(g_logFailureMutex);
    if (g_logFailure)
        g_logFailure(soort + u'|' + masker + u'|' + info, why);
    return false;
}

QString maskIdBase(const QString& name) {
    QString rest = name;
    rest.remove(u' ');
    rest.remove(u'&');
    rest.remove(u'.');
    rest.remove(u'\'');
    // Four characters, each made a capital on its own, so that a letter whose capital is longer
    // (such as the sharp s) cannot stretch the ID.
    QString base;
    int taken = 0;
    for (char32_t cp : rest.toUcs4()) {
        if (taken == 4)
            break;
        const char32_t upper = QChar::toUpper(cp);
        base += QString::fromUcs4(&upper, 1);
        ++taken;
    }
    return base + Repeat(QStringLiteral("0"), 4 - taken);
}

QString sUniekID(const QString& name, const QString& table, const QString& field) {
    db::Connection c = settingsdb::openSettingsDatabase();
    return sUniekID(c, name, table, field);
}

QString sUniekID(db::Connection& c, const QString& name, const QString& table,
                 const QString& field) {
    if (!c || !isPlainIdentifier(table) || !isPlainIdentifier(field))
        return QStringLiteral("NIL");
    const QString base = maskIdBase(name);
    db::Statement st =
        c.prepare(QStringLiteral("SELECT COUNT([%1]) FROM [%2] WHERE [%1]=?").arg(field, table));
    if (!st.isValid())
        return QStringLiteral("NIL");
    for (qint64 n = 1;; ++n) {
        const QString candidate =
            base + (n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n));
        st.reset();
        st.bindAll({candidate});
        if (!st.next())
            return QStringLiteral("NIL");
        if (st.integer(0) == 0)
            return candidate;
    }
}

} // namespace Functies
