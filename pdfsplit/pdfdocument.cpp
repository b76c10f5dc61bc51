#include "pdfsplit/pdfdocument.h"

#include "pdfsplit/pdfstream.h"

#include <QSet>
#include <algorithm>

namespace pdf {

namespace {

// Only white space and comments, and no end-of-file mark: bytes that belong with the next object.
bool isFiller(QByteArrayView gap) {
    if (gap.size() > 4096 || gap.contains(QByteArrayView("%%EOF")))
        return false;
    Lexer lexer(gap);
    lexer.skipWhiteAndComments();
    return lexer.pos() == gap.size();
}

bool isType(const Object& value, QByteArrayView type) {
    const Object* t = value.isDict() ? value.get("Type") : nullptr;
    return t && t->isName(type);
}

// A stream whose /Length is wrong or whose data does not start on a new line is written anew:
// a copy must say how long its data really is, or readers of the new file stumble where the
// source made them stumble.
QByteArray rebuiltStream(QByteArrayView buf, qsizetype start, const IndirectObject& io) {
    const QByteArrayView head = buf.sliced(start, io.value.end - start);
    Lexer lexer(head, io.value.begin - start);
    const Object dict = parseValue(lexer);
    if (!dict.isDict())
        return {};
    const QByteArray length = ' ' + QByteArray::number(io.streamEnd - io.streamBegin);
    return applyEdits(head, {setKeyEdit(head, dict, "Length", length)}) + "\nstream\n" +
           buf.sliced(io.streamBegin, io.streamEnd - io.streamBegin).toByteArray() +
           "\nendstream\nendobj\n";
}

// Spans read from a buffer, made positions in a text that starts at `by` in that buffer.
void shiftSpans(Object& value, qsizetype by) {
    value.begin -= by;
    value.end -= by;
    for (Object& item : value.items)
        shiftSpans(item, by);
    for (DictEntry& e : value.entries) {
        e.keyBegin -= by;
        e.keyEnd -= by;
        shiftSpans(e.value, by);
    }
}

} // namespace

void Document::add(StoredObject obj) {
    const auto it = m_index.constFind(obj.num);
    if (it != m_index.constEnd()) {
        m_objects[*it] = std::move(obj);
        return;
    }
    m_index.insert(obj.num, qsizetype(m_objects.size()));
    m_objects.push_back(std::move(obj));
}

bool Document::setText(StoredObject& obj, QByteArray text, const LengthResolver& resolver) {
    LengthResolver fromStore = [this](qint64 num, int gen) -> std::optional<qint64> {
        const StoredObject* l = resolve(num, gen);
        if (l && l->value.kind == Object::Kind::Int)
            return l->value.num;
        return std::nullopt;
    };
    IndirectObject io;
    if (!parseIndirectAt(text, obj.lead, io, resolver ? resolver : fromStore))
        return false;
    obj.text = std::move(text);
    obj.value = std::move(io.value);
    obj.hasStream = io.hasStream;
    obj.streamBegin = io.streamBegin;
    obj.streamEnd = io.streamEnd;
    describe(obj);
    return true;
}

void Document::describe(StoredObject& obj) {
    obj.internal = obj.hasStream && (isType(obj.value, "XRef") || isType(obj.value, "ObjStm"));
    obj.refs.clear();
    collectRefs(obj.value, obj.refs);
}

bool Document::loadDirect(QByteArrayView buf, const std::vector<ScannedObject>& located,
                          bool strict, QString* why) {
    QHash<qint64, qsizetype> offsets;
    for (const ScannedObject& s : located)
        offsets.insert(s.num, s.offset);
    // A /Length given by reference is read from the source; its object holds a plain number.
    const LengthResolver fromSource = [&](qint64 num, int gen) -> std::optional<qint64> {
        const auto it = offsets.constFind(num);
        if (it == offsets.constEnd())
            return std::nullopt;
        IndirectObject l;
        if (!parseIndirectAt(buf, *it, l, nullptr) || l.num != num || l.gen != gen ||
            l.value.kind != Object::Kind::Int)
            return std::nullopt;
        return l.value.num;
    };
    qsizetype prevEnd = -1;
    for (const ScannedObject& s : located) {
        IndirectObject io;
        QString err;
        const bool parsed = parseIndirectAt(buf, s.offset, io, fromSource, &err);
        if (!parsed || io.num != s.num || io.gen != s.gen || !io.hasEndobj ||
            (strict && (io.lengthWrong || io.badStreamStart))) {
            if (strict) {
                *why = parsed ? QStringLiteral("object %1 is not where the cross-reference data "
                                               "says")
                                    .arg(s.num)
                              : err;
                return false;
            }
            if (!parsed)
                continue;
        }
        qsizetype start = io.begin;
        if (prevEnd >= 0 && prevEnd <= io.begin &&
            isFiller(buf.sliced(prevEnd, io.begin - prevEnd)))
            start = prevEnd;
        if (m_firstOffset < 0 || io.begin < m_firstOffset)
            m_firstOffset = io.begin;
        QByteArray text = io.lengthWrong || io.badStreamStart
                              ? rebuiltStream(buf, start, io)
                              : buf.sliced(start, io.end - start).toByteArray();
        if (text.isEmpty())
            continue;
        if (!io.hasEndobj && !io.lengthWrong && !io.badStreamStart)
            text += "\nendobj\n";
        else if (!isWhite(text.back()))
            text += '\n';
        StoredObject obj;
        obj.num = io.num;
        obj.gen = io.gen;
        obj.lead = io.begin - start;
        obj.order = io.begin;
        if (io.lengthWrong || io.badStreamStart) {
            if (!setText(obj, std::move(text), fromSource))
                continue;
        } else {
            // The text is the source's bytes from start: what was parsed there only moves.
            shiftSpans(io.value, start);
            obj.text = std::move(text);
            obj.value = std::move(io.value);
            obj.hasStream = io.hasStream;
            obj.streamBegin = io.streamBegin - start;
            obj.streamEnd = io.streamEnd - start;
            describe(obj);
        }
        add(std::move(obj));
        prevEnd = std::max(prevEnd, io.end);
    }
    return true;
}

void Document::loadCompressed(const QHash<qint64, XrefEntry>* entries) {
    std::vector<qsizetype> streams;
    for (qsizetype i = 0; i < qsizetype(m_objects.size()); ++i)
        if (m_objects[i].internal && isType(m_objects[i].value, "ObjStm"))
            streams.push_back(i);
    std::sort(streams.begin(), streams.end(),
              [&](qsizetype a, qsizetype b) { return m_objects[a].order < m_objects[b].order; });
    QSet<qint64> direct;
    for (const StoredObject& o : m_objects)
        direct.insert(o.num);
    for (const qsizetype si : streams) {
        const StoredObject& stm = m_objects[si];
        const qint64 stmNum = stm.num;
        const qsizetype stmOrder = stm.order;
        QByteArray data;
        QString why;
        if (decodeStream(
                stm.value,
                QByteArrayView(stm.text).sliced(stm.streamBegin, stm.streamEnd - stm.streamBegin),
                data, &why) != DecodeStatus::Ok) {
            m_missingReason = QStringLiteral("object stream %1: %2").arg(stmNum).arg(why);
            continue;
        }
        const Object* n = stm.value.get("N");
        const Object* first = stm.value.get("First");
        if (!n || !first || n->kind != Object::Kind::Int || first->kind != Object::Kind::Int ||
            first->num < 0 || first->num > data.size()) {
            m_missingReason = QStringLiteral("object stream %1 is malformed").arg(stmNum);
            continue;
        }
        const QByteArrayView view(data);
        std::vector<std::pair<qint64, qint64>> pairs;
        Lexer head(view.first(first->num));
        for (qint64 i = 0; i < n->num; ++i) {
            const Token a = head.next();
            const Token b = head.next();
            if (a.type != Tok::Int || b.type != Tok::Int || a.overflow || b.overflow ||
                a.value <= 0 || b.value < 0 || b.value > data.size() - first->num)
                break;
            pairs.emplace_back(a.value, first->num + b.value);
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto [num, begin] = pairs[i];
            if (num > kMaxObjectNumber)
                continue;
            if (entries) {
                const auto e = entries->constFind(num);
                if (e == entries->constEnd() || e->type != XrefEntry::Type::Compressed ||
                    e->offset != stmNum)
                    continue;
            } else if (direct.contains(num)) {
                continue; // a direct definition found by the scan wins
            }
            const qsizetype end = i + 1 < pairs.size() && pairs[i + 1].second >= begin
                                      ? pairs[i + 1].second
                                      : data.size();
            Lexer lexer(view.first(end), begin);
            const Object value = parseValue(lexer);
            if (value.kind == Object::Kind::Bad)
                continue;
            QByteArray text = QByteArray::number(num) + " 0 obj\n" +
                              view.sliced(value.begin, value.end - value.begin).toByteArray() +
                              "\nendobj\n";
            StoredObject obj;
            obj.num = num;
            obj.order = stmOrder;
            obj.sub = qsizetype(i) + 1;
            if (setText(obj, std::move(text)))
                add(std::move(obj));
        }
    }
}

PdfResult Document::load(QByteArrayView buf, bool allowRecovery) {
    m_objects.clear();
    m_index.clear();
    m_root.reset();
    m_recovered = false;
    m_firstOffset = -1;
    m_missingReason.clear();

    XrefData xref;
    QString why;
    bool ok = readXref(buf, xref, &why);
    if (xref.encrypted)
        return PdfResult::failure(PdfResult::Status::Encrypted,
                                  QStringLiteral("the PDF is encrypted"));
    if (ok) {
        std::vector<ScannedObject> located;
        for (auto it = xref.entries.cbegin(); it != xref.entries.cend(); ++it)
            if (it->type == XrefEntry::Type::Direct)
                located.push_back({it.key(), it->gen, qsizetype(it->offset)});
        std::sort(
            located.begin(), located.end(),
            [](const ScannedObject& a, const ScannedObject& b) { return a.offset < b.offset; });
        ok = loadDirect(buf, located, true, &why);
        if (ok) {
            m_root = xref.root;
            loadCompressed(&xref.entries);
        }
    }
    if (!ok) {
        if (!allowRecovery)
            return PdfResult::failure(PdfResult::Status::Damaged, why);
        m_objects.clear();
        m_index.clear();
        m_firstOffset = -1;
        m_recovered = true;
        std::vector<ScannedObject> found;
        XrefData trailer;
        scanObjects(buf, found, trailer);
        if (trailer.encrypted)
            return PdfResult::failure(PdfResult::Status::Encrypted,
                                      QStringLiteral("the PDF is encrypted"));
        // The last definition of a number wins, as an incremental update intends.
        QHash<qint64, qsizetype> last;
        for (qsizetype i = 0; i < qsizetype(found.size()); ++i)
            last.insert(found[i].num, i);
        std::vector<ScannedObject> located;
        for (qsizetype i = 0; i < qsizetype(found.size()); ++i)
            if (last.value(found[i].num) == i)
                located.push_back(found[i]);
        loadDirect(buf, located, false, &why);
        m_root = trailer.root;
        loadCompressed(nullptr);
    }
    const StoredObject* root = m_root ? resolve(*m_root) : nullptr;
    if (!root || !root->value.isDict() || root->hasStream) {
        // Without a usable trailer the catalog is the object that says it is one.
        m_root.reset();
        qsizetype best = -1;
        for (const StoredObject& o : m_objects)
            if (isType(o.value, "Catalog") && !o.hasStream && o.order >= best) {
                best = o.order;
                m_root = Reference{o.num, o.gen};
            }
    }
    return PdfResult::success();
}

} // namespace pdf
