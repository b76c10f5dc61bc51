/*
 * Reads a PDF's cross-reference data into an XrefData map from object number to location, and can
 * rebuild that data by a text scan when the chain cannot be used. readXref starts at the last
 * startxref and keeps a stack of section offsets. Each offset goes to readClassic (tables, with
 * readFixedEntry as a fast path) or to readStream (binary rows decoded by field). Both pass their
 * trailer dictionaries to takeTrailer, which adds /Prev and /XRefStm links back onto the stack.
 * Every entry goes through claim, which keeps the first entry seen for a number, so sections must
 * be visited newest first. scanObjects works apart from the chain: it finds "n g obj" headers and
 * collects root and encryption from every trailer it can parse.
 */
#include "pdfsplit/pdfxref.h"

#include "pdfsplit/pdfobject.h"
#include "pdfsplit/pdfstream.h"

#include <unordered_set>

namespace pdf {

namespace {

// Bounds how many sections readXref follows, so a long chain of distinct offsets still ends.
constexpr int kMaxSections = 1000;

// Root, encryption and the links to further sections, from a trailer or xref stream dictionary.
// False when a link to a further section is there but is no offset: the older sections cannot
// be reached, and their objects would be lost without a word.
bool takeTrailer(const Object& dict, XrefData& out, std::vector<qint64>* prev,
                 std::optional<qint64>* xrefStm) {
    bool linksUsable = true;
    // Only the first /Root reference passed in is kept; later dictionaries cannot replace it.
    if (!out.root) {
        const Object* r = dict.get("Root");
        if (r && r->kind == Object::Kind::Ref)
            out.root = Reference{r->num, r->gen};
    }
    // Encryption only ever turns on: one dictionary with a non-null /Encrypt marks the whole
    // result, whatever the others say.
    if (const Object* e = dict.get("Encrypt"); e && e->kind != Object::Kind::Null)
        out.encrypted = true;
    // prev and xrefStm are null when the caller only wants root and encryption, as scanObjects
    // does; then malformed links cannot fail the call.
    if (prev) {
        const Object* p = dict.get("Prev");
        if (p && p->kind == Object::Kind::Int)
            prev->push_back(p->num);
        else if (p)
            linksUsable = false;
    }
    if (xrefStm) {
        const Object* s = dict.get("XRefStm");
        if (s && s->kind == Object::Kind::Int)
            *xrefStm = s->num;
        else if (s)
            linksUsable = false;
    }
    return linksUsable;
}

// Ignores numbers outside 1..kMaxObjectNumber, including the -1 that readClassic passes for
// numbers past the limit, so object 0 and negative numbers are never stored.
void claim(XrefData& out, qint64 num, const XrefEntry& e) {
    if (num <= 0 || num > kMaxObjectNumber)
        return;
    out.entries.try_emplace(num, e); // newer sections were read first and win
}

// Reads exactly n decimal digits starting at buf[at], e.g. "0000001234" gives 1234; returns false
// at the first non-digit and leaves *value untouched, so the caller must already know that at + n
// lies inside buf.
bool digitsAt(QByteArrayView buf, qsizetype at, int n, qint64* value) {
    qint64 v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = buf[at + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// The common exact form of an entry, "oooooooooo ggggg n" and a two-byte line end, read without
// the tokenizer: a table written per page has thousands of them.
bool readFixedEntry(QByteArrayView buf, Lexer& lexer, qint64 num, XrefData& out) {
    // White space and comments are skipped first, so entries separated by more than the standard
    // line end still reach the fast path.
    lexer.skipWhiteAndComments();
    const qsizetype p = lexer.pos();
    // Layout of the 20 bytes: offset in 0..9, a space at 10, generation in 11..15, a space at 16,
    // the type at 17 and white space at 18 and 19; any other shape is left to the token path in
    // readClassic.
    if (p + 20 > buf.size() || buf[p + 10] != ' ' || buf[p + 16] != ' ' ||
        (buf[p + 17] != 'n' && buf[p + 17] != 'f') || !isWhite(buf[p + 18]) ||
        !isWhite(buf[p + 19]))
        return false;
    qint64 offset = 0;
    qint64 gen = 0;
    if (!digitsAt(buf, p, 10, &offset) || !digitsAt(buf, p + 11, 5, &gen))
        return false;
    // Free entries, offset 0 and generations above 65535 are read past but not claimed; e.g.
    // "0000000017 00000 n\r\n" claims offset 17 with generation 0.
    if (buf[p + 17] == 'n' && offset > 0 && gen <= 65535)
        claim(out, num, {XrefEntry::Type::Direct, offset, 0, int(gen)});
    // The lexer moves past the entry only on success; on false the caller reads tokens from the
    // position after the skipped white space.
    lexer.setPos(p + 20);
    return true;
}

// Reads a classic table after its "xref" keyword: subsection headers "first count", each followed
// by count entries, repeated until "trailer", whose dictionary ends the table; why is set on every
// false.
bool readClassic(QByteArrayView buf, Lexer& lexer, XrefData& out, std::vector<qint64>& prev,
                 std::optional<qint64>& xrefStm, QString* why) {
    for (;;) {
        const Token t = lexer.next();
        // "trailer" can only appear where a subsection header would start, so it is tested first
        // on each pass.
        if (t.isKeyword(buf, "trailer")) {
            const Object dict = parseValue(lexer);
            if (!dict.isDict()) {
                *why = QStringLiteral("the trailer is not a dictionary");
                return false;
            }
            if (!takeTrailer(dict, out, &prev, &xrefStm)) {
                *why = QStringLiteral("a trailer's link to older cross-reference data is no "
                                      "offset");
                return false;
            }
            return true;
        }
        const Token c = lexer.next();
        // Anything other than two non-negative integers here, end of input included, makes the
        // table malformed: the trailer is its only end marker.
        if (t.type != Tok::Int || c.type != Tok::Int || t.overflow || c.overflow || t.value < 0 ||
            c.value < 0) {
            *why = QStringLiteral("a cross-reference table is malformed");
            return false;
        }
        for (qint64 i = 0; i < c.value; ++i) {
            // Numbers beyond the limit are read past but never claimed (and never overflow).
            const qint64 num = t.value <= kMaxObjectNumber ? t.value + i : -1;
            if (readFixedEntry(buf, lexer, num, out))
                continue;
            // Fallback for entries not in the exact 20-byte form, such as ones with a one-byte
            // line end: three tokens for offset, generation and keyword.
            const Token off = lexer.next();
            const Token gen = lexer.next();
            const Token kind = lexer.next();
            if (off.type != Tok::Int || gen.type != Tok::Int || off.overflow || gen.overflow ||
                kind.type != Tok::Keyword) {
                *why = QStringLiteral("a cross-reference entry is malformed");
                return false;
            }
            // An 'n' entry with an unusable offset or generation is skipped rather than failing
            // the table, and so is every 'f' entry; only an unknown keyword is an error.
            if (kind.isKeyword(buf, "n") && off.value > 0 && gen.value >= 0 && gen.value <= 65535 &&
                t.value <= kMaxObjectNumber)
                claim(out, num, {XrefEntry::Type::Direct, off.value, 0, int(gen.value)});
            else if (!kind.isKeyword(buf, "n") && !kind.isKeyword(buf, "f")) {
                *why = QStringLiteral("a cross-reference entry is malformed");
                return false;
            }
        }
    }
}

// Reads width bytes as a big-endian number, e.g. bytes 01 02 give 258; a width of 0 gives 0.
qint64 field(const unsigned char* p, qint64 width) {
    qint64 v = 0;
    for (qint64 i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Reads one cross-reference stream: it must be an indirect object with a stream and /Type /XRef,
// and each fixed-length row of its decoded data becomes an entry. Its dictionary's /Prev is
// collected, but a /XRefStm key there is not, since xrefStm is passed as null.
bool readStream(QByteArrayView buf, qsizetype offset, XrefData& out, std::vector<qint64>& prev,
                QString* why) {
    IndirectObject obj;
    if (!parseIndirectAt(buf, offset, obj, nullptr, why))
        return false;
    if (!obj.hasStream || !obj.value.get("Type") || !obj.value.get("Type")->isName("XRef")) {
        *why = QStringLiteral("startxref does not point to cross-reference data");
        return false;
    }
    // Root and encryption are recorded before decoding, so they are kept even when decoding then
    // fails.
    if (!takeTrailer(obj.value, out, &prev, nullptr)) {
        *why = QStringLiteral("a cross-reference stream's link to older data is no offset");
        return false;
    }
    QByteArray data;
    if (decodeStream(obj.value, buf.sliced(obj.streamBegin, obj.streamEnd - obj.streamBegin), data,
                     why) != DecodeStatus::Ok)
        return false;
    const Object* w = obj.value.get("W");
    if (!w || w->kind != Object::Kind::Array || w->items.size() != 3) {
        *why = QStringLiteral("a cross-reference stream has no usable /W");
        return false;
    }
    qint64 width[3];
    for (int i = 0; i < 3; ++i) {
        // Each field may be at most 8 bytes so it fits the qint64 that field builds; a width of 0
        // means the field is absent.
        if (w->items[i].kind != Object::Kind::Int || w->items[i].num < 0 || w->items[i].num > 8) {
            *why = QStringLiteral("a cross-reference stream has no usable /W");
            return false;
        }
        width[i] = w->items[i].num;
    }
    const qint64 rowLen = width[0] + width[1] + width[2];
    // With all widths 0 a row has no bytes, and the row count below would divide by zero.
    if (rowLen == 0) {
        *why = QStringLiteral("a cross-reference stream has no usable /W");
        return false;
    }
    std::vector<std::pair<qint64, qint64>> ranges;
    const Object* index = obj.value.get("Index");
    // /Index holds pairs of first number and count, e.g. [0 5 20 3] covers objects 0..4 and
    // 20..22; a trailing odd item is ignored, and the first pair that is not two integers ends the
    // list.
    if (index && index->kind == Object::Kind::Array) {
        for (size_t i = 0; i + 1 < index->items.size(); i += 2) {
            if (index->items[i].kind != Object::Kind::Int ||
                index->items[i + 1].kind != Object::Kind::Int)
                break;
            ranges.emplace_back(index->items[i].num, index->items[i + 1].num);
        }
    } else {
        // Without /Index the stream covers 0 up to /Size; a missing or non-integer /Size gives an
        // empty range and so no entries, without an error.
        const Object* size = obj.value.get("Size");
        ranges.emplace_back(0, size && size->kind == Object::Kind::Int ? size->num : 0);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    // The integer division drops a partial last row, and the loop below stops at the last whole
    // row even when the ranges ask for more.
    const qint64 rows = data.size() / rowLen;
    qint64 row = 0;
    for (const auto& [first, count] : ranges) {
        if (first < 0 || count < 0 || first > kMaxObjectNumber)
            continue;
        // row runs on from one range to the next while i restarts at each range, so the rows are
        // shared out over the ranges in order.
        for (qint64 i = 0; i < count && row < rows; ++i, ++row) {
            const unsigned char* r = p + row * rowLen;
            // A type field of width 0 defaults to type 1, an object at a byte offset.
            const qint64 type = width[0] ? field(r, width[0]) : 1;
            const qint64 f2 = field(r + width[0], width[1]);
            const qint64 f3 = field(r + width[0] + width[1], width[2]);
            // Type 1 rows give offset f2 and generation f3; type 2 rows give object stream f2 and
            // index f3 with generation 0; every other type, and type 1 with offset 0, is ignored.
            if (type == 1 && f2 > 0 && f3 <= 65535)
                claim(out, first + i, {XrefEntry::Type::Direct, f2, 0, int(f3)});
            else if (type == 2)
                claim(out, first + i, {XrefEntry::Type::Compressed, f2, f3, 0});
        }
    }
    return true;
}

} // namespace

bool readXref(QByteArrayView buf, XrefData& out, QString* why) {
    // The last startxref in the buffer is used; the token after its 9 letters must be an offset
    // strictly inside the buffer and above 0.
    const qsizetype sx = buf.lastIndexOf(QByteArrayView("startxref"));
    if (sx < 0) {
        *why = QStringLiteral("no startxref");
        return false;
    }
    Lexer lexer(buf, sx + 9);
    const Token first = lexer.next();
    if (first.type != Tok::Int || first.overflow || first.value <= 0 || first.value >= buf.size()) {
        *why = QStringLiteral("startxref gives no usable offset");
        return false;
    }
    // pending is a stack of section offsets still to read, and seen holds every offset read,
    // /XRefStm streams included, so a revisit is caught.
    std::vector<qint64> pending{first.value};
    std::unordered_set<qint64> seen;
    int sections = 0;
    while (!pending.empty()) {
        const qint64 offset = pending.back();
        pending.pop_back();
        // A chain that comes back to a section it has read is broken: which sections it
        // was meant to hold cannot be told, so the objects are found by a scan instead.
        if (seen.count(offset) != 0) {
            *why = QStringLiteral("the cross-reference chain loops");
            return false;
        }
        // sections counts every section popped, so more than kMaxSections ends the read even
        // without a loop.
        if (++sections > kMaxSections || offset < 0 || offset >= buf.size()) {
            *why = QStringLiteral("the cross-reference chain is broken");
            return false;
        }
        seen.insert(offset);
        Lexer at(buf, offset);
        const Token t = at.next();
        std::vector<qint64> prev;
        // A section is a classic table when it starts with the "xref" keyword; otherwise it must
        // be a cross-reference stream object.
        if (t.isKeyword(buf, "xref")) {
            std::optional<qint64> xrefStm;
            if (!readClassic(buf, at, out, prev, xrefStm, why))
                return false;
            // A hybrid file hides its compressed objects in this stream; they belong to the
            // same update as the table, so they come before the older sections.
            if (xrefStm && !seen.contains(*xrefStm)) {
                // Marked as seen before it is read, so a later link that points at this stream
                // counts as a loop.
                seen.insert(*xrefStm);
                if (*xrefStm <= 0 || *xrefStm >= buf.size() ||
                    !readStream(buf, *xrefStm, out, prev, why))
                    return false;
            }
        } else if (!readStream(buf, offset, out, prev, why)) {
            return false;
        }
        // Pushed in reverse so that the first /Prev is read next.
        for (auto it = prev.rbegin(); it != prev.rend(); ++it)
            pending.push_back(*it);
    }
    return true;
}

// Walks back from the "obj" at k over white space, generation digits, white space and
// object-number digits, then sets *numStart to the first digit; e.g. in "\n12 0 obj" it lands on
// the '1'. Runs are capped at 64 white bytes and 12 digits.
static bool headerBefore(QByteArrayView buf, qsizetype k, qsizetype* numStart) {
    // Backwards from "obj": white space, the generation, white space, the object number.
    qsizetype j = k - 1;
    auto digitsBack = [&](qsizetype& pos) {
        const qsizetype end = pos;
        while (pos >= 0 && buf[pos] >= '0' && buf[pos] <= '9' && end - pos < 12)
            --pos;
        return end - pos;
    };
    auto whiteBack = [&](qsizetype& pos) {
        const qsizetype end = pos;
        while (pos >= 0 && isWhite(buf[pos]) && end - pos < 64)
            --pos;
        return end - pos;
    };
    if (whiteBack(j) == 0 || digitsBack(j) == 0 || whiteBack(j) == 0 || digitsBack(j) == 0)
        return false;
    // The number must not be glued to a preceding regular character, so "x12 0 obj" is not taken
    // for a header.
    if (j >= 0 && isRegular(buf[j]))
        return false;
    *numStart = j + 1;
    return true;
}

void scanObjects(QByteArrayView buf, std::vector<ScannedObject>& objects, XrefData& trailer) {
    qsizetype pos = 0;
    for (;;) {
        const qsizetype k = buf.indexOf(QByteArrayView("obj"), pos);
        if (k < 0)
            break;
        pos = k + 3;
        // A match followed by a regular character is part of a longer word and is passed over.
        if (k + 3 < buf.size() && isRegular(buf[k + 3]))
            continue;
        qsizetype start = 0;
        if (!headerBefore(buf, k, &start))
            continue;
        IndirectObject obj;
        // The header must also parse as a whole indirect object; otherwise the search goes on
        // after this "obj".
        if (!parseIndirectAt(buf, start, obj, nullptr))
            continue;
        objects.push_back({obj.num, obj.gen, start});
        // Cross-reference streams found by the scan supply root and encryption in file order,
        // before the trailers read below.
        if (obj.hasStream && obj.value.get("Type") && obj.value.get("Type")->isName("XRef"))
            takeTrailer(obj.value, trailer, nullptr, nullptr);
        // Jumps past the parsed object, so nothing inside its stream data is searched; pos only
        // ever moves forward.
        pos = std::max(pos, obj.end);
    }
    // Trailers are read newest first, as the chain would be.
    qsizetype t = buf.size();
    // Each search starts one byte before the last match, so each "trailer" is visited once, from
    // the end of the buffer back to the start.
    while (t > 0) {
        t = buf.lastIndexOf(QByteArrayView("trailer"), t - 1);
        if (t < 0)
            break;
        // The dictionary is parsed from just after the 7 letters of "trailer"; text that does not
        // parse as a dictionary is passed over.
        Lexer lexer(buf, t + 7);
        const Object dict = parseValue(lexer);
        if (dict.isDict())
            takeTrailer(dict, trailer, nullptr, nullptr);
    }
}

} // namespace pdf
