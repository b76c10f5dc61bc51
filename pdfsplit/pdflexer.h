#pragma once

// Tokenizer for the object syntax of PDF. Works on a byte view it does not own; every token is a
// span of that view. Never reads outside the view, whatever the input.

#include <QByteArrayView>

namespace pdf {

enum class Tok {
    End,        // no more input
    Int,        // integer; value holds it (saturated, see overflow)
    Real,       // number with a fraction
    Name,       // /Name; span includes the slash, #xx left undecoded
    String,     // (literal), span includes the parentheses
    HexString,  // <hex>, span includes the brackets
    ArrayOpen,  // [
    ArrayClose, // ]
    DictOpen,   // <<
    DictClose,  // >>
    Keyword,    // any other run of regular characters: obj, R, stream, true, ...
    Error,      // unterminated string or a stray delimiter; span covers what was consumed
};

struct Token {
    Tok type = Tok::End;
    qsizetype begin = 0;
    qsizetype end = 0;
    qint64 value = 0;      // for Int
    bool overflow = false; // Int too large for 64 bits

    QByteArrayView text(QByteArrayView data) const { return data.sliced(begin, end - begin); }
    bool isKeyword(QByteArrayView data, QByteArrayView word) const {
        return type == Tok::Keyword && text(data) == word;
    }
};

bool isWhite(char c);
bool isDelimiter(char c);
inline bool isRegular(char c) {
    return !isWhite(c) && !isDelimiter(c);
}

class Lexer {
public:
    explicit Lexer(QByteArrayView data, qsizetype pos = 0) : m_data(data), m_pos(pos) {}

    Token next();
    void skipWhiteAndComments();
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) {
        m_pos = pos < 0 ? 0 : (pos > m_data.size() ? m_data.size() : pos);
    }
    QByteArrayView data() const { return m_data; }

private:
    Token literalString();
    Token hexString();
    Token number();

    QByteArrayView m_data;
    qsizetype m_pos;
};

// The bytes of a name token without the slash, with #xx escapes decoded.
QByteArray decodeName(QByteArrayView token);

} // namespace pdf
