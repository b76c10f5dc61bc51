#include "ubltext.h"

#include <algorithm>
#include <string_view>

namespace ubltext {

namespace {

// What one UTF-16 unit at i becomes; "needs" is false when it is written as it stands.
bool needsChange(const QString& text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x20)
        return c != u'\t';
    switch (c) {
    case u'&':
    case u'"':
    case u'<':
    case u'>':
    case u'\'':
    case 0xFFFE:
    case 0xFFFF:
        return true;
    default:
        break;
    }
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode());
    if (QChar::isLowSurrogate(c))
        return i == 0 || !QChar::isHighSurrogate(text.at(i - 1).unicode());
    return false;
}

// The UTF-16 units and the UTF-8 bytes that the unit at i becomes.
struct Escaped {
    qsizetype units;
    qsizetype bytes;
};

Escaped escapedLength(const QString& text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    if (!needsChange(text, i)) {
        // A surrogate pair is four bytes, two for each of its units.
        const qsizetype bytes = c < 0x80 ? 1 : c < 0x800 || QChar::isSurrogate(c) ? 2 : 3;
        return {1, bytes};
    }
    switch (c) {
    case u'&':
        return {5, 5};
    case u'"':
    case u'\'':
        return {6, 6};
    case u'<':
    case u'>':
        return {4, 4};
    case u'\n':
    case u'\r':
        return {5, 5};
    default:
        return {0, 0};
    }
}

} // namespace

qint64 escapedUtf8Size(const QString& text) {
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes += escapedLength(text, i).bytes;
    return bytes;
}

QString escapeXMLdata(const QString& text) {
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !needsChange(text, first))
        ++first;
    if (first == n)
        return text; // shared, not copied

    // Made at its full length at once and written in place: a long value of characters to escape
    // would otherwise grow several times.
    qsizetype length = first;
    for (qsizetype i = first; i < n; ++i)
        length += escapedLength(text, i).units;
    QString out(length, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    std::copy(from, from + first, to);
    to += first;
    const auto put = [&to](std::u16string_view entity) {
        to = std::copy(entity.begin(), entity.end(), to);
    };
    for (qsizetype i = first; i < n; ++i) {
        if (!needsChange(text, i)) {
            *to++ = from[i];
            continue;
        }
        switch (from[i]) {
        case u'&':
            put(u"&amp;");
            break;
        case u'"':
            put(u"&quot;");
            break;
        case u'<':
            put(u"&lt;");
            break;
        case u'>':
            put(u"&gt;");
            break;
        case u'\'':
            put(u"&apos;");
            break;
        case u'\n':
            put(u"&#10;");
            break;
        case u'\r':
            put(u"&#13;");
            break;
        default:
            // lone surrogates, the other controls, U+FFFE and U+FFFF are dropped
            break;
        }
    }
    return out;
}

bool isNumber(const QString& word) {
    qsizetype i = 0;
    const qsizetype n = word.size();
    if (i < n && (word[i] == u'-' || word[i] == u'+'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = word[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

QStringList Splitadres(const QString& text) {
    const qsizetype lastBlank = text.lastIndexOf(u' ');
    if (lastBlank < 0)
        return {text, QString()};
    const QString last = text.mid(lastBlank + 1);
    if (!isNumber(last))
        return {text, QString()};
    return {text.left(lastBlank).trimmed(), last};
}

} // namespace ubltext
