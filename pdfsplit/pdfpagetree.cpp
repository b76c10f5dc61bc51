#include "pdfsplit/pdfpagetree.h"

#include <QSet>
#include <algorithm>

namespace pdf {

namespace {

const QByteArrayView kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

struct Frame {
    std::vector<Reference> kids;
    size_t next = 0;
    Attributes inherited;
};

PdfResult damaged(const QString& why) {
    return PdfResult::failure(PdfResult::Status::Damaged, why);
}

// The node's own inheritable values override those from above.
Attributes inheritFrom(const Attributes& above, const StoredObject& node) {
    Attributes result = above;
    for (QByteArrayView key : kInheritable) {
        const Object* v = node.value.get(key);
        if (!v || v->kind == Object::Kind::Null)
            continue;
        QByteArray text =
            QByteArrayView(node.text).sliced(v->begin, v->end - v->begin).toByteArray();
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const auto& kv) { return kv.first == key; });
        if (it != result.end())
            it->second = std::move(text);
        else
            result.emplace_back(key.toByteArray(), std::move(text));
    }
    return result;
}

bool kidsOf(const Object& node, std::vector<Reference>& kids) {
    const Object* k = node.get("Kids");
    if (!k || k->kind != Object::Kind::Array)
        return false;
    for (const Object& item : k->items) {
        if (item.kind != Object::Kind::Ref)
            return false;
        kids.push_back({item.num, item.gen});
    }
    return true;
}

} // namespace

bool isPageTreeNode(const Object& dict) {
    const Object* type = dict.get("Type");
    if (type && type->isName("Page"))
        return false;
    if (type && type->isName("Pages"))
        return true;
    return dict.get("Kids") != nullptr;
}

PdfResult walkPageTree(const Document& doc, Reference root, std::vector<PageEntry>& pages,
                       std::vector<qint64>* nodes) {
    pages.clear();
    const StoredObject* r = doc.resolve(root);
    if (!r || !r->value.isDict() || r->hasStream)
        return damaged(QStringLiteral("the page tree's root (object %1) is missing").arg(root.num));
    if (!isPageTreeNode(r->value))
        return PdfResult::failure(PdfResult::Status::Unsupported,
                                  QStringLiteral("the page tree's root is not a page tree node"));
    std::vector<Frame> stack(1);
    if (!kidsOf(r->value, stack[0].kids))
        return damaged(QStringLiteral("the page tree's root has no usable /Kids"));
    QSet<qint64> seen{root.num};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.kids.size()) {
            stack.pop_back();
            continue;
        }
        const Reference kid = top.kids[top.next++];
        const StoredObject* o = doc.resolve(kid);
        if (!o || !o->value.isDict() || o->hasStream)
            return damaged(
                QStringLiteral("the page tree names object %1, which is missing").arg(kid.num));
        const Object* type = o->value.get("Type");
        if (type && type->isName("Page") && o->value.get("Kids"))
            return damaged(
                QStringLiteral("object %1 is both a page and a page tree node").arg(kid.num));
        // A page listed twice is shown twice; a node reached twice would repeat or loop.
        if (seen.contains(kid.num))
            return damaged(
                QStringLiteral("the page tree reaches object %1 twice (a loop)").arg(kid.num));
        if (isPageTreeNode(o->value)) {
            seen.insert(kid.num);
            if (nodes)
                nodes->push_back(kid.num);
            Frame f;
            if (!kidsOf(o->value, f.kids))
                return damaged(
                    QStringLiteral("page tree node %1 has no usable /Kids").arg(kid.num));
            f.inherited = inheritFrom(top.inherited, *o);
            stack.push_back(std::move(f)); // invalidates top
            continue;
        }
        PageEntry page;
        page.num = o->num;
        page.gen = o->gen;
        for (const auto& kv : top.inherited)
            if (!o->value.get(kv.first))
                page.inherited.push_back(kv);
        pages.push_back(std::move(page));
    }
    return PdfResult::success();
}

} // namespace pdf
