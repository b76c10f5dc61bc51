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
#include <optional>

using namespace pdf;

struct PDFTOOLS::Source {
    QByteArray sPDFdataBRON; // the whole source file; the document reads its objects from it
    QString openError;
    Document doc;
    // Objects every page file needs: the catalog and the root of the page tree.
    std::vector<Document::Hold> kept;
    PdfResult readResult =
        PdfResult::failure(PdfResult::Status::Unreadable, QStringLiteral("no PDF has been read"));
    bool readCalled = false;
    QByteArray sPDFstart; // the header written at the top of every new file
    Reference iCatalogObj;
    Reference iPagesOBJ;
    // Per page index: the page's number and what it inherits from the inner nodes, which are
    // not written, and where its object stands in the document.
    PageTree tree;
    std::vector<qsizetype> pageIndex;
    qsizetype catalogIndex = -1;
    qsizetype rootIndex = -1;
    Roles roles;
    // Read once, as they belong to the whole document: the labels of the pages, the references
    // of the catalog's entries, and which field of the form each widget belongs to.
    PageLabels labels;
    CatalogRefs catalogRefs;
    FormFields formFields;
    // Per object, found when it is first written: 0 not yet known, 1 its references can all be
    // followed as they are, 2 they must be looked at one by one (they lead to a page, an
    // annotation, a destination or action, or nowhere).
    std::vector<char> special;

    // Selection since newselect.
    std::vector<char> bAANUIT;
    std::vector<qsizetype> selected;
    std::vector<qint64> added; // page indices in call order

    bool isSpecial(qsizetype i);
};

bool PDFTOOLS::Source::isSpecial(qsizetype i) {
    char& known = special[i];
    if (!known) {
        known = 1;
        for (const auto& [num, gen] : doc.at(i).refs) {
            const qsizetype t = doc.indexOf(num, gen);
            if (t < 0 || doc.entry(t).is(ObjectEntry::Internal) || roles.role[t] != Role::Plain ||
                leadsOnward(doc.at(t).value)) {
                known = 2;
                break;
            }
        }
    }
    return known == 2;
}

PDFTOOLS::PDFTOOLS() : m(std::make_unique<Source>()) {}
PDFTOOLS::~PDFTOOLS() = default;

void PDFTOOLS::OpenPDF(const QString& file) {
    m->sPDFdataBRON.clear();
    m->openError.clear();
    // Read as invoices are: a pipe would block, a device would be read until memory runs out.
    inputfile::ReadResult read = inputfile::readRegular(file, kMaxSourceBytes);
    if (!read.ok) {
        m->openError = QStringLiteral("the file \"%1\" cannot be read: %2").arg(file, read.error);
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
    std::vector<qsizetype> found;
    for (qsizetype i = 0; i < doc.size(); ++i)
        if (doc.entry(i).type == ObjectEntry::Type::Page && doc.entry(i).isPlainDict())
            found.push_back(i);
    if (found.empty())
        return false;
    std::stable_sort(found.begin(), found.end(), [&](qsizetype a, qsizetype b) {
        return std::pair(doc.entry(a).order, doc.entry(a).sub) <
               std::pair(doc.entry(b).order, doc.entry(b).sub);
    });
    QByteArray kids;
    for (qsizetype i : found)
        kids += ' ' + refText(doc.entry(i).num, doc.entry(i).gen);
    const QByteArray text = QByteArray::number(root.num) + ' ' + QByteArray::number(root.gen) +
                            " obj\r\n<</Type /Pages/Kids [" + kids + "]/Count " +
                            QByteArray::number(qint64(found.size())) + ">>\r\nendobj\r\n";
    return doc.addObject(root.num, root.gen, text);
}

// The root as every page file writes it, without the list of kids it had: its /Kids is replaced
// by the pages of each file, and a long list, kept parsed, would cost memory by the page.
bool dropKids(Document& doc, qsizetype root) {
    const StoredObject outline = doc.outline(root);
    return doc.replaceText(
        root, applyEdits(outline.text, {setKeyEdit(outline.text, outline.value, "Kids", "[]")}));
}

} // namespace

PdfResult PDFTOOLS::read() {
    Source& s = *m;
    if (s.readCalled)
        return s.readResult;
    s.readCalled = true;
    iPageCount = 0;
    auto fail = [&](PdfResult::Status st, const QString& why) {
        s.tree = {};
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
    s.catalogIndex = s.doc.indexOf(s.iCatalogObj.num, s.iCatalogObj.gen);
    if (s.catalogIndex < 0 || !s.doc.entry(s.catalogIndex).isPlainDict())
        return fail(PdfResult::Status::Damaged, QStringLiteral("the document catalog is damaged"));
    s.kept.emplace_back(s.doc, s.catalogIndex);
    const StoredObject& catalog = s.kept.back().object();
    const Object* pagesRef = catalog.value.get("Pages");
    if (!pagesRef || pagesRef->kind != Object::Kind::Ref)
        return fail(PdfResult::Status::Damaged, QStringLiteral("the catalog names no page tree"));
    s.iPagesOBJ = {pagesRef->num, pagesRef->gen};

    if (s.doc.indexOf(s.iPagesOBJ.num) < 0 && !addSubstituteRoot(s.doc, s.iPagesOBJ))
        return fail(PdfResult::Status::Damaged,
                    QStringLiteral("the page tree's root (object %1) is missing and no page was "
                                   "found")
                        .arg(s.iPagesOBJ.num));

    const PdfResult walked = walkPageTree(s.doc, s.iPagesOBJ, s.tree);
    if (!walked.ok()) {
        // Objects lost in an object stream that could not be decoded explain a missing node.
        if (!s.doc.missingReason().isEmpty())
            return fail(PdfResult::Status::Unsupported,
                        walked.reason + QStringLiteral(" (%1)").arg(s.doc.missingReason()));
        return fail(walked.status, walked.reason);
    }
    if (s.tree.pages.empty())
        return fail(PdfResult::Status::Damaged, QStringLiteral("the PDF has no pages"));
    for (const PageEntry& p : s.tree.pages)
        s.pageIndex.push_back(s.doc.indexOf(p.num));

    s.rootIndex = s.doc.indexOf(s.iPagesOBJ.num);
    s.roles = classify(s.doc, s.pageIndex, s.tree.nodes);
    if (!dropKids(s.doc, s.rootIndex))
        return fail(PdfResult::Status::Damaged, QStringLiteral("the page tree's root is damaged"));
    s.kept.emplace_back(s.doc, s.rootIndex);
    s.catalogRefs = catalogRefs(catalog);
    if (const Object* labels = catalog.value.get("PageLabels"))
        s.labels.load(s.doc, catalog.text, *labels);
    if (const Object* form = catalog.value.get("AcroForm")) {
        std::optional<Document::Hold> held;
        if (form->kind == Object::Kind::Ref) {
            const qsizetype f = s.doc.indexOf(form->num, form->gen);
            if (f >= 0 && !s.doc.entry(f).is(ObjectEntry::Stream))
                held.emplace(s.doc, f);
            form = held ? &held->object().value : nullptr;
        }
        if (form && form->isDict())
            s.formFields = FormFields(s.doc, *form);
    }
    s.special.assign(s.doc.size(), 0);

    s.sPDFstart = headerOf(buf, s.doc.firstObjectOffset());
    iPageCount = qint64(s.tree.pages.size());
    s.bAANUIT.assign(s.doc.size(), 0);
    s.readResult = PdfResult::success();
    s.doc.trim();
    newselect();
    return s.readResult;
}

PDFTOOLS::ParsedObjects PDFTOOLS::parsedObjects() const {
    const Document::Counts c = m->doc.counts();
    return {c.held, c.peakHeld, c.parsed};
}

void PDFTOOLS::newselect() {
    m->added.clear();
    sPDFdataOUT.clear();
}

void PDFTOOLS::AddPage(qint64 index) {
    Source& s = *m;
    if (!s.readResult.ok() || index < 0 || index >= qint64(s.tree.pages.size()))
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
    const Document& doc = s.doc;
    // What this page needed is let go when it is written, apart from what the next pages may
    // share with it.
    struct TrimAfter {
        const Document& doc;
        ~TrimAfter() { doc.trim(); }
    } trimAfter{doc};
    const std::vector<PageEntry>& pages = s.tree.pages;
    QSet<qint64> outPages;
    for (qint64 k : s.added)
        outPages.insert(pages[k].num);

    const auto writable = [&](qsizetype i) {
        switch (s.roles.role[i]) {
        case Role::PageTree:
            return i == s.rootIndex || outPages.contains(doc.entry(i).num);
        case Role::Annotation:
            return s.roles.listedOn(i, outPages);
        default:
            return true;
        }
    };
    const Cutter cutter(doc, writable,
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
    // file, or one with an object stream that could not be decoded, it may be what was lost, and
    // the page is refused rather than written without it.
    const bool mayHaveLost = doc.recovered() || !doc.missingReason().isEmpty();
    const auto take = [&](qint64 from, const CutResult& r) {
        if (mayHaveLost && !r.missing.empty() && lost.isEmpty()) {
            lost = QStringLiteral("object %1 refers to object %2, which is missing")
                       .arg(from)
                       .arg(r.missing.front().first);
            if (!doc.missingReason().isEmpty())
                lost += QStringLiteral(" (%1)").arg(doc.missingReason());
        }
        for (qsizetype i : r.follow)
            mark(i, true);
    };
    const auto expand = [&] {
        while (!work.empty()) {
            const qsizetype i = work.back();
            work.pop_back();
            const StoredObject& o = doc.at(i);
            if (!s.isSpecial(i)) {
                for (const auto& [num, gen] : o.refs)
                    mark(doc.indexOf(num, gen), true);
                continue;
            }
            CutResult r;
            cutter.walk(o.text, o.value, r);
            if (!r.edits.empty())
                rewritten.insert(i, applyEdits(o.text, std::move(r.edits)));
            take(o.num, r);
        }
    };

    // Every page names the root as its parent and carries what it inherited from the inner
    // nodes, which are not written.
    const QByteArray parent = ' ' + refText(s.iPagesOBJ.num, s.iPagesOBJ.gen) + ' ';
    std::vector<StoredObject> pageObjects;
    pageObjects.reserve(s.added.size());
    for (qint64 k : s.added) {
        const StoredObject& source = doc.at(s.pageIndex[k]);
        StoredObject page;
        page.num = source.num;
        page.gen = source.gen;
        page.lead = source.lead;
        page.order = source.order;
        page.sub = source.sub;
        std::vector<Edit> edits;
        edits.push_back(setKeyEdit(source.text, source.value, "Parent", parent));
        if (pages[k].inherits >= 0)
            for (const auto& [key, value] : s.tree.inherited[pages[k].inherits])
                if (!source.value.get(key))
                    edits.push_back(setKeyEdit(source.text, source.value, key, ' ' + value));
        if (!doc.setText(page, applyEdits(source.text, std::move(edits))))
            return PdfResult::failure(
                PdfResult::Status::Damaged,
                QStringLiteral("page object %1 cannot be rewritten").arg(source.num));
        pageObjects.push_back(std::move(page));
    }

    // The catalog and the root are written as rewritten here, never as they stand.
    mark(s.catalogIndex, false);
    mark(s.rootIndex, false);
    std::vector<qint64> pageNums;
    QByteArray kids = "[";
    for (qint64 k : s.added) {
        mark(s.pageIndex[k], false);
        if (kids.size() > 1)
            kids += ' ';
        kids += refText(pages[k].num, pages[k].gen);
        pageNums.push_back(pages[k].num);
    }
    kids += ']';
    for (size_t j = 0; j < s.added.size(); ++j) {
        const StoredObject& page = pageObjects[j];
        CutResult r;
        cutter.walk(page.text, page.value, r);
        rewritten.insert(s.pageIndex[s.added[j]], applyEdits(page.text, std::move(r.edits)));
        take(page.num, r);
    }
    {
        const StoredObject& root = doc.at(s.rootIndex);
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
    const StoredObject& catalog = doc.at(s.catalogIndex);
    const auto inFile = [&](qint64 num, int gen) {
        const qsizetype i = doc.indexOf(num, gen);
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
        for (const StoredObject& page : pageObjects)
            pagesWritten.push_back(&page);
        CutResult settings;
        const std::vector<Edit> formPart =
            formEdits(doc, catalog, *form, s.formFields.topFields(doc, pagesWritten, s.bAANUIT),
                      cutter, settings);
        edits.insert(edits.end(), formPart.begin(), formPart.end());
        take(catalog.num, settings);
        expand();
    }
    rewritten.insert(s.catalogIndex, applyEdits(catalog.text, std::move(edits)));
    if (!lost.isEmpty())
        return PdfResult::failure(PdfResult::Status::Damaged, lost);

    std::vector<qsizetype> chosen = s.selected;
    std::sort(chosen.begin(), chosen.end(), [&](qsizetype a, qsizetype b) {
        return std::pair(doc.entry(a).order, doc.entry(a).sub) <
               std::pair(doc.entry(b).order, doc.entry(b).sub);
    });
    std::vector<OutputObject> out;
    out.reserve(chosen.size());
    for (qsizetype i : chosen) {
        const auto it = rewritten.constFind(i);
        const StoredObject& o = doc.at(i);
        out.push_back({o.num, o.gen, it == rewritten.constEnd() ? &o.text : &*it});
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
