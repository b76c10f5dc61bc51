#pragma once

// Reasons in the interface language. The program's parts tell why something failed in English,
// for the log and the command line; a window that adds such a reason to its message gives it in
// the window's language. This is the table of those reasons (with their arguments, %1, %2, which
// may be reasons themselves: "the PDF cannot be read: a FIFO"), in Dutch, English and Danish.

#include <QString>

namespace reasontexts {

// reason in the interface language (Declaraties::sTaal): a reason the table knows, in any of its
// three languages, in the language of the interface. One it does not know: as it is in English,
// else unknown (a general reason in the interface language) when that is given, else as it is.
QString inLanguage(const QString& reason, const QString& unknown = QString());

// Whether the table knows reason, in any of its languages.
bool known(const QString& reason);

} // namespace reasontexts
