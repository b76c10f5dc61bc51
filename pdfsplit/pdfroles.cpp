/*
 * Gives each object of the source one Role and records which pages list which annotations.
 * classify marks page tree objects from three sources: objects typed Page or Pages, the inner
 * nodes and the pages. It then reads the /Annots of each page that has them and marks the objects
 * referred to as annotations, unless they already belong to the page tree. The sorted,
 * deduplicated annotationPages list lets listedOn find an annotation's pages by binary search.
 */
#include "pdfsplit/pdfroles.h"

#include <algorithm>
#include <limits>

namespace pdf {

bool Roles::listedOn(qsizetype annotation, const QSet<qint64>& pages) const {
    // Pairs sort by annotation first, so searching with the smallest possible page number lands on
    // the annotation's first pair, and the rest of its pairs follow.
    auto it = std::lower_bound(annotationPages.begin(), annotationPages.end(),
                               std::pair(annotation, std::numeric_limits<qint64>::min()));
    for (; it != annotationPages.end() && it->first == annotation; ++it)
        if (pages.contains(it->second))
            return true;
    return false;
}

Roles classify(const Document& doc, const std::vector<qsizetype>& pages,
               const std::vector<qint64>& nodes) {
    Roles r;
    r.role.assign(doc.size(), Role::Plain);
    // An index becomes -1 when the object is absent or marked Internal, so such objects never take
    // a role here.
    const auto usable = [&](qsizetype i) {
        return i >= 0 && !doc.entry(i).is(ObjectEntry::Internal) ? i : qsizetype(-1);
    };
    for (qsizetype i = 0; i < doc.size(); ++i) {
        const ObjectEntry& e = doc.entry(i);
        if (e.isPlainDict() &&
            (e.type == ObjectEntry::Type::Page || e.type == ObjectEntry::Type::Pages))
            r.role[i] = Role::PageTree;
    }
    for (qint64 num : nodes)
        if (const qsizetype i = usable(doc.indexOf(num)); i >= 0)
            r.role[i] = Role::PageTree;
    for (qsizetype p : pages)
        r.role[p] = Role::PageTree;

    for (qsizetype p : pages) {
        if (!doc.entry(p).is(ObjectEntry::HasAnnots))
            continue;
        const Object* annots = doc.at(p).value.get("Annots");
        if (annots && annots->kind == Object::Kind::Ref) {
            const StoredObject* list = doc.resolve(annots->num, annots->gen);
            annots = list && !list->hasStream ? &list->value : nullptr;
        }
        if (annots && annots->kind == Object::Kind::Array) {
            for (const Object& item : annots->items) {
                if (item.kind != Object::Kind::Ref)
                    continue;
                const qsizetype a = usable(doc.indexOf(item.num, item.gen));
                // An object already in the page tree keeps that role even when a page lists it as
                // an annotation. An annotation listed by two pages gets a pair for each.
                if (a < 0 || r.role[a] == Role::PageTree)
                    continue;
                r.role[a] = Role::Annotation;
                r.annotationPages.emplace_back(a, doc.entry(p).num);
            }
        }
        doc.trim();
    }
    // listedOn's binary search relies on this order; unique drops the pairs repeated when a page
    // lists the same annotation twice.
    std::sort(r.annotationPages.begin(), r.annotationPages.end());
    r.annotationPages.erase(std::unique(r.annotationPages.begin(), r.annotationPages.end()),
                            r.annotationPages.end());
    return r;
}

} // namespace pdf
