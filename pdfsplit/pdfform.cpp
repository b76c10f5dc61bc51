#include "pdfsplit/pdfform.h"

#include <QSet>
#include <algorithm>

namespace pdf {

namespace {

// Field trees are shallow; a deeper /Parent or /Kids chain is taken to loop.
constexpr int kMaxFieldDepth = 64;

const Object* arrayOf(const Document& doc, const Object* value) {
    if (value && value->kind == Object::Kind::Ref) {
        const StoredObject* o = doc.resolve(value->num, value->gen);
        value = o && !o->hasStream ? &o->value : nullptr;
    }
    return value && value->kind == Object::Kind::Array ? value : nullptr;
}

qsizetype indexOf(const Document& doc, const Object& ref) {
    if (ref.kind != Object::Kind::Ref)
        return -1;
    const qsizetype i = doc.indexOf(ref.num, ref.gen);
    return i >= 0 && !doc.entry(i).is(ObjectEntry::Internal) && doc.entry(i).isPlainDict() ? i : -1;
}

} // namespace

FormFields::FormFields(const Document& doc, const Object& form) {
    const Object* fields = arrayOf(doc, form.get("Fields"));
    if (!fields)
        return;
    // The fields are read one by one and let go again, however many the form has.
    std::vector<qsizetype> tops;
    for (const Object& item : fields->items)
        tops.push_back(indexOf(doc, item));
    // A node reached twice belongs to the first field that reaches it.
    std::vector<std::pair<qsizetype, int>> stack;
    for (const qsizetype top : tops) {
        if (top < 0 || m_top.contains(top))
            continue;
        m_rank.insert(top, m_rank.size());
        stack.assign(1, {top, 0});
        m_top.insert(top, top);
        while (!stack.empty()) {
            doc.trim();
            const auto [node, depth] = stack.back();
            stack.pop_back();
            const Object* kids = arrayOf(doc, doc.at(node).value.get("Kids"));
            if (!kids || depth >= kMaxFieldDepth)
                continue;
            for (const Object& kid : kids->items) {
                const qsizetype k = indexOf(doc, kid);
                if (k < 0 || m_top.contains(k))
                    continue;
                m_top.insert(k, top);
                stack.emplace_back(k, depth + 1);
            }
        }
    }
}

std::vector<qsizetype> FormFields::topFields(const Document& doc,
                                             const std::vector<const StoredObject*>& pages,
                                             const std::vector<char>& written) const {
    const auto writtenIndex = [&](const Object* ref) {
        const qsizetype i = ref ? indexOf(doc, *ref) : -1;
        return i >= 0 && written[i] ? i : qsizetype(-1);
    };
    std::vector<qsizetype> listed; // reached from /Fields
    std::vector<qsizetype> others; // reached through /Parent only
    QSet<qsizetype> taken;
    const auto add = [&](std::vector<qsizetype>& to, qsizetype field) {
        if (!taken.contains(field)) {
            taken.insert(field);
            to.push_back(field);
        }
    };
    for (const StoredObject* page : pages) {
        const Object* annots = arrayOf(doc, page->value.get("Annots"));
        if (!annots)
            continue;
        for (const Object& item : annots->items) {
            const qsizetype w = writtenIndex(&item);
            if (w < 0)
                continue;
            const Object* subtype = doc.at(w).value.get("Subtype");
            if (!subtype || !subtype->isName("Widget"))
                continue;
            // The field /Fields leads to, as a viewer finds it; failing that, the top of the
            // /Parent chain. A widget without a parent is a field of its own only when it says
            // what field.
            if (const auto inTree = m_top.constFind(w); inTree != m_top.constEnd()) {
                add(listed, *inTree);
                continue;
            }
            qsizetype top = w;
            for (int depth = 0; depth < kMaxFieldDepth; ++depth) {
                const qsizetype up = writtenIndex(doc.at(top).value.get("Parent"));
                if (up < 0)
                    break;
                top = up;
            }
            if (const auto inTree = m_top.constFind(top); inTree != m_top.constEnd())
                add(listed, *inTree);
            else if (top != w || doc.at(w).value.get("FT") || doc.at(w).value.get("T"))
                add(others, top);
        }
    }
    std::sort(listed.begin(), listed.end(),
              [&](qsizetype a, qsizetype b) { return m_rank.value(a) < m_rank.value(b); });
    listed.insert(listed.end(), others.begin(), others.end());
    return listed;
}

} // namespace pdf
