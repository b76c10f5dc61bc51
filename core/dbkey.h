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
// The key takeFromDescriptor() or takeFromEnvironment() took comes first; otherwise a key still in
// the environment is removed from it, so no process started later inherits it.
KeyResult databaseKey(bool mayCreate = true);

// Takes BRUNVELT_DB_KEY out of the environment for databaseKey(): its value is overwritten where
// the process was given it, then the variable is removed. For the start of a program's main(),
// before it starts a thread or another process. Nothing when the variable is not set. A key
// takeFromDescriptor() took before stays the one databaseKey() gives; the environment's is wiped
// all the same.
void takeFromEnvironment();

// The longest key file, and the longest key that handOverAtExec() hands on, in bytes.
inline constexpr qint64 kMaxHandedKeyBytes = 64 * 1024;

// For a program that is about to replace itself (execve) with another one of ours: the key
// takeFromEnvironment() took goes to that program on a descriptor, never in its environment. It
// is written whole into a socket pair whose writing end is closed at once, so the reader finds the
// key and then its end; the reading end stays open across the exec at a number of 3 or above
// (never a standard stream: the caller has put /dev/null in the place of those it was started
// without, core/standardstreams.h), and BRUNVELT_KEY_FD names it (no secret). Another process
// cannot open a socket through /proc/<pid>/fd. But from the exec until the new program makes itself
// not dumpable, a process of the same user that may trace it (where no Yama restriction stops that)
// can copy the socket with pidfd_getfd() and read the key in it without taking it, as any process
// of the user can read a key in the environment at the start of every program, tracing or not. Only
// the key file keeps the key from both. Every copy of the key in this process is wiped: it is no
// longer this process's own. Without a taken key nothing is handed on and BRUNVELT_KEY_FD is
// removed. "" when done; otherwise why not (a key longer than kMaxHandedKeyBytes, a socket that
// cannot be made), and nothing is handed on.
QString handOverAtExec();

// Takes the key a program handed on with handOverAtExec() for databaseKey(): BRUNVELT_KEY_FD is
// removed from the environment at once (and overwritten where the process was given it), the key
// is read from the descriptor it names, and the descriptor is closed. Only a socket this very
// process made before its exec is read, without waiting: anything else the variable names (no
// number, a standard stream, a descriptor not open, a file, a socket of someone else) is left as
// it is, and no key is taken; handOverFailure() then says why. For the start of main(), before
// takeFromEnvironment().
void takeFromDescriptor();

// Why takeFromDescriptor() took no key although BRUNVELT_KEY_FD announced one, in one line ("" when
// it took one or none was announced). The program must then neither make a key file nor a
// database: the user's key is somewhere, and one made now would lock the settings away from it.
QString handOverFailure();

// The key file's path: configFolder()/main.key.
QString keyFilePath();

} // namespace dbkey
