#include "ubltext.h"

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

} // namespace

QString escapeXMLdata(const QString& text) {
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !needsChange(text, first))
        ++first;
    if (first == n)
        return text; // shared, not copied

    QString out;
    out.reserve(n + 16);
    out.append(QStringView(text).left(first));
    for (qsizetype i = first; i < n; ++i) {
        if (!needsChange(text, i)) {
            out += text.at(i);
            continue;
        }
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        case u'\n':
            out += u"&#10;";
            break;
        case u'\r':
            out += u"&#13;";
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
