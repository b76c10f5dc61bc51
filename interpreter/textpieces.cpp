/*
 * Measures and cuts texts by characters rather than UTF-16 units: a surrogate pair counts as one
 * character and columns count from 1. charCount and unitIndex convert between the two, and the
 * piece functions build on them. Columns::cut splits a line into spans at runs of blanks and keeps
 * the line so that at() can read them back. convertDate writes a date as YYYY-MM-DD, and the
 * saturating helpers clamp at qint64's ends.
 */
#include "textpieces.h"

#include "core/textcase.h"

#include <algorithm>
#include <limits>

namespace textpieces {

namespace {

// A count as a QString size, never below 0 and never beyond what any text can hold.
qsizetype clampCount(qint64 n) {
    // advance stops at the text's end, so any count beyond the text gives the whole rest.
    return qsizetype(std::clamp<qint64>(n, 0, std::numeric_limits<qsizetype>::max() / 2));
}

} // namespace

qint64 charCount(const QString& text) {
    qint64 n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate right after a high one completes a pair that was already counted, so "a"
        // plus one pair gives 2 from 3 units; a lone surrogate counts as one character.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

namespace {

// The UTF-16 index chars characters on from index from.
qsizetype advance(const QString& text, qsizetype from, qint64 chars) {
    qsizetype i = from;
    for (qint64 n = 0; n < chars && i < text.size(); ++n) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return i;
}

} // namespace

qsizetype unitIndex(const QString& text, qint64 chars) {
    return advance(text, 0, chars);
}

qint64 columnOf(const QString& text, qsizetype unit) {
    // The characters before unit, plus one: unit 0 is column 1.
    return charCount(text.left(std::clamp<qsizetype>(unit, 0, text.size()))) + 1;
}

QString leftChars(const QString& text, qint64 count) {
    if (count <= 0)
        return QString();
    return text.left(unitIndex(text, clampCount(count)));
}

QString rightChars(const QString& text, qint64 count) {
    if (count <= 0)
        return QString();
    // Walks back from the end, a surrogate pair at a time.
    qsizetype i = text.size();
    for (qint64 n = 0; n < count && i > 0; ++n) {
        const bool pair =
            i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate();
        i -= pair ? 2 : 1;
    }
    return text.mid(i);
}

QString midChars(const QString& text, qint64 start, qint64 length) {
    if (length <= 0)
        return QString();
    // start counts from 1 and anything below 1 reads as 1: midChars("abcdef", 0, 2) gives "ab",
    // and midChars("abcdef", 5, 9) gives "ef".
    const qsizetype from = unitIndex(text, std::max<qint64>(start, 1) - 1);
    if (from >= text.size())
        return QString();
    // Only the piece is copied, not the rest of a long text.
    return text.mid(from, advance(text, from, clampCount(length)) - from);
}

QString fromColumn(const QString& text, qint64 start) {
    const qsizetype from = unitIndex(text, std::max<qint64>(start, 1) - 1);
    if (from >= text.size())
        return QString();
    return text.mid(from);
}

void Columns::cut(const QString& text, qint64 width) {
    m_text = text;
    m_spans.clear();
    const qsizetype n = text.size();
    qsizetype start = -1; // the column being gone through begins here; -1 between columns
    qint64 blanks = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) != u' ') {
            if (start < 0)
                start = i;
            blanks = 0;
            continue;
        }
        if (start < 0)
            continue;
        // width blanks in a row end the column before them. With width 3, "ab   cd" gives spans
        // 0-2 and 5-7; fewer blanks stay inside the column, and a width below 1 is never reached,
        // which leaves one column.
        if (++blanks == width) {
            m_spans.emplace_back(start, i + 1 - blanks);
            start = -1;
            blanks = 0;
        }
    }
    // Always added: the open column, or an empty span at the end, so there is at least one span.
    m_spans.emplace_back(start < 0 ? n : start, n);
}

QString Columns::at(qsizetype i) const {
    const auto [from, to] = m_spans[size_t(i)];
    QString column;
    column.reserve(to - from);
    for (qsizetype k = from; k < to; ++k) {
        const QChar ch = m_text.at(k);
        // Shrinks inner runs of blanks to one. A span starts on a non-blank, so k - 1 is never
        // read before it.
        if (ch != u' ' || m_text.at(k - 1) != u' ')
            column += ch;
    }
    return column.trimmed();
}

qsizetype Columns::span(qsizetype i) const {
    return m_spans[size_t(i)].second - m_spans[size_t(i)].first;
}

QString convertDate(const QString& upperValue, const QString& format) {
    static const char* const months[12][2] = {
        {"JANUARI", "01"},   {"FEBRUARI", "02"}, {"MAART", "03"},    {"APRIL", "04"},
        {"MEI", "05"},       {"JUNI", "06"},     {"JULI", "07"},     {"AUGUSTUS", "08"},
        {"SEPTEMBER", "09"}, {"OKTOBER", "10"},  {"NOVEMBER", "11"}, {"DECEMBER", "12"}};
    QString v = upperValue;
    // Only the first occurrence of each month name becomes its number.
    if (textcase::contains(format, QStringLiteral("MAAND"))) {
        for (const auto& month : months) {
            const QString name = QString::fromLatin1(month[0]);
            const qsizetype at = v.indexOf(name);
            if (at >= 0)
                v.replace(at, name.size(), QString::fromLatin1(month[1]));
        }
    }
    if (textcase::equals(format, QStringLiteral("DD-MM-YY")))
        v = leftChars(v, 6) + QStringLiteral("20") + rightChars(v, 2);
    v.remove(u' ');
    v.remove(u'-');
    // A one-digit day leaves seven characters; the zero restores DDMMYYYY.
    if (charCount(v) == 7)
        v.prepend(u'0');
    return midChars(v, 5, 4) + u'-' + midChars(v, 3, 2) + u'-' + midChars(v, 1, 2);
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    // Only a positive b can overflow upward.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatingSub(qint64 a, qint64 b) {
    qint64 difference = 0;
    // Only a negative b can overflow upward.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

} // namespace textpieces
