#pragma once

// Character pieces of a text with 1-based columns, as the mask commands take them. Out-of-range
// requests never fail: a count or length below 0 gives "", a start column below 1 counts as 1,
// and a request for more characters than there are gives what there is.
//
// Columns and counts are characters (Unicode code points), not UTF-16 units: a character outside
// the Basic Multilingual Plane (an emoji, a rare CJK character) is one column and is never cut
// in half.

#include <QString>
#include <utility>
#include <vector>

namespace textpieces {

// The number of characters of text.
qint64 charCount(const QString& text);
// The UTF-16 index at which character number chars (0-based) of text begins; text.size() when
// text has no more characters.
qsizetype unitIndex(const QString& text, qint64 chars);
// The 1-based column of the character that begins at UTF-16 index unit (text.size() gives the
// column after the last character).
qint64 columnOf(const QString& text, qsizetype unit);

QString leftChars(const QString& text, qint64 count);
QString rightChars(const QString& text, qint64 count);
// length characters from column start.
QString midChars(const QString& text, qint64 start, qint64 length);
// From column start to the end.
QString fromColumn(const QString& text, qint64 start);

// The columns of text cut at runs of at least `width` blanks; shorter runs inside a column become
// one blank, white space around a column is dropped. Always at least one (possibly empty) column
// once cut; none before. The columns are kept as places in the text and made when asked for, so
// a text of a million narrow columns holds no million texts.
class Columns {
public:
    Columns() = default;
    // Cuts text anew, keeping the room of the places: a loop that cuts a long value over and over
    // takes its memory once.
    void cut(const QString& text, qint64 width);
    qsizetype size() const { return qsizetype(m_spans.size()); }
    // Column i (0-based) of size().
    QString at(qsizetype i) const;
    // The characters column i spans in the text, for the work of making it.
    qsizetype span(qsizetype i) const;

private:
    QString m_text;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans; // from, to: blanks of a cut left out
};

// Turns an upper-cased written date into YYYY-MM-DD by the mask's date format: month names when
// the format mentions "MAAND", a two-digit year for "DD-MM-YY", else day, month, year in order.
QString convertDate(const QString& upperValue, const QString& format);

// a + b, held at the ends of the 64-bit range instead of overflowing (mask numbers are unbounded).
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingSub(qint64 a, qint64 b);

} // namespace textpieces
