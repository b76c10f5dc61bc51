/*
 * Reads a document's page label number tree into ranges sorted by first page index. It tells which
 * range and number label a given page, and writes a new label tree for a chosen list of pages.
 * load walks /Nums and /Kids through readNode and addRange. labelOf and treeFor rely on the sorted
 * ranges with no duplicate keys, so load must run first. Each value is read together with the text
 * that holds it, because string spans are positions in that text.
 */
#include "pdfsplit/pdflabels.h"

#include <algorithm>
#include <limits>

namespace pdf {

namespace {

// Label trees are shallow; a deeper one is taken to loop.
constexpr int kMaxTreeDepth = 32;

// A value paired with the text its spans point into: the outer text for a direct value, or the
// referenced object's own text.
struct Held {
    QByteArrayView text;
    const Object* value = nullptr;
};

// A value, or the object a reference names, with the text that holds it.
Held resolved(const Document& doc, QByteArrayView text, const Object& value) {
    if (value.kind != Object::Kind::Ref)
        return {text, &value};
    const StoredObject* o = doc.resolve(value.num, value.gen);
    // A missing object, a stream or a reference to another generation gives an empty result, which
    // callers skip.
    if (!o || o->hasStream)
        return {};
    return {o->text, &o->value};
}

bool isStyle(const QByteArray& s) {
    return s == "D" || s == "R" || s == "r" || s == "A" || s == "a";
}

struct Written {
    QByteArray style;
    QByteArray prefix;
    qint64 number = 1;
};

QByteArray labelDict(const Written& w) {
    QByteArray d = "<<";
    if (!w.style.isEmpty())
        d += "/S/" + w.style;
    if (!w.prefix.isEmpty())
        d += "/P" + w.prefix;
    // /St is written only together with a style, and only when it is not 1. The prefix bytes are
    // written as they were taken from the source text.
    if (!w.style.isEmpty() && w.number != 1)
        d += "/St " + QByteArray::number(w.number);
    return d + ">>";
}

} // namespace

void PageLabels::load(const Document& doc, QByteArrayView text, const Object& value) {
    m_ranges.clear();
    std::vector<qint64> seen;
    readNode(doc, text, value, 0, seen);
    // A key given twice keeps its first range, in the order of the tree.
    std::stable_sort(m_ranges.begin(), m_ranges.end(),
                     [](const Range& a, const Range& b) { return a.first < b.first; });
    m_ranges.erase(std::unique(m_ranges.begin(), m_ranges.end(),
                               [](const Range& a, const Range& b) { return a.first == b.first; }),
                   m_ranges.end());
}

void PageLabels::readNode(const Document& doc, QByteArrayView text, const Object& node, int depth,
                          std::vector<qint64>& seen) {
    if (depth > kMaxTreeDepth)
        return;
    if (node.kind == Object::Kind::Ref) {
        // Object numbers already visited stop a reference loop; direct nodes are bounded only by
        // the depth limit.
        if (std::find(seen.begin(), seen.end(), node.num) != seen.end())
            return;
        seen.push_back(node.num);
    }
    const Held h = resolved(doc, text, node);
    if (!h.value || !h.value->isDict())
        return;
    if (const Object* nums = h.value->get("Nums"); nums && nums->kind == Object::Kind::Array) {
        // Keys and values alternate; a trailing key without a value, or a negative or non-integer
        // key, is skipped.
        for (size_t i = 0; i + 1 < nums->items.size(); i += 2) {
            const Object& key = nums->items[i];
            if (key.kind == Object::Kind::Int && key.num >= 0)
                addRange(doc, h.text, key.num, nums->items[i + 1]);
        }
    }
    if (const Object* kids = h.value->get("Kids"); kids && kids->kind == Object::Kind::Array)
        for (const Object& kid : kids->items)
            readNode(doc, h.text, kid, depth + 1, seen);
}

void PageLabels::addRange(const Document& doc, QByteArrayView text, qint64 first,
                          const Object& value) {
    const Held h = resolved(doc, text, value);
    if (!h.value || !h.value->isDict())
        return;
    Range r;
    r.first = first;
    if (const Object* s = h.value->get("S")) {
        const Held style = resolved(doc, h.text, *s);
        // A style a viewer does not know gives labels without a number, as no style does.
        if (style.value && style.value->kind == Object::Kind::Name && isStyle(style.value->name))
            r.style = style.value->name;
    }
    if (const Object* p = h.value->get("P")) {
        const Held prefix = resolved(doc, h.text, *p);
        if (prefix.value && prefix.value->kind == Object::Kind::String)
            r.prefix =
                prefix.text.sliced(prefix.value->begin, prefix.value->end - prefix.value->begin)
                    .toByteArray();
    }
    if (const Object* st = h.value->get("St")) {
        const Held start = resolved(doc, h.text, *st);
        if (start.value && start.value->kind == Object::Kind::Int && start.value->num >= 1)
            r.start = start.value->num;
    }
    m_ranges.push_back(std::move(r));
}

PageLabels::Label PageLabels::labelOf(qint64 index) const {
    // The last range whose first page is at or before index covers it; an index before every range
    // has no label.
    const auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
                                        [](qint64 i, const Range& r) { return i < r.first; });
    if (after == m_ranges.begin())
        return {};
    const Range& r = *(after - 1);
    qint64 number = 0;
    // For example, a range with first 10 and start 3 gives page 12 the number 5; a sum past the
    // qint64 range is clamped to its maximum.
    if (__builtin_add_overflow(r.start, index - r.first, &number))
        number = std::numeric_limits<qint64>::max();
    return {&r, number};
}

QByteArray PageLabels::treeFor(const std::vector<qint64>& pageIndices) const {
    if (m_ranges.empty())
        return {};
    QByteArray nums;
    bool any = false;
    Written last;
    // j is the page's place in the new file, and pageIndices[j] is its index in the source.
    for (size_t j = 0; j < pageIndices.size(); ++j) {
        const Label l = labelOf(pageIndices[j]);
        Written w;
        if (l.range) {
            w = {l.range->style, l.range->prefix, l.number};
        } else if (any) {
            // A page the source leaves unlabelled shows its place in the file, as it would
            // without any labels.
            w = {"D", {}, qint64(j) + 1};
        } else {
            // Leading pages with no range get no key, since no labelled page comes before them.
            continue;
        }
        // A page needs no new key when the previous key already yields its label by counting on; a
        // range without a style never continues. For example, source pages 4, 5 and 9 under one
        // decimal range from page 0 starting at 1 have labels 5, 6 and 10. That gives 0 <</S/D/St
        // 5>> 2 <</S/D/St 10>>.
        const bool continues = any && !w.style.isEmpty() && w.style == last.style &&
                               w.prefix == last.prefix && w.number - 1 == last.number;
        if (!continues) {
            if (any)
                nums += ' ';
            nums += QByteArray::number(qint64(j)) + ' ' + labelDict(w);
        }
        any = true;
        last = std::move(w);
    }
    // If no page got a label, no tree is written.
    if (!any)
        return {};
    return "<</Nums[" + nums + "]>>";
}

} // namespace pdf
