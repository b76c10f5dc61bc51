/*
 * Turns lexer tokens into Object trees that remember the byte spans they came from, reads whole
 * indirect objects, and builds byte edits from those spans. parseValue hands the first token to
 * parseToken, which recurses through arrays and dictionaries on the same lexer, so the lexer's
 * position after a call is the end of the value. parseIndirectAt reads the "n g obj" header, the
 * value, any stream data and "endobj". applyEdits and setKeyEdit then rewrite a text using the
 * spans that parsing recorded, leaving every other byte as it stood.
 */
#include "pdfsplit/pdfobject.h"

#include <algorithm>

namespace pdf {

const DictEntry* Object::entry(QByteArrayView key) const {
    // Linear search; with a repeated key the first entry wins. Entries not stored because of keep
    // are never found.
    for (const DictEntry& e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

const Object* Object::get(QByteArrayView key) const {
    const DictEntry* e = entry(key);
    return e ? &e->value : nullptr;
}

// After an integer: "g R" makes it a reference. Restores the lexer when it is not one.
static bool tryReference(Lexer& lexer, qint64 num, Object& out) {
    const qsizetype save = lexer.pos();
    const Token g = lexer.next();
    // Only a generation from 0 to 65535 followed by the keyword R makes a reference; otherwise the
    // lexer is put back so the next token is read again as a value of its own.
    if (g.type == Tok::Int && !g.overflow && g.value >= 0 && g.value <= 65535) {
        const Token r = lexer.next();
        if (r.isKeyword(lexer.data(), "R")) {
            out.kind = Object::Kind::Ref;
            out.num = num;
            out.gen = int(g.value);
            out.end = r.end;
            return true;
        }
    }
    lexer.setPos(save);
    return false;
}

// Values nested deeper than keep are read (so that what is accepted and where it ends stay the
// same) but not stored: their containers come back without items or entries.
static Object parseToken(Lexer& lexer, const Token& t, int depth, int keep) {
    Object o;
    o.begin = t.begin;
    o.end = t.end;
    const QByteArrayView data = lexer.data();
    switch (t.type) {
    case Tok::Int:
        // An overflowing integer is kept as Real, so its num, which stopped growing at the
        // overflow, is not used as an Int value.
        o.kind = t.overflow ? Object::Kind::Real : Object::Kind::Int;
        o.num = t.value;
        // Only positive integers may start a reference; "0 0 R" leaves 0 as an Int and R as a Bad
        // keyword.
        if (!t.overflow && t.value > 0)
            tryReference(lexer, t.value, o);
        return o;
    case Tok::Real:
        o.kind = Object::Kind::Real;
        return o;
    case Tok::Name:
        o.kind = Object::Kind::Name;
        if (depth <= keep)
            o.name = decodeName(t.text(data));
        return o;
    case Tok::String:
    case Tok::HexString:
        o.kind = Object::Kind::String;
        return o;
    case Tok::Keyword: {
        const QByteArrayView w = t.text(data);
        if (w == "true" || w == "false")
            o.kind = Object::Kind::Bool;
        else if (w == "null")
            o.kind = Object::Kind::Null;
        else
            o.kind = Object::Kind::Bad;
        return o;
    }
    case Tok::ArrayOpen: {
        // Checked before reading any item, so recursion never goes past kMaxDepth levels.
        if (depth >= kMaxDepth) {
            o.kind = Object::Kind::Bad;
            return o;
        }
        o.kind = Object::Kind::Array;
        for (;;) {
            const Token n = lexer.next();
            if (n.type == Tok::ArrayClose) {
                o.end = n.end;
                return o;
            }
            // A ">>" or an Error token inside an array makes the whole array Bad, ending at the
            // offending token.
            if (n.type == Tok::End || n.type == Tok::DictClose || n.type == Tok::Error) {
                o.kind = Object::Kind::Bad;
                o.end = n.end;
                return o;
            }
            Object item = parseToken(lexer, n, depth + 1, keep);
            if (item.kind == Object::Kind::Bad) {
                o.kind = Object::Kind::Bad;
                o.end = item.end;
                return o;
            }
            // Items are read at depth + 1 but kept only below keep: with keep 1, an outer array
            // stores its items, while a container among them comes back empty.
            if (depth < keep)
                o.items.push_back(std::move(item));
        }
    }
    case Tok::DictOpen: {
        if (depth >= kMaxDepth) {
            o.kind = Object::Kind::Bad;
            return o;
        }
        o.kind = Object::Kind::Dict;
        const bool stored = depth < keep;
        if (stored)
            o.entries.reserve(8); // most dictionaries are small; this spares the regrowth
        for (;;) {
            const Token k = lexer.next();
            if (k.type == Tok::DictClose) {
                o.end = k.end;
                // Shared objects stay parsed while many pages are cut: the room reserved above,
                // kept, would double what a file of many small objects takes.
                o.entries.shrink_to_fit();
                return o;
            }
            if (k.type != Tok::Name) {
                o.kind = Object::Kind::Bad;
                o.end = k.end;
                return o;
            }
            DictEntry e;
            if (stored)
                e.key = decodeName(k.text(data));
            e.keyBegin = k.begin;
            e.keyEnd = k.end;
            const Token v = lexer.next();
            // "<< /A >>" stores A with a Null value, empty span at the key's end, and ends the
            // dictionary there.
            if (v.type == Tok::DictClose) { // a key without value: read as null
                e.value.begin = e.value.end = k.end;
                if (stored)
                    o.entries.push_back(std::move(e));
                o.end = v.end;
                return o;
            }
            e.value = parseToken(lexer, v, depth + 1, keep);
            if (e.value.kind == Object::Kind::Bad) {
                o.kind = Object::Kind::Bad;
                o.end = e.value.end;
                return o;
            }
            if (stored)
                o.entries.push_back(std::move(e));
        }
    }
    default:
        o.kind = Object::Kind::Bad;
        return o;
    }
}

Object parseValue(Lexer& lexer, int depth, int keep) {
    const Token t = lexer.next();
    return parseToken(lexer, t, depth, keep);
}

// Sees only stored items and entries, so references inside containers dropped by keep are not
// collected.
void collectRefs(const Object& value, std::vector<std::pair<qint64, int>>& out) {
    // Depth is bounded by the parser, so plain recursion stays shallow.
    switch (value.kind) {
    case Object::Kind::Ref:
        out.emplace_back(value.num, value.gen);
        break;
    case Object::Kind::Array:
        for (const Object& i : value.items)
            collectRefs(i, out);
        break;
    case Object::Kind::Dict:
        for (const DictEntry& e : value.entries)
            collectRefs(e.value, out);
        break;
    default:
        break;
    }
}

qsizetype nextTokenStart(QByteArrayView buf, qsizetype end) {
    Lexer lexer(buf, end);
    lexer.skipWhiteAndComments();
    return lexer.pos();
}

// Where the data ends when "endstream" follows at or after pos: the start of "endstream" with
// the one line end before it taken off.
static qsizetype findEndstream(QByteArrayView buf, qsizetype from, qsizetype* keyword) {
    const qsizetype k = buf.indexOf(QByteArrayView("endstream"), from);
    if (k < 0)
        return -1;
    *keyword = k;
    qsizetype e = k;
    // At most one line end comes off, CR LF, LF or a lone CR: "abc\r\nendstream" ends the data
    // after "abc". The e > from tests keep the end from going before the data's start.
    if (e > from && buf[e - 1] == '\n')
        --e;
    if (e > from && buf[e - 1] == '\r')
        --e;
    return e;
}

bool parseIndirectAt(QByteArrayView buf, qsizetype offset, IndirectObject& out,
                     const LengthResolver& resolveLength, QString* error, int keep) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (offset < 0 || offset >= buf.size())
        return fail(QStringLiteral("offset %1 lies outside the file").arg(offset));
    Lexer lexer(buf, offset);
    const Token n = lexer.next();
    const Token g = lexer.next();
    const Token o = lexer.next();
    // The object number must be positive and the generation from 0 to 65535, then the keyword obj
    // must follow.
    if (n.type != Tok::Int || n.overflow || n.value <= 0 || g.type != Tok::Int || g.overflow ||
        g.value < 0 || g.value > 65535 || !o.isKeyword(buf, "obj"))
        return fail(QStringLiteral("no object header at offset %1").arg(offset));
    // Cleared so that no field from an earlier call survives into this result.
    out = IndirectObject{};
    out.num = n.value;
    out.gen = int(g.value);
    out.begin = n.begin;
    out.value = parseValue(lexer, 0, keep);
    if (out.value.kind == Object::Kind::Bad)
        return fail(QStringLiteral("object %1 cannot be parsed").arg(out.num));
    // Kept as the object's end in case neither a stream nor "endobj" follows.
    qsizetype after = lexer.pos();
    Token t = lexer.next();
    if (t.isKeyword(buf, "stream") && out.value.isDict()) {
        qsizetype p = t.end;
        // Blanks before the line end are a common slip; the data starts after the line end.
        while (p < buf.size() && (buf[p] == ' ' || buf[p] == '\t'))
            ++p;
        out.badStreamStart = p != t.end;
        // CR LF or LF starts the data; a lone CR or anything else flags badStreamStart, and the
        // data then begins right there.
        if (p + 1 < buf.size() && buf[p] == '\r' && buf[p + 1] == '\n')
            p += 2;
        else if (p < buf.size() && buf[p] == '\n')
            ++p;
        else
            out.badStreamStart = true;
        out.hasStream = true;
        out.streamBegin = p;
        std::optional<qint64> length;
        // Only an Int or a Ref resolved by resolveLength counts; a missing resolver leaves the
        // length unknown.
        if (const Object* l = out.value.get("Length")) {
            if (l->kind == Object::Kind::Int)
                length = l->num;
            else if (l->kind == Object::Kind::Ref && resolveLength)
                length = resolveLength(l->num, l->gen);
        }
        bool byLength = false;
        // /Length is trusted only when it fits the buffer, written as a subtraction so p + length
        // cannot overflow, and "endstream" is the next token after it: p 100, Length 50 and
        // "endstream" at 150 give streamEnd 150.
        if (length && *length >= 0 && *length <= buf.size() - p) {
            Lexer check(buf, p + *length);
            const Token es = check.next();
            if (es.isKeyword(buf, "endstream")) {
                out.streamEnd = p + *length;
                lexer.setPos(es.end);
                byLength = true;
            }
        }
        if (!byLength) {
            qsizetype keyword = 0;
            const qsizetype e = findEndstream(buf, p, &keyword);
            if (e < 0)
                return fail(QStringLiteral("the stream of object %1 has no end").arg(out.num));
            out.streamEnd = e;
            out.lengthWrong = true;
            // 9 is the length of "endstream", so the lexer resumes after the keyword.
            lexer.setPos(keyword + 9);
        }
        after = lexer.pos();
        t = lexer.next();
    }
    if (t.isKeyword(buf, "endobj")) {
        out.hasEndobj = true;
        qsizetype e = t.end;
        // The object's end takes in one line end after "endobj": CR LF, or one white-space byte
        // other than NUL.
        if (e + 1 < buf.size() && buf[e] == '\r' && buf[e + 1] == '\n')
            e += 2;
        else if (e < buf.size() && isWhite(buf[e]) && buf[e] != '\0')
            e += 1;
        out.end = e;
    } else {
        out.end = after;
    }
    return true;
}

QByteArray applyEdits(QByteArrayView text, std::vector<Edit> edits) {
    // After sorting, at only grows; the clamps keep each slice inside the text and never before
    // at. Edits {1,3,"X"} and {4,4,"Y"} turn "abcdef" into "aXdYef".
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    QByteArray out;
    out.reserve(text.size() + 256);
    qsizetype at = 0;
    for (const Edit& e : edits) {
        const qsizetype b = std::clamp(e.begin, at, text.size());
        const qsizetype en = std::clamp(e.end, b, text.size());
        out.append(text.sliced(at, b - at));
        out.append(e.bytes);
        at = en;
    }
    out.append(text.sliced(at));
    return out;
}

Edit setKeyEdit(QByteArrayView text, const Object& dict, QByteArrayView key,
                const QByteArray& value) {
    // The bytes from the key's end up to the next key or ">>" are replaced, so value must begin
    // with white space or a delimiter, such as " 5 0 R" or "/Name", or it would run into the key.
    if (const DictEntry* e = dict.entry(key))
        return {e->keyEnd, nextTokenStart(text, e->value.end), value};
    // A parsed Dict always ends just after its ">>", so this is the offset of that ">>". The new
    // key is written without #-escapes.
    const qsizetype close = dict.end - 2; // the dictionary's ">>"
    return {close, close, "/" + key.toByteArray() + value};
}

} // namespace pdf
