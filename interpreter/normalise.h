#pragma once

// The interpreter's rules for the forms in which invoices print dates and amounts, and for text
// that must become valid Unicode before it goes into the XML. Pure functions: they never fail,
// they return a best-effort text and leave it to the caller to decide what an odd result means.

#include <QByteArray>
#include <QString>

namespace normalise {

// A printed date as YYYY-MM-DD: day-first when the text begins with a digit, month-first
// otherwise; full Dutch month names; "/", "." or blank as separator; two-digit years in 2000-2099.
// A ten-character text with "-" as 5th and 8th character is returned as it stands. Gives "" when
// the text does not split into three parts, and leaves a place empty ("2021--05") when a part has
// a length that is not accepted. The result is not checked against the calendar: see
// isCalendarDate.
QString sDatum(const QString& text);

// A printed amount as a plain decimal text for numbers::readNumber: the rightmost "." or "," with
// a digit after it is the decimal point, other separators, blanks, currency signs and letters are
// dropped, a trailing minus moves to the front, and at least two decimals are written ("12,5"
// gives "12.50", "1.234,56" gives "1234.56", "12,50." gives "12.50", "12," gives "12.00",
// "12,50-" gives "-12.50", and so does "12,50-." at the end of a sentence). Gives "" for "".
QString sBedrag(const QString& text);

// Decodes bytes as UTF-8 (RFC 3629), dropping every byte that is not part of a well-formed
// character: stray continuation bytes, truncated sequences, overlong forms (C0 80 included),
// UTF-16 surrogates, code points above U+10FFFF and the old 5- and 6-byte forms.
QString MakeValidUTF8(const QByteArray& bytes);

// The same for a text that is already decoded: drops lone surrogates, which would make invalid
// UTF-8; any other text is returned unchanged.
QString MakeValidUTF8(const QString& text);

// Rounds to two decimals by magnitude, a negative value keeping its sign: the hundredths are
// raised when what lies beyond them exceeds four thousandths, the thousandths taken upward
// (1.004 gives 1.00, 1.0041 and 1.005 give 1.01, 2.675 gives 2.68, -0.125 gives -0.13).
// A value that is not a finite number gives 0.
double dAfrond(double value);

// The VAT class of a rate, by exact equality: "H" for 18, 19, 21 and 25, "L" for 6, 9 and 12,
// "N" for any other rate, 0 included.
QString vatClass(double rate);

// True when text is exactly YYYY-MM-DD and names a day of the calendar ("2021-02-29" is not one).
bool isCalendarDate(const QString& text);

} // namespace normalise
