#pragma once

// What the tests of the page extractor share: the fixtures and the variants qpdf makes of them,
// the tools that read the pages it writes (qpdf and poppler), the page labels of a PDF as qpdf
// reads them, and a multi-invoice PDF of as many pages as asked.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace pdfsplittest {

struct Run {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Run run(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    Run r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return r;
    r.started = true;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline int popplerPageCount(const QString& pdf) {
    const Run r = run("pdfinfo", {pdf});
    const QRegularExpression re("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromUtf8(r.out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString fixture(const QString& name) {
    return QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/pdfsplit/fixtures/") + name;
}

// Fixtures that are sound PDFs; qpdf makes their object-stream and linearized variants.
inline const char* const kSound[] = {"simple",     "incremental",   "deeptree",   "structparents",
                                     "crcomments", "generations",   "xrefstream", "hybrid",
                                     "links",      "trickystreams", "outlines",   "form",
                                     "highfont",   "labels",        "buttons"};
// Sound, but qpdf would rewrite what they show: split as they are.
inline const char* const kSoundAsIs[] = {"twice"};
// Damaged but recoverable: split from what a scan of the file finds.
inline const char* const kRecoverable[] = {"brokenxref", "noxref",   "wronglength", "badstreams",
                                           "junkheader", "prevloop", "prevbroken"};

inline void collectReferences(const QJsonValue& v, QStringList& out) {
    static const QRegularExpression ref("^\\d+ \\d+ R$");
    if (v.isString() && ref.match(v.toString()).hasMatch())
        out << v.toString();
    else if (v.isArray())
        for (const QJsonValue& item : v.toArray())
            collectReferences(item, out);
    else if (v.isObject())
        for (const QJsonValue& item : v.toObject())
            collectReferences(item, out);
}

// The references of a PDF, as qpdf reads it, that name no object of the file.
inline QStringList referencesToNothing(const QString& pdf) {
    const Run r = run("qpdf", {"--json=2", "--json-key=qpdf", pdf});
    const QJsonArray top = QJsonDocument::fromJson(r.out).object().value("qpdf").toArray();
    if (r.exitCode != 0 || top.size() < 2)
        return {"qpdf --json failed"};
    const QJsonObject objects = top.at(1).toObject();
    QStringList refs;
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (it.key() != "trailer")
            collectReferences(it.value(), refs);
    QStringList missing;
    for (const QString& ref : refs)
        if (!objects.contains("obj:" + ref))
            missing << ref;
    return missing;
}

// How many objects of a PDF written without object streams call themselves a page.
inline int pageObjects(const QByteArray& pdf) {
    static const QRegularExpression re("/Type\\s*/Page(?![A-Za-z0-9#])");
    int n = 0;
    for (auto it = re.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

// The page label ranges of a PDF as qpdf reads them: first page index and label dictionary,
// with the start number a viewer uses (1 when none is given, none without a style).
inline QList<QPair<int, QJsonObject>> labelRanges(const QString& pdf) {
    const Run r = run("qpdf", {"--json=2", "--json-key=pagelabels", pdf});
    QList<QPair<int, QJsonObject>> ranges;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(r.out).object().value("pagelabels").toArray()) {
        QJsonObject label = v.toObject().value("label").toObject();
        if (!label.contains("/S"))
            label.remove("/St");
        else if (!label.contains("/St"))
            label.insert("/St", 1);
        label.remove("/Type");
        ranges.append({v.toObject().value("index").toInt(), label});
    }
    return ranges;
}

// The label a page has by the source's ranges: that of the range it falls in, counted on.
inline QJsonObject labelOfPage(const QList<QPair<int, QJsonObject>>& ranges, int index) {
    QJsonObject label;
    int first = -1;
    for (const auto& [at, l] : ranges)
        if (at <= index && at > first) {
            first = at;
            label = l;
        }
    if (first >= 0 && label.contains("/St"))
        label.insert("/St", label.value("/St").toInt() + index - first);
    return first >= 0 ? label : QJsonObject{{"none", true}};
}

// A PDF of as many one-invoice pages as asked, each with a text of its own ("Factuur 12"), all
// sharing one font, in one flat page tree: a multi-invoice PDF as a supplier sends it.
inline QByteArray invoicePages(int pages) {
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    const auto object = [&](qint64 num, const QByteArray& body) {
        offsets.resize(std::max<size_t>(offsets.size(), size_t(num)));
        offsets[num - 1] = pdf.size();
        pdf += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QByteArray kids;
    for (int p = 0; p < pages; ++p) {
        const qint64 page = 4 + 2 * p;
        const QByteArray content =
            "BT /F1 11 Tf 72 760 Td (Factuur " + QByteArray::number(p + 1) + ") Tj ET\n";
        object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources "
                     "<< /Font << /F1 3 0 R >> >> /Contents " +
                         QByteArray::number(page + 1) + " 0 R >>");
        object(page + 1, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                             content + "endstream");
        kids += QByteArray::number(page) + " 0 R ";
    }
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qint64(offsets.size()) + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace pdfsplittest

// The tests' classes derive from this one: its slot makes the fixtures' variants once.
class PdfSplitTest : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir m_tmp;
    QString m_office; // the LibreOffice-made PDF

    QString tmp(const QString& name) const { return m_tmp.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        for (const char* name : pdfsplittest::kSound) {
            const QString src = pdfsplittest::fixture(QString::fromLatin1(name) + ".pdf");
            const pdfsplittest::Run a =
                pdfsplittest::run("qpdf", {"--object-streams=generate", src,
                                           tmp(QString::fromLatin1(name) + "-objstm.pdf")});
            QCOMPARE(a.exitCode, 0);
            const pdfsplittest::Run b = pdfsplittest::run(
                "qpdf", {"--linearize", src, tmp(QString::fromLatin1(name) + "-linear.pdf")});
            QCOMPARE(b.exitCode, 0);
        }
        const pdfsplittest::Run e =
            pdfsplittest::run("qpdf", {"--encrypt", "", "owner", "256", "--extract=n", "--",
                                       pdfsplittest::fixture("simple.pdf"), tmp("encrypted.pdf")});
        QCOMPARE(e.exitCode, 0);

        // A longer document as an office suite writes it (fixtures/make_office.sh).
        m_office = pdfsplittest::fixture("office.pdf");
        QVERIFY(pdfsplittest::popplerPageCount(m_office) >= 3);
        QCOMPARE(pdfsplittest::run(
                     "qpdf", {"--object-streams=generate", m_office, tmp("office-objstm.pdf")})
                     .exitCode,
                 0);
    }
};
