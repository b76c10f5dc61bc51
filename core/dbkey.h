#pragma once

// The key of the settings database is a setting of this machine, never part of the program:
// the environment variable BRUNVELT_DB_KEY when it is set, otherwise the key file "main.key" in
// the config folder, which the first start creates with a fresh random key.

#include <QString>

namespace dbkey {

struct KeyResult {
    QString key;   // "" when no key could be had
    QString error; // why, when key is ""
};

// Reads (or on first use creates) the database key. A new key file holds 18 random letters and
// digits, mode 0600, in a folder of mode 0700. An empty or unreadable key file is an error, never
// replaced: the database made with its key would be lost. With mayCreate false a missing key file
// is an error as well: a database already made with a lost key cannot be opened by a new one.
// The key takeFromEnvironment() took comes first; otherwise a key still in the environment is
// removed from it, so no process started later inherits it.
KeyResult databaseKey(bool mayCreate = true);

// Takes BRUNVELT_DB_KEY out of the environment for databaseKey(): its value is overwritten where
// the process was given it, then the variable is removed. For the start of a program's main(),
// before it starts a thread or another process. Nothing when the variable is not set.
void takeFromEnvironment();

// The key file's path: configFolder()/main.key.
QString keyFilePath();

} // namespace dbkey
