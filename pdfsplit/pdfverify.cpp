/*
 * Parses a freshly written PDF and checks it against what the writer meant to produce.
 * verifyWritten compares the object count and the catalog number, requires every reference to
 * resolve inside the file, and rejects any page that is not among the expected ones. It then walks
 * the page tree from the catalog's /Pages, requiring exactly the expected pages in order and a
 * matching /Count on the tree's root. Every failure comes back as Damaged, its reason prefixed by
 * broken.
 */
#include "pdfsplit/pdfverify.h"

#include "pdfsplit/pdfdocument.h"
#include "pdfsplit/pdfpagetree.h"

#include <algorithm>

namespace pdf {

static PdfResult broken(const QString& why) {
    return PdfResult::failure(PdfResult::Status::Damaged,
                              QStringLiteral("the new PDF does not read back: %1").arg(why));
}

PdfResult verifyWritten(QByteArrayView pdf, const Expectation& expect) {
    Document doc;
    const PdfResult loaded = doc.load(pdf, false, Document::Parsing::All);
    if (!loaded.ok())
        return broken(loaded.reason);
    if (doc.size() != expect.objectCount)
        return broken(
            QStringLiteral("%1 objects written, %2 found").arg(expect.objectCount).arg(doc.size()));
    // Only the catalog's object number is compared with the trailer's /Root.
    if (!doc.root() || doc.root()->num != expect.catalog.num)
        return broken(QStringLiteral("the trailer does not name the catalog"));
    // Nothing may lead out of the file, and no page may come along besides those added: one
    // customer's invoice must never travel inside another's file.
    for (qsizetype i = 0; i < doc.size(); ++i) {
        const StoredObject& o = doc.at(i);
        for (const auto& [num, gen] : o.refs)
            if (doc.indexOf(num, gen) < 0)
                return broken(QStringLiteral("object %1 refers to object %2, which is missing")
                                  .arg(o.num)
                                  .arg(num));
        const Object* type = o.value.isDict() && !o.hasStream ? o.value.get("Type") : nullptr;
        // Only non-stream dictionaries with /Type /Page count as pages here.
        if (type && type->isName("Page") &&
            std::find(expect.pages.begin(), expect.pages.end(), o.num) == expect.pages.end())
            return broken(QStringLiteral("object %1 is a page that was not added").arg(o.num));
    }
    const StoredObject* catalog = doc.resolve(expect.catalog);
    const Object* pagesRef = catalog ? catalog->value.get("Pages") : nullptr;
    if (!pagesRef || pagesRef->kind != Object::Kind::Ref)
        return broken(QStringLiteral("the catalog names no page tree"));
    PageTree tree;
    const PdfResult walked = walkPageTree(doc, {pagesRef->num, pagesRef->gen}, tree);
    if (!walked.ok())
        return broken(walked.reason);
    const std::vector<PageEntry>& pages = tree.pages;
    // Order matters: the same pages in another order fail.
    bool same = pages.size() == expect.pages.size();
    for (size_t i = 0; same && i < pages.size(); ++i)
        same = pages[i].num == expect.pages[i];
    if (!same)
        return broken(QStringLiteral("the page tree does not hold the pages added"));
    // The walk has succeeded from this reference, so its root resolves. Its /Count must equal the
    // number of pages the walk found.
    const Object* count = doc.resolve(pagesRef->num, pagesRef->gen)->value.get("Count");
    if (!count || count->kind != Object::Kind::Int || count->num != qint64(pages.size()))
        return broken(QStringLiteral("the page count is wrong"));
    return PdfResult::success();
}

} // namespace pdf
