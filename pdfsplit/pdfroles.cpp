#include "pdfsplit/pdfroles.h"

#include <algorithm>

namespace pdf {

Roles classify(const Document& doc, const std::vector<qsizetype>& pages,
               const std::vector<qint64>& nodes) {
    const std::vector<StoredObject>& objects = doc.objects();
    Roles r;
    r.role.assign(objects.size(), Role::Plain);
    const auto indexOf = [&](const StoredObject* o) {
        return o && !o->internal ? qsizetype(o - objects.data()) : qsizetype(-1);
    };
    for (qsizetype i = 0; i < qsizetype(objects.size()); ++i) {
        const Object& v = objects[i].value;
        const Object* type = v.isDict() && !objects[i].hasStream ? v.get("Type") : nullptr;
        if (type && (type->isName("Page") || type->isName("Pages")))
            r.role[i] = Role::PageTree;
    }
    for (qint64 num : nodes)
        if (const qsizetype i = indexOf(doc.find(num)); i >= 0)
            r.role[i] = Role::PageTree;
    for (qsizetype p : pages)
        r.role[p] = Role::PageTree;

    for (qsizetype p : pages) {
        const Object* annots = objects[p].value.get("Annots");
        if (annots && annots->kind == Object::Kind::Ref) {
            const StoredObject* list = doc.resolve(annots->num, annots->gen);
            annots = list && !list->hasStream ? &list->value : nullptr;
        }
        if (!annots || annots->kind != Object::Kind::Array)
            continue;
        for (const Object& item : annots->items) {
            if (item.kind != Object::Kind::Ref)
                continue;
            const qsizetype a = indexOf(doc.resolve(item.num, item.gen));
            if (a < 0 || r.role[a] == Role::PageTree)
                continue;
            r.role[a] = Role::Annotation;
            std::vector<qint64>& owners = r.annotationPages[a];
            if (std::find(owners.begin(), owners.end(), objects[p].num) == owners.end())
                owners.push_back(objects[p].num);
        }
    }
    return r;
}

} // namespace pdf
