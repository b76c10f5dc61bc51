#include "textsearch.h"

namespace textsearch {

namespace {

// Longest search text left to Qt: its own search then compares at most this many characters
// per character of the text.
constexpr qsizetype kShortNeedle = 5;

// The UTF-16 unit at i of text case-folded as Qt folds it when it ignores case: a surrogate is
// folded with its partner.
char16_t foldedUnit(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    // An ASCII unit folds to its small letter or to itself.
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::highSurrogate(
            QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1].unicode())));
    if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
        return QChar::lowSurrogate(
            QChar::toCaseFolded(QChar::surrogateToUcs4(text[i - 1].unicode(), c)));
    if (QChar::isSurrogate(c))
        return c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

} // namespace

QString folded(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        to[i] = foldedUnit(text, i);
    return out;
}

namespace {

// The border table of needle: entry i + 1 is the length of the longest proper prefix of the
// first i + 1 units that is also their suffix; entry 0 is -1.
std::vector<qsizetype> borders(QStringView needle) {
    std::vector<qsizetype> border(size_t(needle.size()) + 1, 0);
    border[0] = -1;
    qsizetype k = -1;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        while (k >= 0 && needle[k] != needle[i])
            k = border[size_t(k)];
        border[size_t(i) + 1] = ++k;
    }
    return border;
}

// Knuth, Morris and Pratt: a failed comparison never goes back in the text, so a search looks
// at each character of the text at most twice.
class Matcher {
public:
    explicit Matcher(QStringView needle) : m_needle(needle), m_border(borders(needle)) {}

    enum class Then { Stop, GoOnOverlapping, GoOnAfter };

    // Calls found(index) for every occurrence at or after from, in order; found says whether to
    // stop, to go on with occurrences that overlap the one found, or to go on after it.
    template <typename Found> void scan(QStringView text, qsizetype from, Found found) const {
        const qsizetype m = m_needle.size();
        qsizetype k = 0;
        for (qsizetype i = from; i < text.size(); ++i) {
            while (k >= 0 && m_needle[k] != text[i])
                k = m_border[k];
            if (++k < m)
                continue;
            const Then then = found(i + 1 - m);
            if (then == Then::Stop)
                return;
            k = then == Then::GoOnOverlapping ? m_border[m] : 0;
        }
    }

private:
    QStringView m_needle;
    std::vector<qsizetype> m_border;
};

// Scans text for needle, both case-folded first when case is ignored; folding keeps every unit
// in its place, so the indices found are the text's own.
template <typename Found>
void scanFor(QStringView text, QStringView needle, qsizetype from, Qt::CaseSensitivity cs,
             Found found) {
    if (cs == Qt::CaseSensitive) {
        Matcher(needle).scan(text, from, found);
        return;
    }
    const QString foldedNeedle = folded(needle);
    Matcher(foldedNeedle).scan(folded(text), from, found);
}

} // namespace

qsizetype indexOf(QStringView text, QStringView needle, qsizetype from, Qt::CaseSensitivity cs) {
    // Folding keeps every unit in its place, so a needle longer than the rest of the text is
    // found there in no letter case.
    if (needle.isEmpty() || from < 0 || from >= text.size() || needle.size() > text.size() - from)
        return -1;
    if (needle.size() <= kShortNeedle)
        return text.indexOf(needle, from, cs);
    qsizetype at = -1;
    scanFor(text, needle, from, cs, [&](qsizetype found) {
        at = found;
        return Matcher::Then::Stop;
    });
    return at;
}

qsizetype count(QStringView text, QStringView needle, Qt::CaseSensitivity cs) {
    if (needle.isEmpty() || needle.size() > text.size())
        return 0;
    if (needle.size() <= kShortNeedle)
        return text.count(needle, cs);
    qsizetype found = 0;
    scanFor(text, needle, 0, cs, [&](qsizetype) {
        ++found;
        return Matcher::Then::GoOnOverlapping;
    });
    return found;
}

QString replaceAll(const QString& text, const QString& what, const QString& with,
                   Qt::CaseSensitivity cs) {
    if (what.isEmpty() || what.size() > text.size())
        return text;
    if (what.size() <= kShortNeedle) {
        QString result = text;
        result.replace(what, with, cs);
        return result;
    }
    QString result;
    qsizetype copied = 0;
    scanFor(text, what, 0, cs, [&](qsizetype at) {
        result += QStringView(text).mid(copied, at - copied);
        result += with;
        copied = at + what.size();
        return Matcher::Then::GoOnAfter; // occurrences replaced do not overlap
    });
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

qsizetype CaseBlindNeedle::indexIn(QStringView text, qsizetype from) {
    const qsizetype m = m_needle.size();
    if (m == 0 || from < 0 || from >= text.size() || m > text.size() - from)
        return -1;
    if (m <= kShortNeedle)
        return text.indexOf(m_needle, from, Qt::CaseInsensitive);
    if (m_border.empty()) {
        m_folded = folded(m_needle);
        m_border = borders(m_folded);
    }
    // The text is folded unit by unit as it is gone through, as scanFor folds it whole.
    qsizetype k = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t unit = foldedUnit(text, i);
        while (k >= 0 && m_folded[k] != unit)
            k = m_border[size_t(k)];
        if (++k == m)
            return i + 1 - m;
    }
    return -1;
}

} // namespace textsearch
