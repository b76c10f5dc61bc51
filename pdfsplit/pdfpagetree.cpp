/*
 * Walks a document's page tree depth first with an explicit stack, one Frame per node being read,
 * gathering the leaf pages in order, the numbers of the inner nodes, and the attribute sets pages
 * inherit. Each Frame holds a node's kids, read from the node's text, and an index into
 * tree.inherited that its kids inherit. A node without inheritable keys of its own shares its
 * parent's set instead of adding a copy. Any missing object, unusable /Kids or node reached twice
 * ends the walk as Damaged.
 */
#include "pdfsplit/pdfpagetree.h"

#include <QSet>
#include <algorithm>

namespace pdf {

namespace {

// The keys a page takes from the nearest node above it that sets them.
const QByteArrayView kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

struct Frame {
    std::vector<Reference> kids;
    size_t next = 0;
    // -1 means no node above has set any inheritable key.
    qint32 inherits = -1;
};

PdfResult damaged(const QString& why) {
    return PdfResult::failure(PdfResult::Status::Damaged, why);
}

// The node's own inheritable values override those from above; a node without any shares the
// set of the node above it.
qint32 inheritFrom(std::vector<Attributes>& sets, qint32 above, const StoredObject& node) {
    // Values are kept as the raw text written in the node: above {MediaBox} plus a node with
    // /Rotate 90 gives a new set with both.
    Attributes result = above < 0 ? Attributes() : sets[above];
    bool own = false;
    for (QByteArrayView key : kInheritable) {
        const Object* v = node.value.get(key);
        // A null value counts as absent and does not override the set above.
        if (!v || v->kind == Object::Kind::Null)
            continue;
        own = true;
        QByteArray text =
            QByteArrayView(node.text).sliced(v->begin, v->end - v->begin).toByteArray();
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const auto& kv) { return kv.first == key; });
        if (it != result.end())
            it->second = std::move(text);
        else
            result.emplace_back(key.toByteArray(), std::move(text));
    }
    if (!own)
        return above;
    sets.push_back(std::move(result));
    return qint32(sets.size() - 1);
}

// The kids of a node read from its text one by one: a node may list thousands of pages, and they
// need not be held as parsed values.
bool kidsOf(const StoredObject& node, std::vector<Reference>& kids) {
    const Object* k = node.value.get("Kids");
    if (!k || k->kind != Object::Kind::Array)
        return false;
    // The array is read again from its bytes, so its items are found even when its parse stored
    // none.
    Lexer lexer(node.text, k->begin);
    lexer.next(); // the "["
    for (;;) {
        Lexer ahead = lexer;
        // A copy peeks at the next token so "]" is not consumed; the span check stops the loop at
        // the array's end.
        if (ahead.next().type == Tok::ArrayClose || lexer.pos() >= k->end)
            return true;
        const Object item = parseValue(lexer, 2, 2);
        // Any item that is not a reference makes the whole /Kids unusable.
        if (item.kind != Object::Kind::Ref)
            return false;
        kids.push_back({item.num, item.gen});
    }
}

} // namespace

bool isPageTreeNode(const ObjectEntry& entry) {
    // A Page type wins over a /Kids key; otherwise a Pages type or a /Kids key marks a node.
    if (entry.type == ObjectEntry::Type::Page)
        return false;
    if (entry.type == ObjectEntry::Type::Pages)
        return true;
    return entry.is(ObjectEntry::HasKids);
}

PdfResult walkPageTree(const Document& doc, Reference root, PageTree& tree) {
    // Cleared first; after a failure the tree keeps what was gathered up to that point.
    tree = {};
    const qsizetype r = doc.indexOf(root.num, root.gen);
    if (r < 0 || !doc.entry(r).isPlainDict())
        return damaged(QStringLiteral("the page tree's root (object %1) is missing").arg(root.num));
    if (!isPageTreeNode(doc.entry(r)))
        return PdfResult::failure(PdfResult::Status::Unsupported,
                                  QStringLiteral("the page tree's root is not a page tree node"));
    std::vector<Frame> stack(1);
    if (!kidsOf(doc.outline(r), stack[0].kids))
        return damaged(QStringLiteral("the page tree's root has no usable /Kids"));
    // Holds the root and inner nodes only, so pages may repeat but no node is entered twice.
    QSet<qint64> seen{root.num};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.kids.size()) {
            stack.pop_back();
            continue;
        }
        const Reference kid = top.kids[top.next++];
        const qsizetype k = doc.indexOf(kid.num, kid.gen);
        if (k < 0 || !doc.entry(k).isPlainDict())
            return damaged(
                QStringLiteral("the page tree names object %1, which is missing").arg(kid.num));
        const ObjectEntry& e = doc.entry(k);
        if (e.type == ObjectEntry::Type::Page && e.is(ObjectEntry::HasKids))
            return damaged(
                QStringLiteral("object %1 is both a page and a page tree node").arg(kid.num));
        // A page listed twice is shown twice; a node reached twice would repeat or loop.
        if (seen.contains(kid.num))
            return damaged(
                QStringLiteral("the page tree reaches object %1 twice (a loop)").arg(kid.num));
        if (isPageTreeNode(e)) {
            seen.insert(kid.num);
            tree.nodes.push_back(kid.num);
            const StoredObject node = doc.outline(k);
            Frame f;
            if (!kidsOf(node, f.kids))
                return damaged(
                    QStringLiteral("page tree node %1 has no usable /Kids").arg(kid.num));
            f.inherits = inheritFrom(tree.inherited, top.inherits, node);
            stack.push_back(std::move(f)); // invalidates top
            continue;
        }
        // A page takes the set of the frame whose kids are being read, which is its parent's.
        tree.pages.push_back({kid.num, kid.gen, top.inherits});
    }
    return PdfResult::success();
}

} // namespace pdf
