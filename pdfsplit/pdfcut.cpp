#include "pdfsplit/pdfcut.h"

namespace pdf {

namespace {

// Destinations and actions are followed through a few indirect objects at most; deeper chains
// do not occur in real files and are left as they are.
constexpr int kMaxIndirection = 3;
// Field trees are shallow; deeper ones are taken as they are.
constexpr int kMaxFieldDepth = 32;

} // namespace

bool leadsOnward(const Object& value) {
    if (value.kind == Object::Kind::Array)
        return !value.items.empty() && value.items[0].kind == Object::Kind::Ref;
    return value.isDict() && (value.get("S") || value.get("D") || value.get("Kids"));
}

Edit removeEntryEdit(QByteArrayView text, const DictEntry& entry) {
    return {entry.keyBegin, nextTokenStart(text, entry.value.end), {}};
}

qsizetype Cutter::indexOf(qint64 num, int gen) const {
    const qsizetype i = m_doc.indexOf(num, gen);
    return i >= 0 && !m_doc.entry(i).is(ObjectEntry::Internal) ? i : -1;
}

bool Cutter::keeps(qint64 num, int gen) const {
    const qsizetype i = indexOf(num, gen);
    return i >= 0 && m_writable(i);
}

// An explicit destination names its page first; a destination dictionary holds one in /D.
bool Cutter::isDeadDestination(const Object& value, int depth) const {
    if (depth > kMaxIndirection)
        return false;
    switch (value.kind) {
    case Object::Kind::Ref: {
        const qsizetype i = indexOf(value.num, value.gen);
        return i >= 0 && isDeadDestination(m_doc.at(i).value, depth + 1);
    }
    case Object::Kind::Array:
        return !value.items.empty() && value.items[0].kind == Object::Kind::Ref &&
               !keeps(value.items[0].num, value.items[0].gen);
    case Object::Kind::Dict:
        if (const Object* d = value.get("D"))
            return isDeadDestination(*d, depth + 1);
        return false;
    default:
        return false;
    }
}

bool Cutter::isDeadAction(const Object& value, int depth) const {
    if (depth > kMaxIndirection)
        return false;
    if (value.kind == Object::Kind::Ref) {
        const qsizetype i = indexOf(value.num, value.gen);
        return i >= 0 && isDeadAction(m_doc.at(i).value, depth + 1);
    }
    if (!value.isDict())
        return false;
    const Object* s = value.get("S");
    const Object* d = value.get("D");
    return s && s->isName("GoTo") && d && isDeadDestination(*d, depth + 1);
}

bool Cutter::isDeadLink(qsizetype index) const {
    const Object& annot = m_doc.at(index).value;
    const Object* subtype = annot.isDict() ? annot.get("Subtype") : nullptr;
    if (!subtype || !subtype->isName("Link"))
        return false;
    const Object* dest = annot.get("Dest");
    const Object* action = annot.get("A");
    return (dest && isDeadDestination(*dest)) || (action && isDeadAction(*action));
}

// A form field whose widgets all sit on other pages is theirs: its value is another page's.
bool Cutter::hasWidgetHere(qsizetype field, int depth, QSet<qsizetype>& seen) const {
    const Object* kids = m_doc.at(field).value.get("Kids");
    if (!kids || kids->kind != Object::Kind::Array)
        return true; // a field without kids says nothing about where it is shown
    for (const Object& kid : kids->items) {
        if (kid.kind != Object::Kind::Ref)
            continue;
        const qsizetype k = indexOf(kid.num, kid.gen);
        if (k < 0 || seen.contains(k))
            continue;
        seen.insert(k);
        if (m_isAnnotation(k)) {
            if (m_writable(k))
                return true;
        } else if (depth < kMaxFieldDepth && m_doc.entry(k).is(ObjectEntry::HasKids) &&
                   hasWidgetHere(k, depth + 1, seen)) {
            return true;
        }
    }
    return false;
}

// In an array, an annotation of another page, a link to a page outside the file, or a form
// field shown only on other pages is left out.
bool Cutter::leftOut(qsizetype index) const {
    if (m_isAnnotation(index))
        return !m_writable(index) || isDeadLink(index);
    const ObjectEntry& e = m_doc.entry(index);
    if (!e.isPlainDict() || !e.is(ObjectEntry::HasKids))
        return false;
    const auto it = m_fieldHere.constFind(index);
    if (it != m_fieldHere.constEnd())
        return !*it;
    QSet<qsizetype> seen{index};
    const bool here = hasWidgetHere(index, 0, seen);
    m_fieldHere.insert(index, here);
    return !here;
}

void Cutter::walk(QByteArrayView text, const Object& value, CutResult& result, bool inArray) const {
    switch (value.kind) {
    case Object::Kind::Ref: {
        const qsizetype i = indexOf(value.num, value.gen);
        if (i < 0 && m_doc.indexOf(value.num, value.gen) < 0)
            result.missing.emplace_back(value.num, value.gen);
        if (inArray && i >= 0 && leftOut(i)) {
            result.edits.push_back({value.begin, value.end, {}});
            return;
        }
        if (i >= 0 && m_writable(i)) {
            result.follow.push_back(i);
            return;
        }
        // Elsewhere the reference reads as null, as a reference to nothing would.
        result.edits.push_back({value.begin, value.end, "null"});
        return;
    }
    case Object::Kind::Array:
        for (const Object& item : value.items)
            walk(text, item, result, true);
        return;
    case Object::Kind::Dict:
        for (const DictEntry& e : value.entries) {
            if ((e.key == "Dest" && isDeadDestination(e.value)) || isDeadAction(e.value))
                result.edits.push_back(removeEntryEdit(text, e));
            else
                walk(text, e.value, result, false);
        }
        return;
    default:
        return;
    }
}

} // namespace pdf
