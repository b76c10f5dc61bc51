#include "pdfsplit/PDFTOOLS.h"

#include "core/inputfile.h"
#include "pdfsplit/pdfcatalog.h"
#include "pdfsplit/pdfcut.h"
#include "pdfsplit/pdfdocument.h"
#include "pdfsplit/pdfform.h"
#include "pdfsplit/pdflabels.h"
#include "pdfsplit/pdfpagetree.h"
#include "pdfsplit/pdfroles.h"
#include "pdfsplit/pdfverify.h"
#include "pdfsplit/pdfwriter.h"

#include <QSet>
#include <algorithm>
#include <limits>

using namespace pdf;

struct PDFTOOLS::Source {
    QByteArray sPDFdataBRON; // the whole source file
    QString openError;
    Document doc;
    PdfResult readResult =
        PdfResult::failure(PdfResult::Status::Unreadable, QStringLiteral("no PDF has been read"));
    bool readCalled = false;
    QByteArray sPDFstart; // the header written at the top of every new file
    Reference iCatalogObj;
    Reference iPagesOBJ;
    std::vector<Reference> iPages;
    // Per page index: the page as it is written, naming the root as its parent and carrying
    // what it inherited, and where its object stands in the document.
    std::vector<StoredObject> pageObjects;
    std::vector<qsizetype> pageIndex;
    qsizetype catalogIndex = -1;
    qsizetype rootIndex = -1;
    std::vector<qsizetype> rank; // writing position of each object
    Roles roles;
    // Read once, as they belong to the whole document: the labels of the pages, the references
    // of the catalog's entries, and which field of the form each widget belongs to.
    PageLabels labels;
    CatalogRefs catalogRefs;
    FormFields formFields;
    // Objects whose references must be looked at one by one: they lead to a page, an
    // annotation, a destination or action, or nowhere.
    std::vector<char> special;

    // Selection since newselect.
    std::vector<char> bAANUIT;
    std::vector<qsizetype> selected;
    std::vector<qint64> added; // page indices in call order
};

PDFTOOLS::PDFTOOLS() : m(std::make_unique<Source>()) {}
PDFTOOLS::~PDFTOOLS() = default;

void PDFTOOLS::OpenPDF(const QString& file) {
    m->sPDFdataBRON.clear();
    m->openError.clear();
    // Read as invoices are: a pipe would block, a device would be read until memory runs out.
    inputfile::ReadResult read = inputfile::readRegular(file);
    if (!read.ok) {
        m->openError = QStringLiteral("%1 cannot be read: %2").arg(file, read.error);
        return;
    }
    m->sPDFdataBRON = std::move(read.data);
}

namespace {

// The whole lines before the line that holds the first "obj", as the source has them, when
// that is a sane header; otherwise a plain header with the source's version.
QByteArray headerOf(QByteArrayView buf, qsizetype firstObject) {
    const qsizetype o = buf.indexOf(QByteArrayView("obj"));
    QByteArray header;
    if (o >= 0) {
        const QByteArrayView pre = buf.first(o);
        qsizetype a = 0;
        for (;;) {
            const qsizetype l = pre.indexOf('\n', a);
            const qsizetype c = pre.indexOf('\r', a);
            qsizetype e = l;
            if (l < 0 || (c >= 0 && c < l && c != l - 1))
                e = c;
            if (e < 0)
                break;
            a = e + 1;
        }
        header = pre.first(a).toByteArray();
    }
    // Readers count offsets from "%PDF-" when bytes precede it, so the new file starts there.
    const qsizetype at = header.indexOf("%PDF-");
    if (at >= 0 && at < 1024 && header.size() <= 4096 &&
        (firstObject < 0 || header.size() <= firstObject))
        return header.mid(at);
    const qsizetype v = buf.indexOf(QByteArrayView("%PDF-"));
    QByteArray version = "1.7";
    if (v >= 0 && v + 8 <= buf.size() && buf[v + 5] >= '1' && buf[v + 5] <= '2' &&
        buf[v + 6] == '.' && buf[v + 7] >= '0' && buf[v + 7] <= '9')
        version = buf.sliced(v + 5, 3).toByteArray();
    return "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
}

QByteArray refText(qint64 num, int gen) {
    return QByteArray::number(num) + ' ' + QByteArray::number(gen) + " R";
}

// When the page tree's root is lost, a new one under its number lists every page object in
// file order, so that the pages can still be had.
bool addSubstituteRoot(Document& doc, Reference root) {
    std::vector<const StoredObject*> found;
    for (const StoredObject& o : doc.objects()) {
        const Object* type = o.value.isDict() ? o.value.get("Type") : nullptr;
        if (type && type->isName("Page") && !o.hasStream)
            found.push_back(&o);
    }
    if (found.empty())
        return false;
    std::stable_sort(found.begin(), found.end(), [](const StoredObject* a, const StoredObject* b) {
        return std::pair(a->order, a->sub) < std::pair(b->order, b->sub);
    });
    QByteArray kids;
    for (const StoredObject* o : found)
        kids += ' ' + refText(o->num, o->gen);
    StoredObject obj;
    obj.num = root.num;
    obj.gen = root.gen;
    obj.order = std::numeric_limits<qsizetype>::max(); // written last
    const QByteArray text = QByteArray::number(root.num) + ' ' + QByteArray::number(root.gen) +
                            " obj\r\n<</Type /Pages/Kids [" + kids + "]/Count " +
                            QByteArray::number(qint64(found.size())) + ">>\r\nendobj\r\n";
    return doc.addObject(std::move(obj), text);
}

} // namespace

PdfResult PDFTOOLS::read() {
    Source& s = *m;
    if (s.readCalled)
        return s.readResult;
    s.readCalled = true;
    iPageCount = 0;
    auto fail = [&](PdfResult::Status st, const QString& why) {
        s.iPages.clear();
        s.readResult = PdfResult::failure(st, why);
        return s.readResult;
    };
    if (!s.openError.isEmpty())
        return fail(PdfResult::Status::Unreadable, s.openError);
    const QByteArrayView buf(s.sPDFdataBRON);
    const qsizetype magic = buf.first(std::min<qsizetype>(buf.size(), 1024)).indexOf("%PDF-");
    if (magic < 0)
        return fail(PdfResult::Status::NotPdf, QStringLiteral("the file is not a PDF"));

    const PdfResult loaded = s.doc.load(buf, true);
    if (!loaded.ok())
        return fail(loaded.status, loaded.reason);
    if (!s.doc.root())
        return fail(PdfResult::Status::Damaged, QStringLiteral("the PDF has no document catalog"));
    s.iCatalogObj = *s.doc.root();
    const StoredObject* catalog = s.doc.resolve(s.iCatalogObj);
    if (!catalog || !catalog->value.isDict() || catalog->hasStream)
        return fail(PdfResult::Status::Damaged, QStringLiteral("the document catalog is damaged"));
    const Object* pagesRef = catalog->value.get("Pages");
    if (!pagesRef || pagesRef->kind != Object::Kind::Ref)
        return fail(PdfResult::Status::Damaged, QStringLiteral("the catalog names no page tree"));
    s.iPagesOBJ = {pagesRef->num, pagesRef->gen};

    if (!s.doc.find(s.iPagesOBJ.num) && !addSubstituteRoot(s.doc, s.iPagesOBJ))
        return fail(PdfResult::Status::Damaged,
                    QStringLiteral("the page tree's root (object %1) is missing and no page was "
                                   "found")
                        .arg(s.iPagesOBJ.num));

    std::vector<PageEntry> pages;
    std::vector<qint64> nodes;
    const PdfResult walked = walkPageTree(s.doc, s.iPagesOBJ, pages, &nodes);
    if (!walked.ok()) {
        // Objects lost in an object stream that could not be decoded explain a missing node.
        if (!s.doc.missingReason().isEmpty())
            return fail(PdfResult::Status::Unsupported,
                        walked.reason + QStringLiteral(" (%1)").arg(s.doc.missingReason()));
        return fail(walked.status, walked.reason);
    }
    if (pages.empty())
        return fail(PdfResult::Status::Damaged, QStringLiteral("the PDF has no pages"));

    const std::vector<StoredObject>& objects = s.doc.objects();
    const auto indexOf = [&](qint64 num) {
        const StoredObject* o = s.doc.find(num);
        return o ? qsizetype(o - objects.data()) : qsizetype(-1);
    };

    // Every page names the root as its parent and carries what it inherited from the inner
    // nodes, which are not written. A page listed twice is prepared for each place.
    const QByteArray parent = ' ' + refText(s.iPagesOBJ.num, s.iPagesOBJ.gen) + ' ';
    for (const PageEntry& p : pages) {
        const qsizetype at = indexOf(p.num);
        StoredObject page = objects[at];
        std::vector<Edit> edits;
        edits.push_back(setKeyEdit(page.text, page.value, "Parent", parent));
        for (const auto& [key, value] : p.inherited)
            edits.push_back(setKeyEdit(page.text, page.value, key, ' ' + value));
        if (!s.doc.setText(page, applyEdits(page.text, std::move(edits))))
            return fail(PdfResult::Status::Damaged,
                        QStringLiteral("page object %1 cannot be rewritten").arg(p.num));
        s.iPages.push_back({p.num, p.gen});
        s.pageObjects.push_back(std::move(page));
        s.pageIndex.push_back(at);
    }

    s.catalogIndex = indexOf(s.iCatalogObj.num);
    s.rootIndex = indexOf(s.iPagesOBJ.num);
    {
        const StoredObject& cat = objects[s.catalogIndex];
        s.catalogRefs = catalogRefs(cat);
        if (const Object* labels = cat.value.get("PageLabels"))
            s.labels.load(s.doc, cat.text, *labels);
        if (const Object* form = cat.value.get("AcroForm")) {
            if (form->kind == Object::Kind::Ref) {
                const StoredObject* held = s.doc.resolve(form->num, form->gen);
                form = held && !held->hasStream ? &held->value : nullptr;
            }
            if (form && form->isDict())
                s.formFields = FormFields(s.doc, *form);
        }
    }
    s.roles = classify(s.doc, s.pageIndex, nodes);
    s.special.assign(objects.size(), 0);
    for (qsizetype i = 0; i < qsizetype(objects.size()); ++i)
        for (const auto& [num, gen] : objects[i].refs) {
            const StoredObject* t = s.doc.resolve(num, gen);
            if (!t || t->internal || s.roles.role[t - objects.data()] != Role::Plain ||
                leadsOnward(t->value)) {
                s.special[i] = 1;
                break;
            }
        }

    std::vector<qsizetype> order(objects.size());
    for (qsizetype i = 0; i < qsizetype(order.size()); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return std::pair(objects[a].order, objects[a].sub) <
               std::pair(objects[b].order, objects[b].sub);
    });
    s.rank.assign(objects.size(), 0);
    for (qsizetype r = 0; r < qsizetype(order.size()); ++r)
        s.rank[order[r]] = r;

    s.sPDFstart = headerOf(buf, s.doc.firstObjectOffset());
    iPageCount = qint64(s.iPages.size());
    s.bAANUIT.assign(objects.size(), 0);
    s.readResult = PdfResult::success();
    newselect();
    return s.readResult;
}

void PDFTOOLS::newselect() {
    m->added.clear();
    sPDFdataOUT.clear();
}

void PDFTOOLS::AddPage(qint64 index) {
    Source& s = *m;
    if (!s.readResult.ok() || index < 0 || index >= qint64(s.iPages.size()))
        return;
    // A page listed twice in the source is still one page object: a file holds it once.
    for (qint64 k : s.added)
        if (s.pageIndex[k] == s.pageIndex[index])
            return;
    s.added.push_back(index);
}

PdfResult PDFTOOLS::create() {
    Source& s = *m;
    sPDFdataOUT.clear();
    if (!s.readResult.ok())
        return s.readResult;
    if (s.added.empty())
        return PdfResult::failure(PdfResult::Status::Unsupported,
                                  QStringLiteral("no page was added"));
    const std::vector<StoredObject>& objects = s.doc.objects();
    QSet<qint64> outPages;
    for (qint64 k : s.added)
        outPages.insert(s.iPages[k].num);

    const auto writable = [&](qsizetype i) {
        switch (s.roles.role[i]) {
        case Role::PageTree:
            return i == s.rootIndex || outPages.contains(objects[i].num);
        case Role::Annotation: {
            const auto owners = s.roles.annotationPages.constFind(i);
            if (owners != s.roles.annotationPages.constEnd())
                for (qint64 page : *owners)
                    if (outPages.contains(page))
                        return true;
            return false;
        }
        default:
            return true;
        }
    };
    const Cutter cutter(s.doc, writable,
                        [&](qsizetype i) { return s.roles.role[i] == Role::Annotation; });

    for (qsizetype i : s.selected)
        s.bAANUIT[i] = 0;
    s.selected.clear();
    std::vector<qsizetype> work;
    QHash<qsizetype, QByteArray> rewritten;
    QString lost;
    const auto mark = [&](qsizetype i, bool expand) {
        if (s.bAANUIT[i])
            return;
        s.bAANUIT[i] = 1;
        s.selected.push_back(i);
        if (expand)
            work.push_back(i);
    };
    // In an intact file a reference to nothing reads as null, and is written so. In a recovered
    // file it may be what was lost, and the page is refused rather than written without it.
    const auto take = [&](qint64 from, const CutResult& r) {
        if (s.doc.recovered() && !r.missing.empty() && lost.isEmpty())
            lost = QStringLiteral("object %1 refers to object %2, which is missing")
                       .arg(from)
                       .arg(r.missing.front().first);
        for (qsizetype i : r.follow)
            mark(i, true);
    };
    const auto expand = [&] {
        while (!work.empty()) {
            const qsizetype i = work.back();
            work.pop_back();
            const StoredObject& o = objects[i];
            if (!s.special[i]) {
                for (const auto& [num, gen] : o.refs)
                    mark(qsizetype(s.doc.resolve(num, gen) - objects.data()), true);
                continue;
            }
            CutResult r;
            cutter.walk(o.text, o.value, r);
            if (!r.edits.empty())
                rewritten.insert(i, applyEdits(o.text, std::move(r.edits)));
            take(o.num, r);
        }
    };

    // The catalog and the root are written as rewritten here, never as they stand.
    mark(s.catalogIndex, false);
    mark(s.rootIndex, false);
    std::vector<qint64> pageNums;
    QByteArray kids = "[";
    for (qint64 k : s.added) {
        mark(s.pageIndex[k], false);
        if (kids.size() > 1)
            kids += ' ';
        kids += refText(s.iPages[k].num, s.iPages[k].gen);
        pageNums.push_back(s.iPages[k].num);
    }
    kids += ']';
    for (qint64 k : s.added) {
        const StoredObject& page = s.pageObjects[k];
        CutResult r;
        cutter.walk(page.text, page.value, r);
        rewritten.insert(s.pageIndex[k], applyEdits(page.text, std::move(r.edits)));
        take(page.num, r);
    }
    {
        const StoredObject& root = objects[s.rootIndex];
        CutResult r;
        for (const DictEntry& e : root.value.entries)
            if (e.key != "Kids" && e.key != "Count")
                cutter.walk(root.text, e.value, r);
        r.edits.push_back(setKeyEdit(root.text, root.value, "Kids", kids));
        r.edits.push_back(setKeyEdit(root.text, root.value, "Count",
                                     ' ' + QByteArray::number(qint64(s.added.size())) + ' '));
        rewritten.insert(s.rootIndex, applyEdits(root.text, std::move(r.edits)));
        take(root.num, r);
    }
    const StoredObject& catalog = objects[s.catalogIndex];
    const auto inFile = [&](qint64 num, int gen) {
        const StoredObject* t = s.doc.resolve(num, gen);
        const qsizetype i = t ? qsizetype(t - objects.data()) : -1;
        return i == s.catalogIndex || (i >= 0 && s.roles.role[i] == Role::PageTree && writable(i));
    };
    CutResult brought;
    std::vector<Edit> edits = catalogEdits(catalog, s.catalogRefs, cutter, inFile, brought);
    take(catalog.num, brought);
    expand();
    if (const DictEntry* labels = catalog.value.entry("PageLabels")) {
        const QByteArray tree = s.labels.treeFor(s.added);
        edits.push_back(tree.isEmpty() ? removeEntryEdit(catalog.text, *labels)
                                       : Edit{labels->value.begin, labels->value.end, tree});
    }
    if (const DictEntry* form = catalog.value.entry("AcroForm")) {
        // The fields are known once every widget the pages reach has been found.
        std::vector<const StoredObject*> pagesWritten;
        for (qint64 k : s.added)
            pagesWritten.push_back(&s.pageObjects[k]);
        CutResult settings;
        const std::vector<Edit> formPart =
            formEdits(s.doc, catalog, *form, s.formFields.topFields(s.doc, pagesWritten, s.bAANUIT),
                      cutter, settings);
        edits.insert(edits.end(), formPart.begin(), formPart.end());
        take(catalog.num, settings);
        expand();
    }
    rewritten.insert(s.catalogIndex, applyEdits(catalog.text, std::move(edits)));
    if (!lost.isEmpty())
        return PdfResult::failure(PdfResult::Status::Damaged, lost);

    std::vector<qsizetype> chosen = s.selected;
    std::sort(chosen.begin(), chosen.end(),
              [&](qsizetype a, qsizetype b) { return s.rank[a] < s.rank[b]; });
    std::vector<OutputObject> out;
    out.reserve(chosen.size());
    for (qsizetype i : chosen) {
        const auto it = rewritten.constFind(i);
        out.push_back(
            {objects[i].num, objects[i].gen, it == rewritten.constEnd() ? &objects[i].text : &*it});
    }
    QByteArray pdf = writePdf(s.sPDFstart, out, s.iCatalogObj);

    Expectation expect;
    expect.catalog = s.iCatalogObj;
    expect.pages = std::move(pageNums);
    expect.objectCount = qsizetype(out.size());
    const PdfResult verified = verifyWritten(pdf, expect);
    if (!verified.ok())
        return verified;
    sPDFdataOUT = std::move(pdf);
    return PdfResult::success();
}
