#include "normalise.h"

#include "textpieces.h"

#include <QDate>
#include <QStringList>
#include <cmath>

namespace normalise {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Day and month: one digit gets a leading zero, two stay, anything else leaves the place empty.
QString dayOrMonth(const QString& part) {
    const qint64 length = textpieces::charCount(part);
    if (length == 1)
        return QStringLiteral("0") + part;
    if (length == 2)
        return part;
    return QString();
}

// Two-digit years are taken to lie in this century.
QString year(const QString& part) {
    const qint64 length = textpieces::charCount(part);
    if (length == 2)
        return QStringLiteral("20") + part;
    if (length == 4)
        return part;
    return QString();
}

// Index of the separator that stands as decimal point in an amount text, -1 when there is none.
qsizetype decimalPointAt(const QString& text) {
    qsizetype rightmost = -1;
    bool digitAfter = false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c)) {
            digitAfter = true;
        } else if (c == u'.' || c == u',') {
            if (digitAfter)
                return i;
            if (rightmost < 0)
                rightmost = i;
        }
    }
    return rightmost;
}

// Already ISO-shaped: ten characters with "-" as the 5th and the 8th.
bool isoShaped(const QString& text) {
    const QList<uint> chars = text.toUcs4();
    return chars.size() == 10 && chars.at(4) == u'-' && chars.at(7) == u'-';
}

} // namespace

QString sDatum(const QString& input) {
    // Already ISO-shaped: taken as it stands, so a mask that builds the date itself is not undone.
    if (isoShaped(input))
        return input;

    QString text = input;
    text.replace(u'/', u'-');
    text = text.trimmed();
    // Only blanks collapse: pdftotext pads columns with them, other white space is left alone.
    QString collapsed;
    collapsed.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u' ' && !collapsed.isEmpty() && collapsed.back() == u' ')
            continue;
        collapsed += text.at(i);
    }
    text = collapsed;
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text.remove(comma, 1);

    // Decided before month names become digits: "maart 5 2021" is month-first.
    const bool dayFirst = !text.isEmpty() && isAsciiDigit(text.at(0));
    if (text.isEmpty())
        return QString();

    text = text.toUpper();
    static const char* const monthNames[] = {"JANUARI",   "FEBRUARI", "MAART",    "APRIL",
                                             "MEI",       "JUNI",     "JULI",     "AUGUSTUS",
                                             "SEPTEMBER", "OKTOBER",  "NOVEMBER", "DECEMBER"};
    for (int m = 0; m < 12; ++m) {
        const QString name = QString::fromLatin1(monthNames[m]);
        const qsizetype at = text.indexOf(name);
        if (at >= 0)
            text.replace(at, name.size(), QStringLiteral("%1").arg(m + 1, 2, 10, QChar(u'0')));
    }

    QChar separator;
    if (text.contains(u'.'))
        separator = u'.';
    else if (text.contains(u' '))
        separator = u' ';
    else if (text.contains(u'-'))
        separator = u'-';
    else
        return QString(); // one unbroken word is no date

    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return QString();
    const QString first = dayOrMonth(parts.at(0));
    const QString second = dayOrMonth(parts.at(1));
    const QString yearPart = year(parts.at(2));
    if (dayFirst)
        return yearPart + u'-' + second + u'-' + first;
    return yearPart + u'-' + first + u'-' + second;
}

QString sBedrag(const QString& input) {
    if (input.isEmpty())
        return QString();

    QString text = input;
    text.remove(u'%');
    // The amount ends before the punctuation of the sentence it ends ("12,50-.", "12,--.").
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == u'.' || text.at(end - 1) == u','))
        --end;
    if (end > 0 && text.at(end - 1) == u'-') {
        if (text.contains(QStringLiteral(",--"))) {
            // "12,--": whole euros, written the Dutch way.
            const qsizetype at = text.indexOf(QStringLiteral("--"));
            text.replace(at, 2, QStringLiteral("00"));
        } else {
            // Accounting programs print a credit as "12,50-".
            text = u'-' + text.left(end - 1) + text.mid(end);
        }
    }

    // The decimal point is the rightmost separator, whichever of the two it is, that has a digit
    // after it: an amount that ends a sentence ("12,50.") must not lose its cents to the full
    // stop. Only when no separator has a digit after it ("12,") does the rightmost one stand as
    // the point; nothing follows it, so the amount stays whole.
    const qsizetype point = decimalPointAt(text);
    QString result;
    result.reserve(text.size() + 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c) || c == u'-')
            result += c;
        else if (i == point)
            result += u'.';
    }
    const bool pointSeen = point >= 0;
    const qsizetype decimals =
        pointSeen ? qsizetype(textpieces::charCount(text.mid(point + 1))) : 0;

    if (!pointSeen)
        result += QStringLiteral(".00");
    else if (decimals == 0)
        result += QStringLiteral("00"); // "12," is twelve, written with its cents
    else if (decimals == 1)
        result += u'0';
    return result;
}

namespace {

// Length of the well-formed UTF-8 character at bytes[i], or 0 when none starts there
// (RFC 3629, table 3-7 of the Unicode standard).
qsizetype wellFormedLength(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes.at(k)); };
    const qsizetype left = bytes.size() - i;
    const unsigned char lead = at(i);
    const auto cont = [&](qsizetype k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        const unsigned char b = at(i + k);
        return b >= low && b <= high;
    };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3)
            return 0;
        const bool second = lead == 0xE0   ? cont(1, 0xA0, 0xBF) // no overlong forms
                            : lead == 0xED ? cont(1, 0x80, 0x9F) // no surrogates
                                           : cont(1);
        return second && cont(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4)
            return 0;
        const bool second = lead == 0xF0   ? cont(1, 0x90, 0xBF) // no overlong forms
                            : lead == 0xF4 ? cont(1, 0x80, 0x8F) // nothing above U+10FFFF
                                           : cont(1);
        return second && cont(2) && cont(3) ? 4 : 0;
    }
    return 0; // continuation bytes, C0, C1, F5 to FF
}

} // namespace

QString MakeValidUTF8(const QByteArray& bytes) {
    // Fast path: pdftotext nearly always writes clean UTF-8, which needs no copy.
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = wellFormedLength(bytes, i);
        if (length == 0)
            break;
        i += length;
    }
    if (i == bytes.size())
        return QString::fromUtf8(bytes);

    QByteArray kept(bytes.constData(), i);
    kept.reserve(bytes.size());
    while (i < bytes.size()) {
        const qsizetype length = wellFormedLength(bytes, i);
        if (length == 0) {
            // Only the byte that cannot start a character goes; the bytes after it are looked
            // at afresh, so a good character right behind a broken one survives.
            ++i;
            continue;
        }
        kept.append(bytes.constData() + i, length);
        i += length;
    }
    return QString::fromUtf8(kept);
}

QString MakeValidUTF8(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Fast path: most texts hold no surrogate at all.
    while (i < n && !text.at(i).isSurrogate())
        ++i;
    if (i == n)
        return text;

    QString result = text.left(i);
    result.reserve(n);
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(i + 1);
            i += 2;
        } else {
            if (!c.isSurrogate())
                result += c;
            ++i;
        }
    }
    return result;
}

double dAfrond(double x) {
    if (!std::isfinite(x))
        return 0;
    const double s = x < 0 ? -1.0 : 1.0;
    const double m = s * x;
    double f = std::floor(100 * m);
    const double c = std::ceil(1000 * m);
    if (c - 10 * f > 4)
        f = f + 1;
    const double result = f / 100 * s;
    // Only magnitudes near the largest double overflow here; they are no amount.
    return std::isfinite(result) ? result : 0;
}

QString vatClass(double rate) {
    if (rate == 18 || rate == 19 || rate == 21 || rate == 25)
        return QStringLiteral("H");
    if (rate == 6 || rate == 9 || rate == 12)
        return QStringLiteral("L");
    return QStringLiteral("N");
}

bool isCalendarDate(const QString& text) {
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return false;
    for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isAsciiDigit(text.at(i)))
            return false;
    }
    const int y = text.left(4).toInt();
    const int m = text.mid(5, 2).toInt();
    const int d = text.mid(8, 2).toInt();
    return QDate::isValid(y, m, d);
}

} // namespace normalise
