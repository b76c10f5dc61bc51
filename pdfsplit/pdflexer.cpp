/*
 * Implements the tokenizer. next() skips white space and % comments, then picks a reader by the
 * first byte: string, hex string, number, a delimiter token, or a run of regular bytes as a
 * keyword. Each reader moves m_pos past what it consumed and returns a Token whose begin and end
 * span those bytes. Malformed input gives Tok::Error or Tok::Keyword rather than stopping the
 * scan, so every call consumes at least one byte until Tok::End. decodeName works apart from the
 * lexer, turning a name token's bytes into the name they denote.
 */
#include "pdfsplit/pdflexer.h"

#include <QByteArray>

namespace pdf {

// NUL counts as white space here, so it separates tokens like a blank does.
bool isWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// '%' is a delimiter, so a comment written right after a name or number ends that token.
bool isDelimiter(char c) {
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
        return true;
    default:
        return false;
    }
}

void Lexer::skipWhiteAndComments() {
    const qsizetype n = m_data.size();
    while (m_pos < n) {
        const char c = m_data[m_pos];
        if (isWhite(c)) {
            ++m_pos;
        } else if (c == '%') {
            // The comment stops before its CR or LF; the next pass of the outer loop consumes that
            // byte as white space.
            while (m_pos < n && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                ++m_pos;
        } else {
            break;
        }
    }
}

Token Lexer::next() {
    skipWhiteAndComments();
    const qsizetype n = m_data.size();
    Token t;
    t.begin = m_pos;
    // At the end of the view the token is Tok::End with an empty span at m_pos.
    if (m_pos >= n) {
        t.end = m_pos;
        return t;
    }
    const char c = m_data[m_pos];
    switch (c) {
    case '(':
        return literalString();
    case '<':
        // "<<" is tested before the single '<' so that a dictionary opening is not read as a hex
        // string.
        if (m_pos + 1 < n && m_data[m_pos + 1] == '<') {
            m_pos += 2;
            t.type = Tok::DictOpen;
            t.end = m_pos;
            return t;
        }
        return hexString();
    case '>':
        if (m_pos + 1 < n && m_data[m_pos + 1] == '>') {
            m_pos += 2;
            t.type = Tok::DictClose;
        } else {
            // A lone '>' becomes a one-byte Error token, so the caller still moves forward.
            ++m_pos;
            t.type = Tok::Error;
        }
        t.end = m_pos;
        return t;
    case '[':
    case ']':
        ++m_pos;
        t.type = c == '[' ? Tok::ArrayOpen : Tok::ArrayClose;
        t.end = m_pos;
        return t;
    case '{':
    case '}':
        ++m_pos;
        t.type = Tok::Keyword;
        t.end = m_pos;
        return t;
    case ')':
        ++m_pos;
        t.type = Tok::Error;
        t.end = m_pos;
        return t;
    case '/':
        // A bare "/" gives a Name whose span is only the slash.
        ++m_pos;
        while (m_pos < n && isRegular(m_data[m_pos]))
            ++m_pos;
        t.type = Tok::Name;
        t.end = m_pos;
        return t;
    default:
        break;
    }
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
        return number();
    // Reached only with a regular byte, since white space, comments and every delimiter were
    // handled above; the keyword therefore holds at least one byte.
    while (m_pos < n && isRegular(m_data[m_pos]))
        ++m_pos;
    t.type = Tok::Keyword;
    t.end = m_pos;
    return t;
}

// Only digits before the dot build value, so "3.7" carries 3 and "-12" gives -12. Once the next
// digit would pass INT64_MAX, overflow is set and later digits are read but no longer added.
Token Lexer::number() {
    const qsizetype n = m_data.size();
    Token t;
    t.begin = m_pos;
    qsizetype p = m_pos;
    bool negative = false;
    if (m_data[p] == '+' || m_data[p] == '-') {
        negative = m_data[p] == '-';
        ++p;
    }
    bool digits = false;
    bool dot = false;
    qint64 v = 0;
    for (; p < n; ++p) {
        const char c = m_data[p];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (!dot && !t.overflow) {
                if (v > (INT64_MAX - (c - '0')) / 10)
                    t.overflow = true;
                else
                    v = v * 10 + (c - '0');
            }
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    // A sign or dot without digits, or a number run into letters, is some other word.
    if (!digits || (p < n && isRegular(m_data[p]))) {
        // "12abc" becomes one Keyword "12abc", and "1.2.3" one Keyword too, since the second dot
        // stops the loop and is regular.
        while (p < n && isRegular(m_data[p]))
            ++p;
        m_pos = p;
        t.type = Tok::Keyword;
        t.end = p;
        return t;
    }
    m_pos = p;
    t.end = p;
    t.type = dot ? Tok::Real : Tok::Int;
    t.value = negative ? -v : v;
    return t;
}

Token Lexer::literalString() {
    const qsizetype n = m_data.size();
    Token t;
    t.begin = m_pos;
    qsizetype p = m_pos + 1;
    // Nested parentheses must balance: "(a(b)c)" takes depth 1, 2, 1, 0 and ends after the last
    // ")".
    qint64 depth = 1;
    while (p < n) {
        const char c = m_data[p];
        if (c == '\\') {
            p += 2; // the escaped byte never opens or closes
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                ++p;
                break;
            }
        }
        ++p;
    }
    // A backslash on the last byte moves p two past it; this clamp keeps the span inside the view.
    if (p > n)
        p = n;
    m_pos = p;
    t.end = p;
    t.type = depth == 0 ? Tok::String : Tok::Error;
    return t;
}

Token Lexer::hexString() {
    const qsizetype n = m_data.size();
    Token t;
    t.begin = m_pos;
    qsizetype p = m_pos + 1;
    bool good = true;
    // The string ends at the first '>' whatever comes before it; a byte that is neither hex nor
    // white marks it Error, but the span still includes the '>'.
    while (p < n && m_data[p] != '>') {
        const char c = m_data[p];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && !isWhite(c))
            good = false;
        ++p;
    }
    // Without a closing '>', the Error token runs to the end of the view.
    if (p >= n) {
        m_pos = n;
        t.end = n;
        t.type = Tok::Error;
        return t;
    }
    m_pos = p + 1;
    t.end = m_pos;
    t.type = good ? Tok::HexString : Tok::Error;
    return t;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray decodeName(QByteArrayView token) {
    QByteArray out;
    qsizetype i = token.startsWith('/') ? 1 : 0;
    if (!token.contains('#')) // the common case, copied whole
        return token.sliced(i).toByteArray();
    out.reserve(token.size());
    for (; i < token.size(); ++i) {
        const char c = token[i];
        // An escape needs two hex digits after '#': "/A#20B" decodes to "A B", while "#zz" is
        // copied as written.
        if (c == '#' && i + 2 < token.size() && hexValue(token[i + 1]) >= 0 &&
            hexValue(token[i + 2]) >= 0) {
            out.append(char(hexValue(token[i + 1]) * 16 + hexValue(token[i + 2])));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace pdf
