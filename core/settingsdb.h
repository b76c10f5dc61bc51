#pragma once

// The settings database "main.sqlite": its connection recipe and its table and column names.
// SQL text names tables and columns only through these constants; values are bound parameters.

#include "database.h"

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

// A new connection to Declaraties::DBfolderALG with the key Declaraties::sALGkey, for one
// operation. Not open (the operation then does nothing and gives its empty answer) when the file
// is missing, the key does not fit, or there is no key: the file is never opened unencrypted.
db::Connection openSettingsDatabase();

} // namespace settingsdb
