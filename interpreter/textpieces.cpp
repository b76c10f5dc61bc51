#include "textpieces.h"

#include "core/textcase.h"

#include <algorithm>
#include <limits>

namespace textpieces {

namespace {

// A count as a QString size, never below 0 and never beyond what any text can hold.
qsizetype clampCount(qint64 n) {
    return qsizetype(std::clamp<qint64>(n, 0, std::numeric_limits<qsizetype>::max() / 2));
}

} // namespace

QString leftChars(const QString& text, qint64 count) {
    if (count <= 0)
        return QString();
    return text.left(clampCount(count));
}

QString rightChars(const QString& text, qint64 count) {
    if (count <= 0)
        return QString();
    return text.right(clampCount(count));
}

QString midChars(const QString& text, qint64 start, qint64 length) {
    if (length <= 0)
        return QString();
    const qint64 from = std::max<qint64>(start, 1) - 1;
    if (from >= text.size())
        return QString();
    return text.mid(qsizetype(from), clampCount(length));
}

QString fromColumn(const QString& text, qint64 start) {
    const qint64 from = std::max<qint64>(start, 1) - 1;
    if (from >= text.size())
        return QString();
    return text.mid(qsizetype(from));
}

QStringList splitColumns(const QString& text, qint64 width) {
    QStringList columns;
    QString current;
    qint64 blanks = 0;
    for (const QChar ch : text) {
        if (ch != u' ') {
            current += ch;
            blanks = 0;
            continue;
        }
        if (current.isEmpty())
            continue;
        ++blanks;
        if (blanks == width) {
            columns << current.trimmed();
            current.clear();
            blanks = 0;
        }
        if (blanks == 1)
            current += u' ';
    }
    columns << current.trimmed();
    return columns;
}

QString convertDate(const QString& upperValue, const QString& format) {
    static const char* const months[12][2] = {
        {"JANUARI", "01"},   {"FEBRUARI", "02"}, {"MAART", "03"},    {"APRIL", "04"},
        {"MEI", "05"},       {"JUNI", "06"},     {"JULI", "07"},     {"AUGUSTUS", "08"},
        {"SEPTEMBER", "09"}, {"OKTOBER", "10"},  {"NOVEMBER", "11"}, {"DECEMBER", "12"}};
    QString v = upperValue;
    if (textcase::contains(format, QStringLiteral("MAAND"))) {
        for (const auto& month : months) {
            const QString name = QString::fromLatin1(month[0]);
            const qsizetype at = v.indexOf(name);
            if (at >= 0)
                v.replace(at, name.size(), QString::fromLatin1(month[1]));
        }
    }
    if (textcase::equals(format, QStringLiteral("DD-MM-YY")))
        v = v.left(6) + QStringLiteral("20") + v.right(2);
    v.remove(u' ');
    v.remove(u'-');
    if (v.size() == 7)
        v.prepend(u'0');
    return midChars(v, 5, 4) + u'-' + midChars(v, 3, 2) + u'-' + midChars(v, 1, 2);
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatingSub(qint64 a, qint64 b) {
    qint64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

} // namespace textpieces
