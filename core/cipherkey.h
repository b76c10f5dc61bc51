#pragma once

// The encryption key the database engine derives from a passphrase, worked out here once and
// handed to the engine as a raw key. The engine's own derivation (64,000 rounds of
// PBKDF2-HMAC-SHA1 through OpenSSL) costs about as much as a whole conversion's text extraction,
// and it is paid at every open; the same derivation in nettle takes half the time and is kept
// for the life of the process, so only the first open of a database file pays it.
//
// The raw key opens exactly the files the passphrase opens: the engine uses the derived key
// itself and takes everything else (the salt, the page check key) from the file, as it does with
// the passphrase.

#include <QByteArray>
#include <QString>

namespace cipherkey {

// The engine's raw-key form ("x'" + 64 hex digits + "'") of what the passphrase gives with this
// salt (the first 16 bytes of an encrypted database file).
QByteArray rawKey(const QString& passphrase, const QByteArray& salt);

// The salt at the start of a database file; empty when the file is not a regular file of at
// least 16 bytes that can be read without waiting.
QByteArray readSalt(const QString& file);

} // namespace cipherkey
