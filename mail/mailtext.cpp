#include "mailtext.h"

#include <QUuid>
#include <algorithm>
#include <cstdlib>

namespace mailtext {

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool isPrintableAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Cuts UTF-8 text into pieces of at most maxBytes without splitting a character.
QList<QByteArray> utf8Pieces(const QByteArray& utf8, qsizetype maxBytes) {
    QList<QByteArray> pieces;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min(start + maxBytes, utf8.size());
        // Step back over continuation bytes so the piece ends on a character boundary.
        while (end < utf8.size() && end > start + 1 &&
               (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        pieces << utf8.mid(start, end - start);
        start = end;
    }
    return pieces;
}

QByteArray encodedWords(const QString& text) {
    // 45 bytes become 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays under the
    // 75 characters allowed.
    QList<QByteArray> words;
    for (const QByteArray& piece : utf8Pieces(text.toUtf8(), 45))
        words << "=?UTF-8?B?" + piece.toBase64() + "?=";
    return words.join("\r\n ");
}

} // namespace

bool hasControlCharacter(const QString& text) {
    for (QChar c : text)
        if (isControl(c.unicode()))
            return true;
    return false;
}

QString addressProblem(const QString& address) {
    if (address.isEmpty())
        return QStringLiteral("is empty");
    if (hasControlCharacter(address))
        return QStringLiteral("holds a control character");
    for (QChar c : address) {
        if (c.isSpace())
            return QStringLiteral("holds a blank");
        if (QStringLiteral("<>()[],;:\"\\").contains(c))
            return QStringLiteral("holds the character '%1'").arg(c);
    }
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || at != address.lastIndexOf(u'@') || at == address.size() - 1)
        return QStringLiteral("is not of the form name@domain");
    return {};
}

QByteArray mailbox(const QString& address) {
    const QByteArray addr = address.toUtf8();
    if (isPrintableAscii(address))
        return '"' + addr + "\" <" + addr + '>';
    return encodedWords(address) + " <" + addr + '>';
}

QByteArray unstructuredHeaderValue(const QString& text) {
    // Header lines must stay under 998 octets; a long subject is encoded and folded instead.
    if (isPrintableAscii(text) && text.size() <= 900 && !text.contains(QLatin1String("=?")))
        return text.toLatin1();
    return encodedWords(text);
}

QByteArray attachmentDisposition(const QString& fileName) {
    if (fileName.isEmpty())
        return "attachment";
    bool plain = isPrintableAscii(fileName) && !fileName.contains(u'"') &&
                 !fileName.contains(u'\\') && fileName.size() <= 200;
    if (plain)
        return "attachment; filename=\"" + fileName.toLatin1() + '"';
    // RFC 2231 form: every octet outside a small safe set is percent-encoded.
    return "attachment; filename*=UTF-8''" + fileName.toUtf8().toPercentEncoding();
}

QByteArray dateHeaderValue(const QDateTime& when) {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = when.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int absOffset = std::abs(offsetMinutes);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day(), 2, 10, QChar(u'0'))
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year(), 4, 10, QChar(u'0'))
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'))
        .arg(offsetMinutes < 0 ? QChar(u'-') : QChar(u'+'))
        .arg(absOffset / 60, 2, 10, QChar(u'0'))
        .arg(absOffset % 60, 2, 10, QChar(u'0'))
        .toLatin1();
}

QByteArray newMessageId(const QString& senderAddress) {
    QString domain = senderAddress.mid(senderAddress.lastIndexOf(u'@') + 1);
    const bool usable = !domain.isEmpty() && isPrintableAscii(domain) &&
                        std::none_of(domain.begin(), domain.end(), [](QChar c) {
                            return c == u' ' || QStringLiteral("<>()[],;:\"\\@").contains(c);
                        });
    if (!usable)
        domain = QStringLiteral("localhost");
    const QByteArray unique = QUuid::createUuid().toByteArray(QUuid::Id128);
    return '<' + unique + '@' + domain.toLatin1() + '>';
}

QByteArray bodyWithCrlf(const QString& body) {
    QByteArray utf8 = body.toUtf8();
    utf8.replace("\r\n", "\n");
    utf8.replace('\r', '\n');
    utf8.replace("\n", "\r\n");
    return utf8;
}

QByteArray quotedPrintable(const QByteArray& crlfText) {
    // 75 characters and the "=" of a soft line break make the longest line allowed.
    constexpr qsizetype kRoom = 75;
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(crlfText.size() + crlfText.size() / 4);
    qsizetype column = 0;
    const QList<QByteArray> lines = crlfText.split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QByteArray line = lines[l];
        const bool hardBreak = l + 1 < lines.size();
        if (hardBreak && line.endsWith('\r'))
            line.chop(1);
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            // Blanks are kept only inside a line: a reader drops them at its end.
            bool literal = (c >= 33 && c <= 126 && c != '=') ||
                           ((c == ' ' || c == '\t') && i + 1 < line.size());
            if (literal && column + 1 > kRoom) {
                out += "=\r\n";
                column = 0;
            }
            // Whichever break puts a "." first on a line, it goes encoded.
            if (c == '.' && column == 0)
                literal = false;
            if (literal) {
                out += char(c);
                ++column;
                continue;
            }
            if (column + 3 > kRoom) {
                out += "=\r\n";
                column = 0;
            }
            const char encoded[] = {'=', hex[c >> 4], hex[c & 15]};
            out.append(encoded, 3);
            column += 3;
        }
        if (hardBreak) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

} // namespace mailtext
