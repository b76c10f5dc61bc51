/*
 * Indexes a PDF buffer as ObjectEntries sorted by object number and hands out parsed objects. load
 * reads the cross-reference data, or scans the whole file when that fails and recovery is allowed.
 * It then locates and checks the direct objects, sorts them by number, and adds the objects that
 * object streams hold. With Parsing::All every object is parsed up front and stays held. Otherwise
 * at() parses on demand into m_held: an LRU list m_recent with an estimated weight, which trim()
 * shrinks, sparing objects pinned by a Hold. Decoded object streams have their own small cache in
 * m_streams. addObject and replaceText store made texts in m_texts.
 */
#include "pdfsplit/pdfdocument.h"

#include "pdfsplit/pdfstream.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

namespace pdf {

namespace {

// What stays parsed between trims besides what is held: enough for the fonts and other resources
// that many pages share, so that they are not parsed again for every page.
constexpr qsizetype kKeptObjects = 1024;
// The limit on the estimated memory of held objects, as weightOf computes it.
constexpr qsizetype kKeptWeight = qsizetype(16) * 1024 * 1024;
// Decoded object streams kept: the objects of one page mostly sit in one or two of them.
constexpr qsizetype kKeptStreams = 4;
// The limit on the total bytes of cached decoded object streams.
constexpr qsizetype kKeptStreamBytes = qsizetype(32) * 1024 * 1024;

// Only white space and comments, and no end-of-file mark: bytes that belong with the next object.
bool isFiller(QByteArrayView gap) {
    // A gap over 4096 bytes, or one holding an end-of-file mark, stays with whatever precedes it.
    if (gap.size() > 4096 || gap.contains(QByteArrayView("%%EOF")))
        return false;
    Lexer lexer(gap);
    lexer.skipWhiteAndComments();
    // The gap is filler only if the lexer consumed all of it.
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
    // The head runs from the object's start up to the end of its dictionary. The lexer begins at
    // the dictionary's offset within it, skipping the "n g obj" header.
    const QByteArrayView head = buf.sliced(start, io.value.end - start);
    Lexer lexer(head, io.value.begin - start);
    const Object dict = parseValue(lexer);
    if (!dict.isDict())
        return {};
    // The length is the true size of the data. Example: 1200 bytes between streamBegin and
    // streamEnd give /Length 1200.
    const QByteArray length = ' ' + QByteArray::number(io.streamEnd - io.streamBegin);
    // The keyword is followed by "\n", so the data always starts on a new line.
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

qsizetype nodesOf(const Object& value) {
    // Counts the value itself plus every nested item and entry value, for weightOf's estimate.
    // Example: [1 [2 3]] gives 5.
    qsizetype n = 1;
    for (const Object& item : value.items)
        n += nodesOf(item);
    for (const DictEntry& e : value.entries)
        n += nodesOf(e.value);
    return n;
}

QByteArray compressedText(qint64 num, QByteArrayView value) {
    // Objects from object streams have generation 0, so their text is written with generation 0.
    return QByteArray::number(num) + " 0 obj\n" + value.toByteArray() + "\nendobj\n";
}

} // namespace

void Document::describeEntry(ObjectEntry& entry, const Object& value, bool hasStream) {
    // Flags and type are reset, because replaceText describes an existing entry again.
    entry.flags = 0;
    entry.type = ObjectEntry::Type::Other;
    if (hasStream)
        entry.flags |= ObjectEntry::Stream;
    if (!value.isDict())
        return;
    entry.flags |= ObjectEntry::Dict;
    if (value.get("Kids"))
        entry.flags |= ObjectEntry::HasKids;
    if (value.get("Annots"))
        entry.flags |= ObjectEntry::HasAnnots;
    using T = ObjectEntry::Type;
    for (const auto& [name, type] : {std::pair{"Page", T::Page}, std::pair{"Pages", T::Pages},
                                     std::pair{"Catalog", T::Catalog},
                                     std::pair{"ObjStm", T::ObjStm}, std::pair{"XRef", T::XRef}})
        if (isType(value, name))
            entry.type = type;
    // Only an XRef or ObjStm dictionary that really carries a stream is internal; one without a
    // stream stays an ordinary object.
    if (hasStream && (entry.type == T::XRef || entry.type == T::ObjStm))
        entry.flags |= ObjectEntry::Internal;
}

void Document::describe(StoredObject& obj) {
    obj.refs.clear();
    collectRefs(obj.value, obj.refs);
}

bool Document::setText(StoredObject& obj, QByteArray text, const LengthResolver& resolver) const {
    // Without a resolver from the caller, a /Length reference is resolved through the document's
    // own objects and must hold an integer.
    LengthResolver fromStore = [this](qint64 num, int gen) -> std::optional<qint64> {
        const StoredObject* l = resolve(num, gen);
        if (l && l->value.kind == Object::Kind::Int)
            return l->value.num;
        return std::nullopt;
    };
    IndirectObject io;
    // On a failed parse obj is left as it was.
    if (!parseIndirectAt(text, obj.lead, io, resolver ? resolver : fromStore))
        return false;
    obj.text = std::move(text);
    take(obj, io);
    return true;
}

void Document::take(StoredObject& obj, IndirectObject& io) {
    obj.value = std::move(io.value);
    obj.hasStream = io.hasStream;
    obj.streamBegin = io.streamBegin;
    obj.streamEnd = io.streamEnd;
    describe(obj);
}

qsizetype Document::indexOf(qint64 num) const {
    const auto sortedEnd = m_entries.begin() + m_sorted;
    // Binary search covers only the sorted prefix.
    const auto it = std::lower_bound(m_entries.begin(), sortedEnd, num,
                                     [](const ObjectEntry& e, qint64 n) { return e.num < n; });
    if (it != sortedEnd && it->num == num)
        return qsizetype(it - m_entries.begin());
    // Entries added since the last sortEntries (from object streams or addObject) are searched
    // linearly.
    for (qsizetype i = m_sorted; i < qsizetype(m_entries.size()); ++i)
        if (m_entries[i].num == num)
            return i;
    return -1;
}

// A /Length given by reference is read from the file; its object holds a plain number.
std::optional<qint64> Document::directLength(qint64 num, int gen) const {
    const qsizetype i = indexOf(num);
    if (i < 0)
        return std::nullopt;
    const ObjectEntry& e = m_entries[i];
    // Compressed and made objects are not at e.start in the buffer, so they cannot serve as a
    // length here.
    if (e.from == ObjectEntry::From::Compressed || e.from == ObjectEntry::From::Made)
        return std::nullopt;
    IndirectObject l;
    // The object must carry exactly the asked number and generation and be a plain integer. It is
    // parsed without a resolver, as its own value has no stream length.
    if (!parseIndirectAt(m_buf, e.start + e.lead, l, nullptr) || l.num != num || l.gen != gen ||
        l.value.kind != Object::Kind::Int)
        return std::nullopt;
    return l.value.num;
}

void Document::addEntry(ObjectEntry entry, StoredObject* parsed) {
    m_entries.push_back(entry);
    // m_loaded runs index for index with m_entries, but only when parsing everything.
    if (m_parseAll)
        m_loaded.push_back(std::move(*parsed));
}

void Document::sortEntries() {
    // Numbers repeat only among the objects of object streams, where the later definition is
    // the one that counts; later there means further into the file.
    const auto key = [&](qsizetype i) {
        // Within one number, entries sort by file position and then by position inside an object
        // stream, so the later definition comes last.
        return std::tuple(m_entries[i].num, m_entries[i].order, m_entries[i].sub);
    };
    std::vector<qsizetype> byNumber(m_entries.size());
    std::iota(byNumber.begin(), byNumber.end(), qsizetype(0));
    std::sort(byNumber.begin(), byNumber.end(),
              [&](qsizetype a, qsizetype b) { return key(a) < key(b); });
    // Put in that order in place, cycle by cycle: the entries of a long document are not
    // copied whole.
    const qsizetype n = qsizetype(byNumber.size());
    // Each cycle of the permutation is followed once: byNumber[j] names the old index that belongs
    // at j, and setting it to j marks it done. Example: [2,0,1] puts old 2 at 0, old 0 at 1 and
    // old 1 at 2.
    for (qsizetype k = 0; k < n; ++k) {
        if (byNumber[k] == k)
            continue;
        ObjectEntry entry = m_entries[k];
        StoredObject loaded = m_parseAll ? std::move(m_loaded[k]) : StoredObject();
        qsizetype j = k;
        for (;;) {
            const qsizetype from = byNumber[j];
            byNumber[j] = j;
            if (from == k) {
                m_entries[j] = entry;
                if (m_parseAll)
                    m_loaded[j] = std::move(loaded);
                break;
            }
            m_entries[j] = m_entries[from];
            if (m_parseAll)
                m_loaded[j] = std::move(m_loaded[from]);
            j = from;
        }
    }
    qsizetype kept = 0;
    for (qsizetype k = 0; k < n; ++k) {
        // Of several entries with one number only the last, the later definition, survives.
        if (k + 1 < n && m_entries[k + 1].num == m_entries[k].num)
            continue;
        if (kept != k) {
            m_entries[kept] = m_entries[k];
            if (m_parseAll)
                m_loaded[kept] = std::move(m_loaded[k]);
        }
        ++kept;
    }
    m_entries.resize(kept);
    if (m_parseAll)
        m_loaded.resize(kept);
    // Everything is sorted now, so indexOf needs no linear tail.
    m_sorted = kept;
}

bool Document::loadDirect(const std::vector<ScannedObject>& located, bool strict, QString* why) {
    const QByteArrayView buf = m_buf;
    // The objects by number, for a /Length given by reference, which is read from the source
    // (its object holds a plain number).
    std::vector<qsizetype> byNumber(located.size());
    std::iota(byNumber.begin(), byNumber.end(), qsizetype(0));
    std::sort(byNumber.begin(), byNumber.end(),
              [&](qsizetype a, qsizetype b) { return located[a].num < located[b].num; });
    // A referenced /Length is read straight from the source without a resolver. A number missing
    // from the located objects gives nullopt.
    const LengthResolver fromSource = [&](qint64 num, int gen) -> std::optional<qint64> {
        const auto it = std::lower_bound(byNumber.begin(), byNumber.end(), num,
                                         [&](qsizetype i, qint64 n) { return located[i].num < n; });
        if (it == byNumber.end() || located[*it].num != num)
            return std::nullopt;
        IndirectObject l;
        if (!parseIndirectAt(buf, located[*it].offset, l, nullptr) || l.num != num ||
            l.gen != gen || l.value.kind != Object::Kind::Int)
            return std::nullopt;
        return l.value.num;
    };
    m_entries.reserve(located.size());
    // Read on demand, an object is only looked at here: what it is, and where it ends.
    const int keep = m_parseAll ? kMaxDepth : 1;
    qsizetype prevEnd = -1;
    for (const ScannedObject& s : located) {
        IndirectObject io;
        QString err;
        const bool parsed = parseIndirectAt(buf, s.offset, io, fromSource, &err, keep);
        // From cross-reference data, any mismatch, or a wrong length or stream start in strict
        // mode, fails the load with a reason. In recovery only unparsable objects are skipped; an
        // object that parsed is kept under the number and generation it states.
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
        // Filler between the previous object's end and this object is counted into this object's
        // text, and lead records where the object itself begins. Example: prevEnd 100, object at
        // 103, gap "\r\n " gives start 100 and lead 3.
        if (prevEnd >= 0 && prevEnd <= io.begin &&
            isFiller(buf.sliced(prevEnd, io.begin - prevEnd)))
            start = prevEnd;
        if (m_firstOffset < 0 || io.begin < m_firstOffset)
            m_firstOffset = io.begin;
        ObjectEntry e;
        e.num = io.num;
        e.gen = quint16(io.gen);
        e.start = start;
        e.end = io.end;
        // Order is the file position; sortEntries and the catalog fallback use it to find the
        // later definition.
        e.order = io.begin;
        e.lead = qint32(io.begin - start);
        StoredObject obj;
        obj.num = io.num;
        obj.gen = io.gen;
        obj.lead = e.lead;
        obj.order = e.order;
        if (io.lengthWrong || io.badStreamStart) {
            QByteArray text = rebuiltStream(buf, start, io);
            // A stream that cannot be rebuilt or parsed again is dropped from the index.
            if (text.isEmpty() || !setText(obj, std::move(text), fromSource))
                continue;
            e.from = ObjectEntry::From::Rebuilt;
            describeEntry(e, obj.value, obj.hasStream);
        } else {
            // A missing endobj or a missing line end after it is recorded, so fileText can add the
            // bytes that belong there.
            if (!io.hasEndobj)
                e.from = ObjectEntry::From::NoEndobj;
            else if (!isWhite(buf[io.end - 1]))
                e.from = ObjectEntry::From::NoLineEnd;
            describeEntry(e, io.value, io.hasStream);
            if (m_parseAll) {
                // The text is the source's bytes from start: what was parsed there only moves.
                shiftSpans(io.value, start);
                obj.value = std::move(io.value);
                obj.hasStream = io.hasStream;
                obj.streamBegin = io.streamBegin - start;
                obj.streamEnd = io.streamEnd - start;
            }
        }
        if (m_parseAll && e.from != ObjectEntry::From::Rebuilt) {
            obj.text = fileText(e);
            describe(obj);
        }
        addEntry(e, &obj);
        // The maximum keeps prevEnd from moving back when offsets overlap.
        prevEnd = std::max(prevEnd, io.end);
    }
    return true;
}

void Document::loadCompressed(const XrefEntries* entries) {
    // Only the sorted prefix is searched, so load must call sortEntries first; streams are then
    // taken in file order.
    std::vector<qsizetype> streams;
    for (qsizetype i = 0; i < m_sorted; ++i)
        if (m_entries[i].is(ObjectEntry::Internal) &&
            m_entries[i].type == ObjectEntry::Type::ObjStm)
            streams.push_back(i);
    std::sort(streams.begin(), streams.end(),
              [&](qsizetype a, qsizetype b) { return m_entries[a].order < m_entries[b].order; });
    // Added once every stream has been read: until then a lookup by number sees only the
    // objects of the file itself.
    std::vector<ObjectEntry> found;
    std::vector<StoredObject> parsed;
    for (const qsizetype si : streams) {
        const StoredObject stm = parse(si, kMaxDepth);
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
        // /N and /First must be integers, with /First inside the decoded data.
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
            // Reading stops at the first bad pair. An object number must be positive and an offset
            // must lie within the data after /First.
            if (a.type != Tok::Int || b.type != Tok::Int || a.overflow || b.overflow ||
                a.value <= 0 || b.value < 0 || b.value > data.size() - first->num)
                break;
            pairs.emplace_back(a.value, first->num + b.value);
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto [num, begin] = pairs[i];
            if (num > kMaxObjectNumber)
                continue;
            // With cross-reference data, an object is taken only when that data places it in this
            // very stream.
            if (entries) {
                const auto e = entries->find(num);
                if (e == entries->end() || e->second.type != XrefEntry::Type::Compressed ||
                    e->second.offset != stmNum)
                    continue;
            } else if (indexOf(num) >= 0) {
                continue; // a direct definition found by the scan wins
            }
            // An object ends where the next one begins, if that offset is not smaller; otherwise
            // it ends at the end of the data.
            const qsizetype end = i + 1 < pairs.size() && pairs[i + 1].second >= begin
                                      ? pairs[i + 1].second
                                      : data.size();
            Lexer lexer(view.first(end), begin);
            const Object value = parseValue(lexer, 0, 1);
            if (value.kind == Object::Kind::Bad)
                continue;
            ObjectEntry e;
            e.num = num;
            e.start = value.begin;
            e.end = value.end;
            e.order = stmOrder;
            // sub is the 1-based position in the stream, breaking ties between entries of one
            // stream in sortEntries.
            e.sub = qint32(i) + 1;
            e.stream = stmNum;
            e.from = ObjectEntry::From::Compressed;
            if (m_parseAll) {
                StoredObject obj;
                obj.num = num;
                obj.order = stmOrder;
                obj.sub = e.sub;
                if (!setText(obj, compressedText(
                                      num, view.sliced(value.begin, value.end - value.begin))))
                    continue;
                parsed.push_back(std::move(obj));
            }
            // An object stream holds no stream data: what was read here is all there is to know.
            describeEntry(e, value, false);
            found.push_back(e);
        }
    }
    // These are appended past m_sorted and found by linear scan until load sorts once more.
    m_entries.insert(m_entries.end(), found.begin(), found.end());
    if (m_parseAll)
        std::move(parsed.begin(), parsed.end(), std::back_inserter(m_loaded));
}

PdfResult Document::load(QByteArrayView buf, bool allowRecovery, Parsing parsing) {
    // Every cached or derived state is reset, so one Document can load another buffer.
    m_buf = buf;
    m_parseAll = parsing == Parsing::All;
    m_entries.clear();
    m_sorted = 0;
    m_loaded.clear();
    m_texts.clear();
    m_root.reset();
    m_recovered = false;
    m_firstOffset = -1;
    m_missingReason.clear();
    m_held.clear();
    m_recent.clear();
    m_weight = 0;
    m_counts = {};
    m_streams.clear();

    XrefData xref;
    QString why;
    bool ok = readXref(buf, xref, &why);
    // An encrypted file is refused whatever readXref returned.
    if (xref.encrypted)
        return PdfResult::failure(PdfResult::Status::Encrypted,
                                  QStringLiteral("the PDF is encrypted"));
    if (ok) {
        // Only what the object streams hold is needed once the objects are found; a table of
        // every object goes before they are.
        XrefEntries compressed;
        std::vector<ScannedObject> located;
        located.reserve(xref.entries.size());
        for (const auto& [num, entry] : xref.entries) {
            if (entry.type == XrefEntry::Type::Direct)
                located.push_back({num, entry.gen, qsizetype(entry.offset)});
            else
                compressed.insert_or_assign(num, entry);
        }
        // The table is freed now that it has been split into direct and compressed objects.
        xref.entries = {};
        // Offset order lets loadDirect measure the gap between each object and the one before it.
        std::sort(
            located.begin(), located.end(),
            [](const ScannedObject& a, const ScannedObject& b) { return a.offset < b.offset; });
        ok = loadDirect(located, true, &why);
        located = {};
        if (ok) {
            // sortEntries must run first: loadCompressed looks for streams in the sorted prefix,
            // and it uses indexOf for direct definitions.
            m_root = xref.root;
            sortEntries();
            loadCompressed(&compressed);
        }
    }
    if (!ok) {
        if (!allowRecovery)
            return PdfResult::failure(PdfResult::Status::Damaged, why);
        // Whatever the failed strict pass indexed is discarded before the file is scanned.
        m_entries.clear();
        m_loaded.clear();
        m_sorted = 0;
        m_firstOffset = -1;
        m_recovered = true;
        std::vector<ScannedObject> found;
        XrefData trailer;
        scanObjects(buf, found, trailer);
        if (trailer.encrypted)
            return PdfResult::failure(PdfResult::Status::Encrypted,
                                      QStringLiteral("the PDF is encrypted"));
        // The last definition of a number wins, as an incremental update intends.
        std::unordered_map<qint64, qsizetype> last;
        // Of repeated numbers the scan's last occurrence wins, as later bytes belong to the later
        // update.
        for (qsizetype i = 0; i < qsizetype(found.size()); ++i)
            last.insert_or_assign(found[i].num, i);
        std::vector<ScannedObject> located;
        for (qsizetype i = 0; i < qsizetype(found.size()); ++i)
            if (last[found[i].num] == i)
                located.push_back(found[i]);
        // Recovery mode never fails; objects that cannot be read are just skipped.
        loadDirect(located, false, &why);
        m_root = trailer.root;
        sortEntries();
        loadCompressed(nullptr);
    }
    // Merges the entries from object streams into the sorted order, so every lookup uses binary
    // search again.
    sortEntries();
    if (m_parseAll) {
        for (qsizetype i = 0; i < qsizetype(m_loaded.size()); ++i) {
            m_loaded[i].index = i;
            Held& h = m_held[i];
            h.object = std::move(m_loaded[i]);
            // With Parsing::All each object is held with a count of 1, so no object is ever
            // released.
            h.holds = 1;
            m_recent.push_front(i);
            h.recent = m_recent.begin();
        }
        m_loaded.clear();
        m_counts.held = m_counts.peakHeld = qsizetype(m_held.size());
    }
    const qsizetype root = m_root ? indexOf(m_root->num, m_root->gen) : -1;
    // A missing, unknown or non-dictionary root falls back to the catalog defined last.
    if (root < 0 || !m_entries[root].isPlainDict()) {
        // Without a usable trailer the catalog is the object that says it is one.
        m_root.reset();
        std::pair<qint64, qint32> best{-1, 0};
        for (const ObjectEntry& e : m_entries)
            if (e.type == ObjectEntry::Type::Catalog && !e.is(ObjectEntry::Stream) &&
                std::pair(e.order, e.sub) >= best) {
                best = {e.order, e.sub};
                m_root = Reference{e.num, e.gen};
            }
    }
    return PdfResult::success();
}

QByteArray Document::fileText(const ObjectEntry& e) const {
    const QByteArrayView bytes = m_buf.sliced(e.start, e.end - e.start);
    switch (e.from) {
    case ObjectEntry::From::NoEndobj:
        return bytes.toByteArray() + "\nendobj\n";
    case ObjectEntry::From::NoLineEnd:
        return bytes.toByteArray() + '\n';
    default:
        // The file's bytes stay where they are; the object only looks at them.
        return QByteArray::fromRawData(bytes.data(), bytes.size());
    }
}

QByteArray Document::textOf(qsizetype index) const {
    const ObjectEntry& e = m_entries[index];
    const LengthResolver direct = [this](qint64 num, int gen) { return directLength(num, gen); };
    switch (e.from) {
    case ObjectEntry::From::Rebuilt: {
        IndirectObject io;
        // A rebuilt stream is not stored; it is rebuilt from the source each time its text is
        // asked for.
        if (!parseIndirectAt(m_buf, e.start + e.lead, io, direct, nullptr, 1))
            return {};
        return rebuiltStream(m_buf, e.start, io);
    }
    case ObjectEntry::From::Compressed: {
        const QByteArray* data = decoded(e.stream);
        // e.start and e.end are positions in the decoded stream; data too short for them yields an
        // empty text.
        if (!data || e.end > data->size())
            return {};
        return compressedText(e.num, QByteArrayView(*data).sliced(e.start, e.end - e.start));
    }
    case ObjectEntry::From::Made:
        return m_texts.at(index);
    default:
        return fileText(e);
    }
}

StoredObject Document::placed(qsizetype index) const {
    const ObjectEntry& e = m_entries[index];
    StoredObject obj;
    obj.num = e.num;
    obj.gen = e.gen;
    obj.index = index;
    obj.lead = e.lead;
    obj.order = e.order;
    obj.sub = e.sub;
    return obj;
}

StoredObject Document::parse(qsizetype index, int keep) const {
    StoredObject obj = placed(index);
    obj.text = textOf(index);
    // Counts every parse, cached or not, in the statistics.
    ++m_counts.parsed;
    // The text was read whole when the file was loaded; it reads the same now.
    IndirectObject io;
    if (!parseIndirectAt(
            obj.text, obj.lead, io, [this](qint64 num, int gen) { return directLength(num, gen); },
            nullptr, keep))
        return obj;
    take(obj, io);
    return obj;
}

StoredObject Document::outline(qsizetype index) const {
    return parse(index, 1);
}

const QByteArray* Document::decoded(qint64 streamNum) const {
    for (auto it = m_streams.begin(); it != m_streams.end(); ++it)
        if (it->first == streamNum) {
            // A cached stream moves to the front, so the least recently used ones are evicted
            // first.
            m_streams.splice(m_streams.begin(), m_streams, it);
            return &m_streams.front().second;
        }
    const qsizetype i = indexOf(streamNum);
    // Only an internal object stream is decoded; any other number gives nullptr.
    if (i < 0 || !m_entries[i].is(ObjectEntry::Internal) ||
        m_entries[i].type != ObjectEntry::Type::ObjStm)
        return nullptr;
    const StoredObject stm = parse(i, kMaxDepth);
    QByteArray data;
    if (decodeStream(
            stm.value,
            QByteArrayView(stm.text).sliced(stm.streamBegin, stm.streamEnd - stm.streamBegin), data,
            nullptr) != DecodeStatus::Ok)
        return nullptr;
    m_streams.emplace_front(streamNum, std::move(data));
    qsizetype bytes = 0;
    qsizetype count = 0;
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        bytes += it->second.size();
        ++count;
        // The newest stream is always kept, even when it alone exceeds the byte limit. Older ones
        // go once there are more than four or their total passes 32 MiB.
        if (count > 1 && (count > kKeptStreams || bytes > kKeptStreamBytes))
            it = m_streams.erase(it);
        else
            ++it;
    }
    return &m_streams.front().second;
}

Document::Held& Document::hold(qsizetype index) const {
    const auto it = m_held.find(index);
    if (it != m_held.end()) {
        // A held object moves to the front of the recency list; otherwise it is parsed in full and
        // its weight added to the total.
        m_recent.splice(m_recent.begin(), m_recent, it->second.recent);
        return it->second;
    }
    Held h;
    h.object = parse(index, kMaxDepth);
    h.weight = weightOf(h.object);
    m_weight += h.weight;
    m_recent.push_front(index);
    h.recent = m_recent.begin();
    Held& held = m_held.emplace(index, std::move(h)).first->second;
    m_counts.held = qsizetype(m_held.size());
    m_counts.peakHeld = std::max(m_counts.peakHeld, m_counts.held);
    return held;
}

qsizetype Document::weightOf(const StoredObject& obj) const {
    // Text taken straight from the buffer is not copied, so only made, rebuilt or compressed texts
    // count toward the weight.
    const bool ownText = obj.index < 0 || m_entries[obj.index].from != ObjectEntry::From::File;
    return qsizetype(sizeof(Held)) + (ownText ? obj.text.size() : 0) +
           nodesOf(obj.value) * qsizetype(sizeof(Object)) +
           qsizetype(obj.refs.size() * sizeof(obj.refs[0]));
}

const StoredObject& Document::at(qsizetype index) const {
    return hold(index).object;
}

// Walks from the least recent end, dropping objects no Hold pins until both the count and the
// weight are under their limits. With Parsing::All nothing is ever dropped.
void Document::trim() const {
    if (m_parseAll)
        return;
    auto it = m_recent.end();
    while (it != m_recent.begin() &&
           (qsizetype(m_held.size()) > kKeptObjects || m_weight > kKeptWeight)) {
        --it;
        const auto h = m_held.find(*it);
        if (h->second.holds > 0)
            continue;
        m_weight -= h->second.weight;
        // erase returns the following element, so the next decrement reaches the one before the
        // dropped object.
        it = m_recent.erase(it);
        m_held.erase(h);
    }
    m_counts.held = qsizetype(m_held.size());
}

Document::Hold::Hold(const Document& doc, qsizetype index) : m_doc(&doc), m_index(index) {
    // Holding parses the object if needed, and the count keeps trim from dropping it.
    ++doc.hold(index).holds;
}

Document::Hold::~Hold() {
    if (!m_doc)
        return;
    // The entry is looked up again by index, and a missing one is ignored.
    const auto it = m_doc->m_held.find(m_index);
    if (it != m_doc->m_held.end())
        --it->second.holds;
}

bool Document::addObject(qint64 num, int gen, QByteArray text) {
    // An existing number is refused.
    if (indexOf(num) >= 0)
        return false;
    StoredObject obj;
    obj.num = num;
    obj.gen = gen;
    if (!setText(obj, text))
        return false;
    ObjectEntry e;
    e.num = num;
    e.gen = quint16(gen);
    // The largest order makes a made object sort after every definition read from the file.
    e.order = std::numeric_limits<qint64>::max(); // written last
    e.from = ObjectEntry::From::Made;
    describeEntry(e, obj.value, obj.hasStream);
    m_texts[qsizetype(m_entries.size())] = std::move(text);
    // Appended past m_sorted, so indexOf finds it by linear scan.
    m_entries.push_back(e);
    return true;
}

bool Document::replaceText(qsizetype index, QByteArray text) {
    ObjectEntry& e = m_entries[index];
    StoredObject obj = placed(index);
    // The new text is parsed first; on failure the entry and its held copy stay unchanged.
    if (!setText(obj, text))
        return false;
    e.from = ObjectEntry::From::Made;
    describeEntry(e, obj.value, obj.hasStream);
    m_texts[index] = std::move(text);
    const auto it = m_held.find(index);
    if (it != m_held.end()) {
        // A held copy is swapped for the new parse and its weight recomputed, so trim's running
        // total stays right.
        m_weight -= it->second.weight;
        it->second.object = std::move(obj);
        it->second.weight = weightOf(it->second.object);
        m_weight += it->second.weight;
    }
    return true;
}

} // namespace pdf
