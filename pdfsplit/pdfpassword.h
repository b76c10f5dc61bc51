#pragma once

// The standard security handler of an encrypted PDF, as far as needed to know whether a reader
// that is given no password can open the document: the values of the /Encrypt dictionary and the
// test of the empty user password against them.

#include <QByteArray>
#include <QtGlobal>

namespace pdf {

struct StandardSecurity {
    int revision = 0;      // /R: 2 to 6 are known
    int keyBytes = 5;      // revisions 2 to 4: the file key's length in bytes
    QByteArray owner;      // /O, decoded
    QByteArray user;       // /U, decoded
    quint32 permissions{}; // /P as its 32 bits
    QByteArray firstId;    // the first string of the trailer's /ID; empty when there is none
    bool encryptMetadata = true;
};

// True when the empty user password opens the document. False for a document that needs a
// password, and for values this check does not know: the caller must then ask someone else.
bool emptyUserPasswordOpens(const StandardSecurity& security);

} // namespace pdf
