/*
 * Decides from the raw bytes alone whether a PDF allows its text to be copied, answering Unknown
 * whenever a step is uncertain. copyPermission requires the header and a readable cross-reference,
 * then takes the trailer of the section named by the last startxref. With no /Encrypt anywhere it
 * answers Allowed. Otherwise it loads the /Encrypt dictionary, given directly or through a direct
 * xref entry. fromEncryption fills a StandardSecurity from that dictionary and the trailer's first
 * /ID, and only when the empty password opens the file does the copy bit of /P choose between
 * Allowed and Forbidden.
 */
#include "pdfsplit/pdfpermission.h"

#include "pdfsplit/pdfobject.h"
#include "pdfsplit/pdfpassword.h"
#include "pdfsplit/pdfxref.h"

#include <algorithm>
#include <optional>

namespace pdf {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray decodeHex(QByteArrayView token) {
    QByteArray out;
    int high = -1;
    // The angle brackets are sliced off, and bytes that are not hex digits, such as blanks, are
    // skipped: "<41 42>" gives "AB", and "<414>" gives "A" then 0x40.
    for (const char c : token.sliced(1, token.size() - 2)) {
        const int v = hexDigit(c);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out += char(high * 16 + v);
            high = -1;
        }
    }
    if (high >= 0)
        out += char(high * 16); // an odd count ends as if a 0 followed
    return out;
}

QByteArray decodeLiteral(QByteArrayView token) {
    // The outer parentheses are dropped. A lone backslash as the very last byte is kept as it
    // stands.
    const QByteArrayView in = token.sliced(1, token.size() - 2);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\r') { // every line end in the string reads as LF
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            out += '\n';
            continue;
        }
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        c = in[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case '\r': // an escaped line end joins the lines
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            break;
        case '\n':
            break;
        default:
            // Up to three octal digits make one byte, keeping the low 8 bits: \101 gives "A",
            // while \0053 gives 0x05 followed by "3".
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                for (int n = 1; n < 3 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7';
                     ++n)
                    v = v * 8 + (in[++i] - '0');
                out += char(v & 0xff);
            } else {
                // Any other escaped character stands for itself without the backslash, so \( gives
                // "(".
                out += c;
            }
        }
    }
    return out;
}

std::optional<QByteArray> stringValue(QByteArrayView buf, const Object* o) {
    // Two bytes, the delimiters, are the least a string token can have; its first byte picks hex
    // or literal decoding.
    if (!o || o->kind != Object::Kind::String || o->end - o->begin < 2)
        return std::nullopt;
    const QByteArrayView token = buf.sliced(o->begin, o->end - o->begin);
    return token.front() == '<' ? decodeHex(token) : decodeLiteral(token);
}

std::optional<qint64> intValue(const Object* o) {
    if (!o || o->kind != Object::Kind::Int)
        return std::nullopt;
    return o->num;
}

// The trailer of the newest cross-reference section: a reader given this file takes its
// /Encrypt and /ID from there.
std::optional<Object> newestTrailer(QByteArrayView buf) {
    // The last startxref in the file names the newest section. The offset after it must lie
    // strictly inside the buffer.
    const qsizetype sx = buf.lastIndexOf(QByteArrayView("startxref"));
    if (sx < 0)
        return std::nullopt;
    Lexer lexer(buf, sx + 9);
    const Token offset = lexer.next();
    if (offset.type != Tok::Int || offset.overflow || offset.value <= 0 ||
        offset.value >= buf.size())
        return std::nullopt;
    Lexer at(buf, offset.value);
    if (at.next().isKeyword(buf, "xref")) {
        // A table holds only digits, blanks and the letters n and f: the first "trailer" after
        // it is its own.
        const qsizetype t = buf.indexOf(QByteArrayView("trailer"), offset.value);
        if (t < 0)
            return std::nullopt;
        Lexer dict(buf, t + 7);
        Object value = parseValue(dict);
        return value.isDict() ? std::optional<Object>(std::move(value)) : std::nullopt;
    }
    // Otherwise the offset must hold a cross-reference stream, whose dictionary serves as the
    // trailer.
    IndirectObject stream;
    if (!parseIndirectAt(buf, offset.value, stream, nullptr) || !stream.hasStream ||
        !stream.value.isDict())
        return std::nullopt;
    return std::move(stream.value);
}

std::optional<Object> encryptDictionary(QByteArrayView buf, const Object& encrypt,
                                        const XrefData& xref) {
    if (encrypt.isDict())
        return encrypt;
    if (encrypt.kind != Object::Kind::Ref)
        return std::nullopt;
    // A reference is followed only to an object stored directly at a file offset with a matching
    // generation. An /Encrypt held in an object stream yields nothing, and so Unknown.
    const auto entry = xref.entries.find(encrypt.num);
    if (entry == xref.entries.end() || entry->second.type != XrefEntry::Type::Direct ||
        entry->second.gen != encrypt.gen)
        return std::nullopt;
    IndirectObject io;
    if (!parseIndirectAt(buf, entry->second.offset, io, nullptr) || io.num != encrypt.num ||
        io.gen != encrypt.gen || !io.value.isDict())
        return std::nullopt;
    return std::move(io.value);
}

// The file key length of revisions 2 to 4, in bytes.
int keyBytes(const Object& dict, int revision) {
    if (revision == 2)
        return 5;
    if (revision == 4) {
        const Object* filters = dict.get("CF");
        const Object* std = filters && filters->isDict() ? filters->get("StdCF") : nullptr;
        const Object* method = std && std->isDict() ? std->get("CFM") : nullptr;
        if (method && method->isName("AESV2"))
            return 16;
    }
    const std::optional<qint64> bits = intValue(dict.get("Length"));
    // /Length is in bits and is clamped to 0..1024 before dividing: 128 gives 16 bytes, 40 gives
    // 5. Lengths outside 5 to 16 bytes are refused later by the password check.
    return bits ? int(std::clamp<qint64>(*bits, 0, 1024) / 8) : 5;
}

CopyPermission fromEncryption(QByteArrayView buf, const Object& dict, const Object& trailer) {
    const Object* filter = dict.get("Filter");
    const std::optional<qint64> revision = intValue(dict.get("R"));
    const std::optional<qint64> p = intValue(dict.get("P"));
    const std::optional<QByteArray> owner = stringValue(buf, dict.get("O"));
    const std::optional<QByteArray> user = stringValue(buf, dict.get("U"));
    // Another handler, an unknown revision or a missing /P, /O or /U leaves the answer to a full
    // library.
    if (!filter || !filter->isName("Standard") || !revision || *revision < 2 || *revision > 6 ||
        !p || !owner || !user)
        return CopyPermission::Unknown;

    StandardSecurity s;
    s.revision = int(*revision);
    s.keyBytes = keyBytes(dict, s.revision);
    s.owner = *owner;
    s.user = *user;
    // A /P of -60 becomes 0xFFFFFFC4, the same bits that 4294967236 gives.
    s.permissions = quint32(quint64(*p) & 0xffffffffu); // written signed or unsigned
    // A missing or empty /ID leaves firstId empty, but an /ID whose first item is not a string
    // gives Unknown.
    if (const Object* ids = trailer.get("ID");
        ids && ids->kind == Object::Kind::Array && !ids->items.empty()) {
        const std::optional<QByteArray> first = stringValue(buf, &ids->items.front());
        if (!first)
            return CopyPermission::Unknown;
        s.firstId = *first;
    }
    // The bool's own token text is compared. A missing or non-bool value keeps the default of
    // true.
    if (const Object* m = dict.get("EncryptMetadata"); m && m->kind == Object::Kind::Bool)
        s.encryptMetadata = buf.sliced(m->begin, m->end - m->begin) == "true";

    if (!emptyUserPasswordOpens(s))
        return CopyPermission::Unknown;
    // The copy bit has value 16. /P -60 (low byte 0xC4) has it clear, giving Forbidden; /P -44
    // (0xD4) has it set, giving Allowed.
    constexpr quint32 kCopyBit = 1u << 4;
    return s.permissions & kCopyBit ? CopyPermission::Allowed : CopyPermission::Forbidden;
}

} // namespace

CopyPermission copyPermission(QByteArrayView pdf) {
    if (!pdf.startsWith("%PDF-"))
        return CopyPermission::Unknown;
    XrefData xref;
    QString why;
    // An unreadable cross-reference gives Unknown even for an unencrypted file; the reason text
    // goes unused.
    if (!readXref(pdf, xref, &why))
        return CopyPermission::Unknown;
    const std::optional<Object> trailer = newestTrailer(pdf);
    if (!trailer)
        return CopyPermission::Unknown;
    const Object* encrypt = trailer->get("Encrypt");
    // A null /Encrypt counts as none.
    if (!encrypt || encrypt->kind == Object::Kind::Null) {
        // An /Encrypt anywhere else (an older section, a trailer this reader did not take)
        // leaves room for doubt, and doubt is left to the full library.
        if (xref.encrypted || pdf.indexOf(QByteArrayView("/Encrypt")) >= 0)
            return CopyPermission::Unknown;
        return CopyPermission::Allowed;
    }
    const std::optional<Object> dict = encryptDictionary(pdf, *encrypt, xref);
    return dict ? fromEncryption(pdf, *dict, *trailer) : CopyPermission::Unknown;
}

} // namespace pdf
