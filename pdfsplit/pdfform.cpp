#include "pdfsplit/pdfform.h"

#include <algorithm>

namespace pdf {

namespace {

// Field trees are shallow; a deeper /Parent chain is taken to loop.
constexpr int kMaxFieldDepth = 64;

} // namespace

std::vector<qsizetype> topFields(const Document& doc, const std::vector<const StoredObject*>& pages,
                                 const std::vector<char>& written) {
    const std::vector<StoredObject>& objects = doc.objects();
    const auto writtenIndex = [&](const Object* ref) {
        if (!ref || ref->kind != Object::Kind::Ref)
            return qsizetype(-1);
        const StoredObject* o = doc.resolve(ref->num, ref->gen);
        const qsizetype i = o ? qsizetype(o - objects.data()) : qsizetype(-1);
        return i >= 0 && written[i] && o->value.isDict() ? i : qsizetype(-1);
    };
    std::vector<qsizetype> tops;
    for (const StoredObject* page : pages) {
        const Object* annots = page->value.get("Annots");
        if (annots && annots->kind == Object::Kind::Ref) {
            const StoredObject* list = doc.resolve(annots->num, annots->gen);
            annots = list && !list->hasStream ? &list->value : nullptr;
        }
        if (!annots || annots->kind != Object::Kind::Array)
            continue;
        for (const Object& item : annots->items) {
            const qsizetype w = writtenIndex(&item);
            if (w < 0)
                continue;
            const Object* subtype = objects[w].value.get("Subtype");
            if (!subtype || !subtype->isName("Widget"))
                continue;
            qsizetype top = w;
            for (int depth = 0; depth < kMaxFieldDepth; ++depth) {
                const qsizetype up = writtenIndex(objects[top].value.get("Parent"));
                if (up < 0)
                    break;
                top = up;
            }
            // A widget without a parent is a field of its own only when it says what field.
            if (top == w && !objects[w].value.get("FT") && !objects[w].value.get("T"))
                continue;
            if (std::find(tops.begin(), tops.end(), top) == tops.end())
                tops.push_back(top);
        }
    }
    return tops;
}

} // namespace pdf
