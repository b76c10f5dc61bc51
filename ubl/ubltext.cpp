/*
 * Turns invoice text into XML character data and into UTF-8, one UTF-16 unit at a time.
 * needsChange decides whether a unit stays; entity gives its replacement, where empty means the
 * unit is dropped; putUnit encodes the units that stay. Each Size function counts exactly the
 * bytes its put partner writes, so a caller sizes a buffer first, then fills it and takes the
 * returned pointer as the end. A surrogate pair counts two bytes per unit but is written whole,
 * all four bytes, at its high unit.
 */
#include "ubltext.h"

#include <algorithm>
#include <string_view>

namespace ubltext {

namespace {

// Whether the UTF-16 unit at i is not written as it stands.
bool needsChange(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    // Below 0x20 only TAB passes; CR and LF become references, and the other controls are dropped.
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
    // A surrogate stays only as half of a pair: a high unit needs a low one right after it, and a
    // low unit needs a high one right before it.
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(c))
        return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
    return false;
}

// What a unit that needs a change becomes; empty when it is dropped (lone surrogates, the other
// controls, U+FFFE and U+FFFF).
std::string_view entity(char16_t c) {
    switch (c) {
    case u'&':
        return "&amp;";
    case u'"':
        return "&quot;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'\'':
        return "&apos;";
    case u'\n':
        return "&#10;";
    case u'\r':
        return "&#13;";
    default:
        return {};
    }
}

// True for either unit of a well-formed pair, the same pairing test needsChange makes.
bool inPair(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate();
}

// The UTF-8 bytes of the unit at i as QString::toUtf8() writes it: a surrogate pair is four
// bytes, two for each of its units; a lone surrogate becomes "?".
qsizetype utf8Length(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isSurrogate(c))
        return inPair(text, i) ? 2 : 1;
    return 3;
}

// Writes the unit at i (and its partner, for the high unit of a pair) as UTF-8.
char* putUnit(char* out, QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    char32_t code = c;
    if (c < 0x80) {
        *out++ = char(c);
        return out;
    }
    // A lone surrogate reaches here only through putUtf8, since the escaping path drops it; it
    // becomes one "?" byte, as utf8Length counts.
    if (QChar::isSurrogate(c) && !inPair(text, i)) {
        *out++ = '?';
        return out;
    }
    if (QChar::isHighSurrogate(c)) {
        // The pair's code point is at least 0x10000, hence the four-byte form.
        code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
        return out;
    }
    if (QChar::isLowSurrogate(c))
        return out; // written with its high unit
    // Units from 0x80 to 0x7FF take two bytes; the rest of the BMP takes three.
    if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
    } else {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
    }
    *out++ = char(0x80 | (code & 0x3F));
    return out;
}

} // namespace

qint64 utf8Size(QStringView text) {
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes += utf8Length(text, i);
    return bytes;
}

char* putUtf8(char* out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        out = putUnit(out, text, i);
    return out;
}

qint64 escapedUtf8Size(QStringView text) {
    qint64 bytes = 0;
    // "a&b" counts 1 + 5 + 1 = 7 bytes; a dropped unit adds the zero length of its empty entity.
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes +=
            needsChange(text, i) ? qint64(entity(text[i].unicode()).size()) : utf8Length(text, i);
    return bytes;
}

char* putEscapedUtf8(char* out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!needsChange(text, i)) {
            out = putUnit(out, text, i);
            continue;
        }
        const std::string_view replacement = entity(text[i].unicode());
        // For a dropped unit the replacement is empty, so nothing is written.
        out = std::copy(replacement.begin(), replacement.end(), out);
    }
    return out;
}

QString escapeXMLdata(const QString& text) {
    const qsizetype n = text.size();
    qsizetype first = 0;
    // Text with no unit to change comes back as the same string; otherwise everything before the
    // first such unit is appended in one step.
    while (first < n && !needsChange(text, first))
        ++first;
    if (first == n)
        return text; // shared, not copied

    QString out;
    // The extra 16 is only a capacity hint; the appends grow the string past it as needed.
    out.reserve(n + 16);
    out.append(QStringView(text).left(first));
    for (qsizetype i = first; i < n; ++i) {
        if (needsChange(text, i)) {
            const std::string_view replacement = entity(text.at(i).unicode());
            out += QLatin1StringView(replacement.data(), qsizetype(replacement.size()));
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// "+7", "12." and ".5" pass; "", "-", "." and "1.2.3" fail, since a digit must occur and a second
// point ends the test.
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
    // Only the last blank counts: "A B 12" gives "A B" and "12", and "A 12b" gives itself and "".
    // A trailing blank leaves an empty last word, so the whole line comes back.
    const qsizetype lastBlank = text.lastIndexOf(u' ');
    if (lastBlank < 0)
        return {text, QString()};
    const QString last = text.mid(lastBlank + 1);
    if (!isNumber(last))
        return {text, QString()};
    return {text.left(lastBlank).trimmed(), last};
}

} // namespace ubltext
