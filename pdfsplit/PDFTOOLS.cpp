#include "pdfsplit/PDFTOOLS.h"

#include "pdfsplit/pdfdocument.h"
#include "pdfsplit/pdfpagetree.h"
#include "pdfsplit/pdfverify.h"
#include "pdfsplit/pdfwriter.h"

#include <QFile>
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
    qsizetype catalogIndex = -1;
    qsizetype rootIndex = -1;
    std::vector<std::pair<qint64, int>> rootRefs; // the root's references outside /Kids
    std::vector<qsizetype> rank;                  // writing position of each object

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
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m->openError = QStringLiteral("%1 cannot be opened: %2").arg(file, f.errorString());
        return;
    }
    m->sPDFdataBRON = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        m->openError = QStringLiteral("%1 cannot be read: %2").arg(file, f.errorString());
        m->sPDFdataBRON.clear();
    }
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
    const PdfResult walked = walkPageTree(s.doc, s.iPagesOBJ, pages);
    if (!walked.ok()) {
        // Objects lost in an object stream that could not be decoded explain a missing node.
        if (!s.doc.missingReason().isEmpty())
            return fail(PdfResult::Status::Unsupported,
                        walked.reason + QStringLiteral(" (%1)").arg(s.doc.missingReason()));
        return fail(walked.status, walked.reason);
    }
    if (pages.empty())
        return fail(PdfResult::Status::Damaged, QStringLiteral("the PDF has no pages"));

    // Every page names the root as its parent and carries what it inherited from the inner
    // nodes, which are not written.
    const QByteArray parent = ' ' + refText(s.iPagesOBJ.num, s.iPagesOBJ.gen) + ' ';
    for (const PageEntry& p : pages) {
        StoredObject* page = s.doc.find(p.num);
        std::vector<Edit> edits;
        edits.push_back(setKeyEdit(page->text, page->value, "Parent", parent));
        for (const auto& [key, value] : p.inherited)
            edits.push_back(setKeyEdit(page->text, page->value, key, ' ' + value));
        if (!s.doc.setText(*page, applyEdits(page->text, std::move(edits))))
            return fail(PdfResult::Status::Damaged,
                        QStringLiteral("page object %1 cannot be rewritten").arg(p.num));
        s.iPages.push_back({p.num, p.gen});
    }

    const std::vector<StoredObject>& objects = s.doc.objects();
    const auto indexOf = [&](qint64 num) {
        const StoredObject* o = s.doc.find(num);
        return o ? qsizetype(o - objects.data()) : qsizetype(-1);
    };
    s.catalogIndex = indexOf(s.iCatalogObj.num);
    s.rootIndex = indexOf(s.iPagesOBJ.num);
    const StoredObject& root = objects[s.rootIndex];
    for (const DictEntry& e : root.value.entries)
        if (e.key != "Kids")
            collectRefs(e.value, s.rootRefs);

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
    s.readResult = PdfResult::success();
    newselect();
    return s.readResult;
}

void PDFTOOLS::newselect() {
    m->bAANUIT.assign(m->doc.objects().size(), 0);
    m->selected.clear();
    m->added.clear();
    sPDFdataOUT.clear();
}

void PDFTOOLS::AddPage(qint64 index) {
    Source& s = *m;
    if (!s.readResult.ok() || index < 0 || index >= qint64(s.iPages.size()))
        return;
    if (std::find(s.added.begin(), s.added.end(), index) != s.added.end())
        return;
    s.added.push_back(index);
    const std::vector<StoredObject>& objects = s.doc.objects();
    std::vector<qsizetype> work;
    auto select = [&](qsizetype i, bool expand) {
        if (i < 0 || s.bAANUIT[i] || objects[i].internal)
            return;
        s.bAANUIT[i] = 1;
        s.selected.push_back(i);
        if (expand)
            work.push_back(i);
    };
    auto selectRefs = [&](const std::vector<std::pair<qint64, int>>& refs) {
        for (const auto& r : refs)
            if (const StoredObject* o = s.doc.resolve(r.first, r.second))
                select(qsizetype(o - objects.data()), true);
    };
    // The catalog comes without what it refers to (outlines, names, forms, structure), except
    // the page tree's root and the viewer preferences. The root's /Kids is rewritten, so only
    // its other references are followed.
    const bool firstPage = !s.bAANUIT[s.catalogIndex];
    select(s.catalogIndex, false);
    select(s.rootIndex, false);
    if (firstPage) {
        if (const Object* vp = objects[s.catalogIndex].value.get("ViewerPreferences")) {
            std::vector<std::pair<qint64, int>> refs;
            collectRefs(*vp, refs);
            selectRefs(refs);
        }
        selectRefs(s.rootRefs);
    }
    if (const StoredObject* page = s.doc.find(s.iPages[index].num))
        select(qsizetype(page - objects.data()), true);
    while (!work.empty()) {
        const qsizetype i = work.back();
        work.pop_back();
        selectRefs(objects[i].refs);
    }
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
    std::vector<qsizetype> chosen = s.selected;
    std::sort(chosen.begin(), chosen.end(),
              [&](qsizetype a, qsizetype b) { return s.rank[a] < s.rank[b]; });

    QByteArray kids = "[";
    std::vector<qint64> pageNums;
    for (qint64 index : s.added) {
        if (kids.size() > 1)
            kids += ' ';
        kids += refText(s.iPages[index].num, s.iPages[index].gen);
        pageNums.push_back(s.iPages[index].num);
    }
    kids += ']';
    const StoredObject& root = objects[s.rootIndex];
    const QByteArray rootText =
        applyEdits(root.text, {setKeyEdit(root.text, root.value, "Kids", kids),
                               setKeyEdit(root.text, root.value, "Count",
                                          ' ' + QByteArray::number(qint64(s.added.size())) + ' ')});

    std::vector<OutputObject> out;
    out.reserve(chosen.size());
    for (qsizetype i : chosen)
        out.push_back(
            {objects[i].num, objects[i].gen, i == s.rootIndex ? &rootText : &objects[i].text});
    QByteArray pdf = writePdf(s.sPDFstart, out, s.iCatalogObj);

    Expectation expect;
    expect.catalog = s.iCatalogObj;
    expect.pages = std::move(pageNums);
    expect.objectCount = qsizetype(out.size());
    // In an intact file a reference to an object that does not exist reads as null, in the
    // source and in the copy alike. In a recovered file it may be what was lost.
    if (!s.doc.recovered())
        expect.unresolvedInSource = [&](qint64 num, int gen) {
            const StoredObject* o = s.doc.resolve(num, gen);
            return !o || o->internal;
        };
    const PdfResult verified = verifyWritten(pdf, expect);
    if (!verified.ok())
        return verified;
    sPDFdataOUT = std::move(pdf);
    return PdfResult::success();
}
