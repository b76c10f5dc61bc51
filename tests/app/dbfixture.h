#pragma once

// A real, encrypted settings database in the test's private data folder, made the way start-up
// makes it, and small helpers to put masks into it and look at what is stored.

#include "core/Declaraties.h"
#include "core/settingsdb.h"
#include "core/startup.h"

#include <QStringList>
#include <QTest>

namespace dbfixture {

// Start-up's own steps: key, data folder, main.sqlite with its schema. Call in initTestCase.
inline bool createDatabase() {
    startup::setGeneralSettings();
    startup::prepareDataFolder();
    if (!startup::prepareDatabase().isEmpty())
        return false;
    return startup::openSchemaAndLoadSettings();
}

inline void clearMasks() {
    db::Connection c = settingsdb::openSettingsDatabase();
    QVERIFY(c.isOpen());
    QVERIFY(c.exec("DELETE FROM Maskers"));
    QVERIFY(c.exec("DELETE FROM Commando"));
}

inline void addMask(const QString& id, const QString& naam, const QString& inkverk = "I",
                    const QString& emailAdmin = QString(), const QString& voorbeeld = QString(),
                    const QString& klantnr = QString()) {
    db::Connection c = settingsdb::openSettingsDatabase();
    QVERIFY(c.isOpen());
    QVERIFY(c.exec("INSERT INTO Maskers (ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {id, naam, klantnr, emailAdmin, voorbeeld, inkverk}));
}

// Rows are inserted in the order given, so a test can store them out of their numbering.
inline void addCommand(const QString& id, qint64 nr, const QString& line) {
    db::Connection c = settingsdb::openSettingsDatabase();
    QVERIFY(c.isOpen());
    QVERIFY(c.exec("INSERT INTO Commando (ID, Nr, Commando) VALUES (?, ?, ?)", {id, nr, line}));
}

inline qint64 count(const QString& table, const QString& id = QString()) {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement st = id.isNull() ? c.prepare("SELECT COUNT(*) FROM " + table)
                                   : c.prepare("SELECT COUNT(*) FROM " + table + " WHERE ID = ?");
    if (!id.isNull())
        st.bindAll({id});
    return st.next() ? st.integer(0) : -1;
}

// The command lines of id in the order of their numbers, each as "Nr:Commando".
inline QStringList commands(const QString& id) {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement st = c.prepare("SELECT Nr, Commando FROM Commando WHERE ID = ? ORDER BY Nr");
    st.bindAll({id});
    QStringList out;
    while (st.next())
        out << QString::number(st.integer(0)) + ":" + st.text(1);
    return out;
}

// A trigger on the settings database for the life of the object, to make a statement fail.
class Trigger {
public:
    explicit Trigger(const QString& definition) {
        db::Connection c = settingsdb::openSettingsDatabase();
        m_ok = c.exec("CREATE TRIGGER test_trigger " + definition);
    }
    ~Trigger() { settingsdb::openSettingsDatabase().exec("DROP TRIGGER IF EXISTS test_trigger"); }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// Points the settings database elsewhere for the life of the object.
class UnreachableDatabase {
public:
    UnreachableDatabase() : m_saved(Declaraties::DBfolderALG) {
        Declaraties::DBfolderALG = m_saved + ".missing";
    }
    ~UnreachableDatabase() { Declaraties::DBfolderALG = m_saved; }

private:
    QString m_saved;
};

} // namespace dbfixture
