#pragma once

// The settings database "main.sqlite": its connection recipe and its table and column names.
// SQL text names tables and columns only through these constants; values are bound parameters.

#include "database.h"

#include <QString>
#include <sys/types.h>

namespace settingsdb {

// Tables and their columns, as the schema creates them.
inline constexpr char kAlgemeen[] = "Algemeen"; // Tag, Info
inline constexpr char kMaskers[] = "Maskers";   // ID, Naam, Klantnr, ADMnr, EMAILadmin, ...
inline constexpr char kCommando[] = "Commando"; // ID, Nr, Commando
inline constexpr char kLogboek[] = "Logboek";   // DATTIJD, Soort, Masker, Info

// The schema, in the order start-up creates missing tables.
struct TableDefinition {
    const char* name;
    const char* createStatement;
};
inline constexpr TableDefinition kSchema[] = {
    {kAlgemeen, "CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"},
    {kMaskers, "CREATE TABLE Maskers (ID TEXT, Naam TEXT, Klantnr TEXT, ADMnr TEXT, "
               "EMAILadmin TEXT, Voorbeeld TEXT, INKVERK TEXT )"},
    {kCommando, "CREATE TABLE Commando (ID TEXT, Nr INTEGER, Commando TEXT)"},
    {kLogboek, "CREATE TABLE Logboek (DATTIJD TEXT, Soort TEXT, Masker TEXT, Info TEXT)"},
};

// A connection to Declaraties::DBfolderALG with the key Declaraties::sALGkey, for one operation.
// Not open (the operation then does nothing and gives its empty answer) when the file is missing,
// the key does not fit, or there is no key: the file is never opened unencrypted. Within a
// RunConnection on the same thread it is a shared handle on the run's connection.
db::Connection openSettingsDatabase();

// How long a connection made by openSettingsDatabase waits for a lock that another connection
// holds: long enough on a run's thread for another writer to finish, short on the window's
// thread, which must not sit still for seconds before it can say that the database is busy.
inline constexpr int kRunWaitMs = 5000;
inline constexpr int kWindowWaitMs = 1000;

// Connections made from now on by the calling thread wait at most kWindowWaitMs for a lock.
// The window program marks its main thread so before start-up; other threads keep kRunWaitMs.
void waitBrieflyOnThisThread();

// Whether the calling thread was marked so: the window's own thread.
bool waitsBrieflyOnThisThread();

// One connection for a whole run on the thread that makes it (the batch mode: start-up, the mask
// and the log rows of every item): every open pays the key derivation, which costs more than the
// work of most operations. The connection is opened by the first openSettingsDatabase that
// succeeds and kept while this object lives; operations on other threads open their own. When
// the file is no longer the one the connection was made on (deleted, replaced), operations open
// it anew as without a run connection, so nothing is written into a file that is gone.
class RunConnection {
public:
    RunConnection();
    ~RunConnection();
    RunConnection(const RunConnection&) = delete;
    RunConnection& operator=(const RunConnection&) = delete;

    // How many times the run's connection was opened: 1 once it is in use.
    int opens() const { return m_opens; }

private:
    friend db::Connection openSettingsDatabase();

    db::Connection m_connection;
    QString m_file;
    QString m_key;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_opens = 0;
    RunConnection* m_outer = nullptr;
};

} // namespace settingsdb
