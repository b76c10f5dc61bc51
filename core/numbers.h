#pragma once

// Reading and writing numbers without the C locale: a Qt application switches the C locale to the
// user's, so strtod, printf and iostreams would read and write a comma on Dutch systems.

#include <QChar>
#include <QString>

namespace numbers {

// The leading decimal number of text: optional blanks, an optional sign, digits with "." as the
// decimal point (".50" and "12." count). No exponent, no thousands marks. A text that does not
// begin with a number, the empty text included, reads as 0; so does a number too large for a
// double.
double readNumber(const QString& text);

// readNumber with the fraction dropped toward zero, clamped to the 64-bit range.
qint64 readWhole(const QString& text);

// Writes value by a pattern such as "0.00", "-0.00", "-#.00", "00" or "#": "0" is a digit that
// is always written, "#" a digit written only when significant, a leading "-" writes a minus sign
// for negative values only (a pattern without it writes no sign), "." stands for decimalSeparator.
// A value that rounds to zero never gets a minus sign; a value that is not finite is written as 0.
QString format(double value, const QString& pattern, QChar decimalSeparator);

// The decimal separator of the user's number format (the system locale).
QChar systemDecimalSeparator();

} // namespace numbers
