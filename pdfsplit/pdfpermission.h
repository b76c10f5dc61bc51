#pragma once

// Whether a PDF's author allows its text to be copied, read from the file itself: the copy bit
// of /P in the trailer's /Encrypt dictionary, for a document that opens without a password.

#include <QByteArrayView>

namespace pdf {

enum class CopyPermission {
    Allowed,   // not encrypted, or encrypted with the copy bit set
    Forbidden, // opens without a password, but the copy bit is clear
    Unknown    // not read here (damaged, another security handler, needs a password): ask a
               // full PDF library
};

CopyPermission copyPermission(QByteArrayView pdf);

} // namespace pdf
