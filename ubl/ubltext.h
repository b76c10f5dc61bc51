#pragma once

// Text functions of the UBL writer: making an invoice value safe for the XML text, and splitting
// a street line into street and house number.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace ubltext {

// The one step every invoice value passes before it is written: lone surrogates (which would make
// invalid UTF-8) are dropped, as the interpreter's own repair drops them; so are the characters
// XML 1.0 forbids (form feed and the other C0 controls except TAB, CR and LF; U+FFFE, U+FFFF).
// The five special characters become entities ("&" first, so an entity already in the text is
// escaped once more).
// CR and LF become character references so a value never breaks the one-element-per-line layout
// and survives attribute-value normalisation. Clean text comes back unchanged but for the five
// entities.
QString escapeXMLdata(const QString& text);

// The same written straight as UTF-8 where a document is built: escapedUtf8Size bytes from out
// on (the bytes escapeXMLdata(text).toUtf8() holds); answers the end.
qint64 escapedUtf8Size(QStringView text);
char* putEscapedUtf8(char* out, QStringView text);

// text as UTF-8 as QString::toUtf8() makes it (a lone surrogate becomes "?"): utf8Size bytes
// from out on; answers the end.
qint64 utf8Size(QStringView text);
char* putUtf8(char* out, QStringView text);

// Splits at every blank; when the last word is a number (digits with an optional leading sign and
// at most one decimal point), answers the rest trimmed and that word, otherwise the line itself
// and "". Always two entries.
QStringList Splitadres(const QString& text);

// The house-number test of Splitadres.
bool isNumber(const QString& word);

} // namespace ubltext
