// The page extractor against real PDFs: every page it writes is checked by qpdf and poppler,
// and compared with the same page of the source as poppler reads and renders it.

#include "pdfsplit/PDFTOOLS.h"
#include "testshard.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString& program, const QStringList& args, int timeoutMs = 60000) {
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

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

int popplerPageCount(const QString& pdf) {
    const Run r = run("pdfinfo", {pdf});
    const QRegularExpression re("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromUtf8(r.out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString fixture(const QString& name) {
    return QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/pdfsplit/fixtures/") + name;
}

// Fixtures that are sound PDFs; qpdf makes their object-stream and linearized variants.
const char* const kSound[] = {"simple",     "incremental",   "deeptree",   "structparents",
                              "crcomments", "generations",   "xrefstream", "hybrid",
                              "links",      "trickystreams", "outlines",   "form",
                              "highfont",   "labels",        "buttons"};
// Sound, but qpdf would rewrite what they show: split as they are.
const char* const kSoundAsIs[] = {"twice"};
// Damaged but recoverable: split from what a scan of the file finds.
const char* const kRecoverable[] = {"brokenxref", "noxref",   "wronglength", "badstreams",
                                    "junkheader", "prevloop", "prevbroken"};

void collectReferences(const QJsonValue& v, QStringList& out) {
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
QStringList referencesToNothing(const QString& pdf) {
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
int pageObjects(const QByteArray& pdf) {
    static const QRegularExpression re("/Type\\s*/Page(?![A-Za-z0-9#])");
    int n = 0;
    for (auto it = re.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

// The page label ranges of a PDF as qpdf reads them: first page index and label dictionary,
// with the start number a viewer uses (1 when none is given, none without a style).
QList<QPair<int, QJsonObject>> labelRanges(const QString& pdf) {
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
QJsonObject labelOfPage(const QList<QPair<int, QJsonObject>>& ranges, int index) {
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
QByteArray invoicePages(int pages) {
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

} // namespace

class TestPdfSplit : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_office; // the LibreOffice-made PDF

    QString tmp(const QString& name) const { return m_tmp.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        for (const char* name : kSound) {
            const QString src = fixture(QString::fromLatin1(name) + ".pdf");
            const Run a = run("qpdf", {"--object-streams=generate", src,
                                       tmp(QString::fromLatin1(name) + "-objstm.pdf")});
            QCOMPARE(a.exitCode, 0);
            const Run b =
                run("qpdf", {"--linearize", src, tmp(QString::fromLatin1(name) + "-linear.pdf")});
            QCOMPARE(b.exitCode, 0);
        }
        const Run e = run("qpdf", {"--encrypt", "", "owner", "256", "--extract=n", "--",
                                   fixture("simple.pdf"), tmp("encrypted.pdf")});
        QCOMPARE(e.exitCode, 0);

        // A longer document as an office suite writes it (fixtures/make_office.sh).
        m_office = fixture("office.pdf");
        QVERIFY(popplerPageCount(m_office) >= 3);
        QCOMPARE(
            run("qpdf", {"--object-streams=generate", m_office, tmp("office-objstm.pdf")}).exitCode,
            0);
    }

    // The longest table here: CTest runs it in shares (BRUNVELT_TEST_SHARD, tests/testshard.h).
    void splitsEveryPage_data() {
        QTest::addColumn<QString>("source");
        testshard::Rows share;
        const auto row = [&share](const QString& name, const QString& source) {
            if (share.take())
                QTest::newRow(qPrintable(name)) << source;
        };
        for (const char* name : kSound) {
            const QString n = QString::fromLatin1(name);
            row(n, fixture(n + ".pdf"));
            row(n + "-objstm", tmp(n + "-objstm.pdf"));
            row(n + "-linear", tmp(n + "-linear.pdf"));
        }
        for (const char* name : kSoundAsIs)
            row(QString::fromLatin1(name), fixture(QString::fromLatin1(name) + ".pdf"));
        for (const char* name : kRecoverable)
            row(QString::fromLatin1(name), fixture(QString::fromLatin1(name) + ".pdf"));
        row("office", m_office);
        row("office-objstm", tmp("office-objstm.pdf"));
    }

    void splitsEveryPage() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, source);
        PDFTOOLS tools;
        tools.OpenPDF(source);
        const PdfResult read = tools.read();
        QVERIFY2(read.ok(), qPrintable(read.reason));
        QCOMPARE(tools.iPageCount, qint64(popplerPageCount(source)));
        for (qint64 k = 0; k < tools.iPageCount; ++k) {
            const QString page = tmp(QStringLiteral("%1-page%2.pdf")
                                         .arg(QFileInfo(source).completeBaseName())
                                         .arg(k + 1));
            const QString n = QString::number(k + 1);
            tools.newselect();
            tools.AddPage(k);
            const PdfResult made = tools.create();
            QVERIFY2(made.ok(), qPrintable(made.reason));
            QVERIFY(writeAll(page, tools.sPDFdataOUT));

            const Run check = run("qpdf", {"--check", page});
            QVERIFY2(check.exitCode == 0 && !check.out.contains("WARNING") && check.err.isEmpty(),
                     (check.out + check.err).constData());
            QCOMPARE(popplerPageCount(page), 1);
            // Poppler reads it as it stands, without rebuilding anything.
            const Run info = run("pdfinfo", {page});
            QVERIFY2(info.exitCode == 0 && info.err.isEmpty(), info.err.constData());
            QCOMPARE(pageObjects(tools.sPDFdataOUT), 1);
            const QStringList dangling = referencesToNothing(page);
            QVERIFY2(dangling.isEmpty(), qPrintable(dangling.join(", ")));

            const Run text = run("pdftotext", {"-layout", page, "-"});
            const Run want = run("pdftotext", {"-layout", "-f", n, "-l", n, source, "-"});
            QVERIFY2(text.err.isEmpty(), text.err.constData());
            QCOMPARE(text.exitCode, 0);
            QVERIFY(!want.out.trimmed().isEmpty()); // every fixture page has text to lose
            QCOMPARE(text.out, want.out);

            const Run image = run("pdftoppm", {"-r", "20", page});
            const Run wantImage = run("pdftoppm", {"-r", "20", "-f", n, "-l", n, source});
            QCOMPARE(image.exitCode, 0);
            QVERIFY(!image.out.isEmpty());
            QVERIFY2(image.out == wantImage.out, qPrintable("page " + n + " renders differently"));
        }
    }

    // For a plain file the new file is laid out byte for byte as the format of these page
    // files prescribes: objects kept as read, the root's Kids and Count replaced, a table with
    // CR LF line ends, a trailer naming only the catalog.
    void writesTheExactLayout() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("simple.pdf"));
        QVERIFY(tools.read().ok());
        tools.newselect();
        tools.AddPage(1);
        QVERIFY(tools.create().ok());
        QCOMPARE(tools.sPDFdataOUT, readAll(fixture("simple-page2.expected")));

        tools.newselect();
        tools.AddPage(0);
        QVERIFY(tools.create().ok());
        const QByteArray& out = tools.sPDFdataOUT;
        QVERIFY(out.contains("xref\r\n0 8\r\n0000000000 65535 f\r\n"));
        QVERIFY(out.contains("trailer\r\n<</Size 8/Root 1 0 R>>\r\nstartxref\r\n"));
        QVERIFY(!out.contains("Page two") && !out.contains("Producer"));
        const qsizetype table = out.indexOf("xref\r\n");
        const QList<QByteArray> rows = out.mid(table).split('\n');
        QCOMPARE(rows[7], QByteArray("0000000000 00000 f\r")); // object 5
        QCOMPARE(rows[8], QByteArray("0000000000 00000 f\r")); // object 6
        for (int m : {1, 2, 3, 4, 7}) {
            const qsizetype at = rows[m + 2].left(10).toLongLong();
            QVERIFY(out.mid(at).startsWith(QByteArray::number(m) + " 0 obj"));
        }
    }

    void addsSeveralPagesInCallOrder() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("deeptree.pdf"));
        QVERIFY(tools.read().ok());
        QCOMPARE(tools.iPageCount, qint64(5));
        tools.newselect();
        tools.AddPage(3);
        tools.AddPage(0);
        tools.AddPage(3); // a page added twice is written once
        QVERIFY(tools.create().ok());
        QVERIFY(writeAll(tmp("two.pdf"), tools.sPDFdataOUT));
        QCOMPARE(popplerPageCount(tmp("two.pdf")), 2);
        const Run text = run("pdftotext", {"-layout", tmp("two.pdf"), "-"});
        QVERIFY(text.out.indexOf("Page D") >= 0);
        QVERIFY(text.out.indexOf("Page D") < text.out.indexOf("Deep page A"));
    }

    void takesTheNewestVersionOfAnObject() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("incremental.pdf"));
        QVERIFY(tools.read().ok());
        tools.newselect();
        tools.AddPage(1);
        QVERIFY(tools.create().ok());
        QVERIFY(tools.sPDFdataOUT.contains("AFTER the edit"));
        QVERIFY(!tools.sPDFdataOUT.contains("BEFORE the edit"));
    }

    void refusesWhatItCannotSplit_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("file"); // used instead of content when set
        QTest::addColumn<int>("status");
        const int damaged = int(PdfResult::Status::Damaged);
        const int notPdf = int(PdfResult::Status::NotPdf);
        QTest::newRow("missing file")
            << QByteArray() << tmp("no-such.pdf") << int(PdfResult::Status::Unreadable);
        QTest::newRow("folder") << QByteArray() << m_tmp.path()
                                << int(PdfResult::Status::Unreadable);
        QTest::newRow("empty") << QByteArray() << QString() << notPdf;
        QTest::newRow("text") << QByteArray("Dear supplier,\nthis is no PDF.\n") << QString()
                              << notPdf;
        QTest::newRow("encrypted")
            << QByteArray() << tmp("encrypted.pdf") << int(PdfResult::Status::Encrypted);
        QTest::newRow("kids loop") << QByteArray() << fixture("kidsloop.pdf") << damaged;
        QTest::newRow("header only") << QByteArray("%PDF-1.4\n") << QString() << damaged;
        QTest::newRow("deep nesting") << QByteArray("%PDF-1.4\n1 0 obj\n<</Type/Catalog/Pages " +
                                                    QByteArray(200000, '[') + ">>\nendobj\n")
                                      << QString() << damaged;
        QTest::newRow("prev loop")
            << QByteArray("%PDF-1.4\nxref\n0 1\n0000000000 65535 f\ntrailer\n<</Size 1/Prev 9>>\n"
                          "startxref\n9\n%%EOF\n")
            << QString() << damaged;
        QTest::newRow("xref stream claims much")
            << QByteArray("%PDF-1.5\n1 0 obj\n<</Type/XRef/Size 2000000000/W[1 8 8]"
                          "/Index[0 2000000000 7 99999999999]/Root 1 0 R/Length 3>>\nstream\n"
                          "\x01\x02\x03\nendstream\nendobj\nstartxref\n9\n%%EOF\n")
            << QString() << damaged;
        QTest::newRow("object stream claims much")
            << QByteArray("%PDF-1.5\n2 0 obj\n<</Type/ObjStm/N 999999999/First 4/Length 8>>\n"
                          "stream\n1 0 <<>>\nendstream\nendobj\ntrailer\n<</Root 1 0 R>>\n")
            << QString() << damaged;
        QTest::newRow("unterminated string")
            << QByteArray("%PDF-1.4\n1 0 obj\n<</Type/Catalog/Pages 2 0 R/T(abc\\") << QString()
            << damaged;
    }

    void refusesWhatItCannotSplit() {
        QFETCH(QByteArray, content);
        QFETCH(QString, file);
        QFETCH(int, status);
        if (file.isEmpty()) {
            file = tmp(QStringLiteral("input-%1.pdf").arg(QTest::currentDataTag()));
            QVERIFY(writeAll(file, content));
        }
        PDFTOOLS tools;
        tools.OpenPDF(file);
        const PdfResult r = tools.read();
        QCOMPARE(int(r.status), status);
        QVERIFY(!r.reason.isEmpty());
        QCOMPARE(tools.iPageCount, qint64(0));
        tools.newselect();
        tools.AddPage(0);
        QVERIFY(!tools.create().ok());
        QVERIFY(tools.sPDFdataOUT.isEmpty());
    }

    // A file cut off in its last objects: what survives is found, but a page whose font or
    // content was lost is refused rather than written without it.
    void refusesPagesLostToTruncation() {
        const QByteArray whole = readAll(fixture("simple.pdf"));
        const QByteArray cut = whole.left(whole.indexOf("6 0 obj") + 30);
        QVERIFY(writeAll(tmp("truncated.pdf"), cut));
        PDFTOOLS tools;
        tools.OpenPDF(tmp("truncated.pdf"));
        const PdfResult r = tools.read();
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(tools.iPageCount, qint64(2));
        for (qint64 k = 0; k < 2; ++k) {
            tools.newselect();
            tools.AddPage(k);
            const PdfResult made = tools.create();
            QCOMPARE(int(made.status), int(PdfResult::Status::Damaged));
            QVERIFY(made.reason.contains("missing"));
            QVERIFY(tools.sPDFdataOUT.isEmpty());
        }
        // Every prefix of a file is refused or split cleanly, never a crash.
        for (qsizetype n = 0; n < whole.size(); n += 7) {
            QVERIFY(writeAll(tmp("prefix.pdf"), whole.left(n)));
            PDFTOOLS t;
            t.OpenPDF(tmp("prefix.pdf"));
            if (!t.read().ok())
                continue;
            for (qint64 k = 0; k < t.iPageCount; ++k) {
                t.newselect();
                t.AddPage(k);
                if (t.create().ok())
                    QVERIFY(t.sPDFdataOUT.startsWith("%PDF-"));
            }
        }
    }

    // An object stream that cannot be decoded loses what it holds, and only that: the pages that
    // need nothing of it are cut, the one whose content it held is refused with the reason.
    void refusesOnlyThePageLostWithItsObjectStream() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("lostobjstm.pdf"));
        const PdfResult r = tools.read();
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(tools.iPageCount, qint64(3));
        for (qint64 k = 0; k < 2; ++k) {
            tools.newselect();
            tools.AddPage(k);
            const PdfResult made = tools.create();
            QVERIFY2(made.ok(), qPrintable(made.reason));
            QVERIFY(tools.sPDFdataOUT.contains(k == 0 ? "Page one" : "Page two"));
        }
        tools.newselect();
        tools.AddPage(2);
        const PdfResult made = tools.create();
        QCOMPARE(int(made.status), int(PdfResult::Status::Damaged));
        QVERIFY2(made.reason.contains("object 8 refers to object 9, which is missing") &&
                     made.reason.contains("object stream 10"),
                 qPrintable(made.reason));
        QVERIFY(tools.sPDFdataOUT.isEmpty());
    }

    // A file whose page tree root is lost: its page objects are found and each is written
    // under a new root of the same number.
    void recoversPagesOfALostRoot() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("lostroot.pdf"));
        const PdfResult r = tools.read();
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(tools.iPageCount, qint64(2));
        for (qint64 k = 0; k < 2; ++k) {
            tools.newselect();
            tools.AddPage(k);
            QVERIFY(tools.create().ok());
            const QString page = tmp(QStringLiteral("lostroot-%1.pdf").arg(k));
            QVERIFY(writeAll(page, tools.sPDFdataOUT));
            const Run check = run("qpdf", {"--check", page});
            QVERIFY2(check.exitCode == 0 && !check.out.contains("WARNING"), check.out.constData());
            QCOMPARE(popplerPageCount(page), 1);
            const Run text = run("pdftotext", {"-layout", page, "-"});
            QVERIFY(text.err.isEmpty());
            QVERIFY(text.out.contains(k == 0 ? "Orphan page one" : "Orphan page two"));
            QVERIFY(tools.sPDFdataOUT.contains("/Kids[" + QByteArray::number(k == 0 ? 3 : 5) +
                                               " 0 R]/Count 1 >>\r\nendobj\r\nxref\r\n"));
        }
    }

    // Bytes overwritten, dropped or repeated anywhere in a file: the reader refuses or splits,
    // and never reads out of bounds (the sanitized build of this test checks that).
    void survivesCorruptedFiles_data() {
        QTest::addColumn<QString>("source");
        testshard::Rows share; // a long table: CTest runs it in shares
        for (const char* name :
             {"simple", "incremental", "deeptree", "trickystreams", "xrefstream", "hybrid",
              "generations", "links", "form", "outlines", "labels", "buttons"})
            if (share.take())
                QTest::newRow(name) << fixture(QString::fromLatin1(name) + ".pdf");
        if (share.take())
            QTest::newRow("objstm") << tmp("deeptree-objstm.pdf");
        if (share.take())
            QTest::newRow("linear") << tmp("structparents-linear.pdf");
    }

    void survivesCorruptedFiles() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, source);
        const QByteArray original = readAll(source);
        QVERIFY(!original.isEmpty());
        QRandomGenerator random(20261212);
        const QByteArray pokes[] = {
            "0",   "9",      " ",      "\n",           "(", ")", "<", ">", "[", "]", "/", "%", "R",
            "obj", "endobj", "stream", "999999999999", "-1"};
        int split = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray data = original;
            const int changes = 1 + random.bounded(4);
            for (int c = 0; c < changes; ++c) {
                const qsizetype at = random.bounded(qint64(data.size()));
                switch (random.bounded(3)) {
                case 0:
                    data.replace(at, 1, pokes[random.bounded(int(std::size(pokes)))]);
                    break;
                case 1:
                    data.remove(at, 1 + random.bounded(40));
                    break;
                default:
                    data.insert(at, data.mid(random.bounded(qint64(data.size())), 30));
                    break;
                }
            }
            const QString file = tmp("corrupt.pdf");
            QVERIFY(writeAll(file, data));
            PDFTOOLS tools;
            tools.OpenPDF(file);
            if (!tools.read().ok())
                continue;
            for (qint64 k = 0; k < tools.iPageCount; ++k) {
                tools.newselect();
                tools.AddPage(k);
                const PdfResult made = tools.create();
                QCOMPARE(made.ok(), !tools.sPDFdataOUT.isEmpty());
                if (!made.ok())
                    continue;
                // A sample of what is handed out must have a sound structure for an independent
                // reader too. Its content may be as broken as the corrupted source's was.
                if (++split <= 25) {
                    QVERIFY(writeAll(tmp("corrupt-page.pdf"), tools.sPDFdataOUT));
                    const Run check = run("qpdf", {"--check", tmp("corrupt-page.pdf")});
                    const QString said = QString::fromUtf8(check.out + check.err);
                    static const QRegularExpression structural(
                        "damaged|reconstruct|xref|endstream|stream length|expected \\d+ \\d+ "
                        "obj|loop|unable to find",
                        QRegularExpression::CaseInsensitiveOption);
                    QVERIFY2(check.started && !said.contains(structural), qPrintable(said));
                }
            }
        }
        QVERIFY(split > 0); // most small changes leave something to split
    }

    // Pages that link to each other: each file holds its own page and nothing of the others;
    // links to a page left behind are dropped, other annotations stay.
    void keepsOtherPagesOut() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("links.pdf"));
        QVERIFY(tools.read().ok());
        QCOMPARE(tools.iPageCount, qint64(3));
        const char* const texts[] = {"customer one", "customer two", "customer three"};
        for (qint64 k = 0; k < 3; ++k) {
            tools.newselect();
            tools.AddPage(k);
            QVERIFY(tools.create().ok());
            const QByteArray& out = tools.sPDFdataOUT;
            for (qint64 j = 0; j < 3; ++j)
                QCOMPARE(out.contains(texts[j]), j == k);
        }
        tools.newselect();
        tools.AddPage(0);
        QVERIFY(tools.create().ok());
        QByteArray out = tools.sPDFdataOUT;
        QVERIFY(out.contains("/Annots[  10 0 R]")); // both links to page 2 dropped
        QVERIFY(out.contains("/NextInvoice null")); // a key of its own names page 2
        QVERIFY(out.contains("10 0 obj") && out.contains("16 0 obj")); // the note and its popup
        QVERIFY(!out.contains("8 0 obj") && !out.contains("14 0 obj"));
        QVERIFY(!out.contains("OpenAction")); // it opens page 2

        tools.newselect();
        tools.AddPage(1);
        QVERIFY(tools.create().ok());
        out = tools.sPDFdataOUT;
        QVERIFY(out.contains("11 0 obj\n[]"));           // its only link leads to page 1
        QVERIFY(out.contains("/OpenAction[5 0 R/Fit]")); // it opens this very page

        // Pages added together keep the links between them.
        tools.newselect();
        tools.AddPage(0);
        tools.AddPage(1);
        QVERIFY(tools.create().ok());
        out = tools.sPDFdataOUT;
        QVERIFY(out.contains("/Annots[8 0 R 9 0 R 10 0 R]"));
        QVERIFY(out.contains("11 0 obj\n[12 0 R]"));
        QVERIFY(out.contains("/NextInvoice 5 0 R"));
        QVERIFY(!out.contains("customer three"));
    }

    // The catalog keeps only what the file can back; optional content stays as the source has
    // it, so a hidden layer stays hidden, and the page keeps its label.
    void keepsNoReferenceToNothing() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("outlines.pdf"));
        QVERIFY(tools.read().ok());
        tools.newselect();
        tools.AddPage(0);
        QVERIFY(tools.create().ok());
        const QByteArray catalog = tools.sPDFdataOUT.mid(tools.sPDFdataOUT.indexOf("1 0 obj"),
                                                         tools.sPDFdataOUT.indexOf("endobj") -
                                                             tools.sPDFdataOUT.indexOf("1 0 obj"));
        for (const char* key : {"/Outlines", "/Names", "/Metadata", "/StructTreeRoot"})
            QVERIFY2(!catalog.contains(key), key);
        for (const char* key : {"/OCProperties", "/MarkInfo", "/Lang(en)", "/PageMode"})
            QVERIFY2(catalog.contains(key), key);
        QVERIFY(catalog.contains("/PageLabels<</Nums[0 <</S/D/P(Invoice )>>]>>"));
        QVERIFY(tools.sPDFdataOUT.contains("17 0 obj"));
        QVERIFY(!tools.sPDFdataOUT.contains("14 0 obj"));
        QVERIFY(!tools.sPDFdataOUT.contains("Outlined customer two"));
    }

    // Every page file carries the label its page has in the source, as one range from its
    // first page, and nothing of the other pages' labels: roman numbers, a prefix, a start
    // number, a label without a number, letters; read from a tree with kids, from the object
    // stream and linearized variants, and from the office document, which has no labels.
    void keepsThePageLabel_data() {
        QTest::addColumn<QString>("source");
        testshard::Rows share; // CTest runs this table in shares
        const auto row = [&share](const char* name, const QString& source) {
            if (share.take())
                QTest::newRow(name) << source;
        };
        row("labels", fixture("labels.pdf"));
        row("labels-objstm", tmp("labels-objstm.pdf"));
        row("labels-linear", tmp("labels-linear.pdf"));
        row("one label object", fixture("outlines.pdf"));
        row("no labels", fixture("simple.pdf"));
        row("office", m_office);
    }

    void keepsThePageLabel() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, source);
        const auto ranges = labelRanges(source);
        PDFTOOLS tools;
        tools.OpenPDF(source);
        QVERIFY(tools.read().ok());
        for (qint64 k = 0; k < tools.iPageCount; ++k) {
            tools.newselect();
            tools.AddPage(k);
            QVERIFY(tools.create().ok());
            const QString page = tmp(QStringLiteral("label-%1.pdf").arg(k));
            QVERIFY(writeAll(page, tools.sPDFdataOUT));
            const auto own = labelRanges(page);
            const QJsonObject want = labelOfPage(ranges, int(k));
            if (want.contains("none")) {
                QVERIFY(own.isEmpty());
                QVERIFY(!tools.sPDFdataOUT.contains("/PageLabels"));
                continue;
            }
            QCOMPARE(own.size(), 1);
            QCOMPARE(own[0].first, 0);
            QCOMPARE(own[0].second, want);
        }
    }

    // A label tree whose kid names the tree itself: the loop is left, the ranges that can be
    // reached still label their pages, the pages before them get no label.
    void survivesALoopingLabelTree() {
        QByteArray data = readAll(fixture("labels.pdf"));
        const qsizetype at = data.indexOf("<</Kids[31 0 R 32 0 R]>>");
        QVERIFY(at > 0);
        data.replace(at, 24, "<</Kids[30 0 R 32 0 R]>>");
        QVERIFY(writeAll(tmp("labelloop.pdf"), data));
        const auto ranges = labelRanges(fixture("labels.pdf"));
        PDFTOOLS tools;
        tools.OpenPDF(tmp("labelloop.pdf"));
        QVERIFY(tools.read().ok());
        for (qint64 k = 0; k < tools.iPageCount; ++k) {
            tools.newselect();
            tools.AddPage(k);
            QVERIFY(tools.create().ok());
            QVERIFY(writeAll(tmp("labelloop-page.pdf"), tools.sPDFdataOUT));
            const auto own = labelRanges(tmp("labelloop-page.pdf"));
            if (k < 5) {
                QVERIFY(own.isEmpty());
            } else {
                QCOMPARE(own.size(), 1);
                QCOMPARE(own[0].second, labelOfPage(ranges, int(k)));
            }
        }
    }

    // Pages added together keep their labels: a run that counts on is one range.
    void keepsTheLabelsOfSeveralPages() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("labels.pdf"));
        QVERIFY(tools.read().ok());
        tools.newselect();
        tools.AddPage(1);
        tools.AddPage(2);
        tools.AddPage(3);
        tools.AddPage(7);
        QVERIFY(tools.create().ok());
        QVERIFY(tools.sPDFdataOUT.contains("/PageLabels <</Nums[0 <</S/r/St 2>> 2 "
                                           "<</S/D/P<feff0041002d>>> 3 <</P(The cover)>>]>>"));
    }

    // Forms drawn anew by the viewer: each page file names the fields of its own widgets, those
    // the widgets name as their parents and those found only through the form's /Fields, with
    // the form's default resources and appearance string, so a ticked box, a chosen radio
    // button and the field texts come out as in the source, and nothing of the other page's
    // fields comes along.
    void keepsTheFormOfThePage_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QByteArray>("own");   // text of this page's fields
        QTest::addColumn<QByteArray>("other"); // text of the other page's fields
        QTest::newRow("form 1") << fixture("form.pdf") << 0 << QByteArray("/Fields[8 0 R 9 0 R]")
                                << QByteArray("customer one field")
                                << QByteArray("customer two field");
        QTest::newRow("form 2") << fixture("form.pdf") << 1 << QByteArray("/Fields[8 0 R 9 0 R]")
                                << QByteArray("customer two field")
                                << QByteArray("customer one field");
        QTest::newRow("buttons 1")
            << fixture("buttons.pdf") << 0 << QByteArray("/Fields[8 0 R 9 0 R 14 0 R]")
            << QByteArray("(customer one)") << QByteArray("(again)");
        QTest::newRow("buttons 2") << fixture("buttons.pdf") << 1 << QByteArray("/Fields[24 0 R]")
                                   << QByteArray("(again)") << QByteArray("(customer one)");
    }

    void keepsTheFormOfThePage() {
        QFETCH(QString, source);
        QFETCH(int, page);
        QFETCH(QByteArray, fields);
        QFETCH(QByteArray, own);
        QFETCH(QByteArray, other);
        PDFTOOLS tools;
        tools.OpenPDF(source);
        QVERIFY(tools.read().ok());
        tools.newselect();
        tools.AddPage(page);
        QVERIFY(tools.create().ok());
        const QByteArray& out = tools.sPDFdataOUT;
        QVERIFY(out.contains(fields));
        QVERIFY(out.contains("/NeedAppearances true"));
        QVERIFY(out.contains("/DR<</Font<</Helv 7 0 R/ZaDb 21 0 R>>>>"));
        QVERIFY(out.contains(own));
        QVERIFY(!out.contains(other));
        const QString file = tmp(QStringLiteral("form-%1.pdf").arg(QTest::currentDataTag()));
        QVERIFY(writeAll(file, out));
        const QString n = QString::number(page + 1);
        const Run text = run("pdftotext", {"-layout", file, "-"});
        const Run wantText = run("pdftotext", {"-layout", "-f", n, "-l", n, source, "-"});
        QVERIFY2(text.exitCode == 0 && text.err.isEmpty(), text.err.constData());
        QCOMPARE(text.out, wantText.out);
        const Run image = run("pdftoppm", {"-r", "100", file});
        const Run want = run("pdftoppm", {"-r", "100", "-f", n, "-l", n, source});
        QVERIFY(image.exitCode == 0 && image.err.isEmpty());
        QVERIFY2(image.out == want.out, qPrintable("page " + n + " renders differently"));
    }

    // A page listed twice in the page tree is a page of its own at each place.
    void splitsAPageListedTwice() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("twice.pdf"));
        QVERIFY(tools.read().ok());
        QCOMPARE(tools.iPageCount, qint64(3));
        tools.newselect();
        tools.AddPage(2);
        QVERIFY(tools.create().ok());
        QVERIFY(tools.sPDFdataOUT.contains("Page one of simple"));
        // Added at both places, the page object is written once.
        tools.newselect();
        tools.AddPage(0);
        tools.AddPage(2);
        QVERIFY(tools.create().ok());
        QVERIFY(tools.sPDFdataOUT.contains("/Kids[3 0 R]/Count 1 "));
    }

    // A page that needs one shared object numbered in the thousands: the table lists what the
    // file holds, not every number below the highest.
    void staysSmallWithHighNumbers() {
        const QString source = fixture("highfont.pdf");
        QDir().mkpath(tmp("highfont-qpdf"));
        QCOMPARE(run("qpdf", {"--split-pages", source, tmp("highfont-qpdf/page.pdf")}).exitCode, 0);
        const QStringList theirs = QDir(tmp("highfont-qpdf")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(theirs.size(), 3);
        PDFTOOLS tools;
        tools.OpenPDF(source);
        QVERIFY(tools.read().ok());
        for (qint64 k = 0; k < 3; ++k) {
            tools.newselect();
            tools.AddPage(k);
            QVERIFY(tools.create().ok());
            const qint64 qpdfSize = QFileInfo(tmp("highfont-qpdf/") + theirs[k]).size();
            QVERIFY2(tools.sPDFdataOUT.size() <= 2 * qpdfSize,
                     qPrintable(QStringLiteral("%1 bytes against qpdf's %2")
                                    .arg(tools.sPDFdataOUT.size())
                                    .arg(qpdfSize)));
            QVERIFY(tools.sPDFdataOUT.contains("\r\n5000 1\r\n"));
            QVERIFY(tools.sPDFdataOUT.contains("/Size 5001/Root 1 0 R"));
        }
    }

    // A page whose own dictionary cannot take the values it inherits is refused with the
    // reason; the other pages of the file are split as ever.
    void refusesOnlyTheBrokenPage() {
        QByteArray data = readAll(fixture("deeptree.pdf"));
        const QByteArray page = "<</Type/Page/Parent 10 0 R/Contents 32 0 R>>";
        const qsizetype at = data.indexOf(page);
        QVERIFY(at > 0);
        // A key without its value, padded so that the table's offsets still hold.
        data.replace(
            at, page.size(),
            QByteArray("<</Type/Page/Parent 10 0 R/Contents>>").leftJustified(page.size(), ' '));
        QVERIFY(writeAll(tmp("brokenpage.pdf"), data));
        PDFTOOLS tools;
        tools.OpenPDF(tmp("brokenpage.pdf"));
        const PdfResult read = tools.read();
        QVERIFY2(read.ok(), qPrintable(read.reason));
        QCOMPARE(tools.iPageCount, qint64(5));
        const char* const texts[] = {"Deep page A", "Deep page B", nullptr, "Page D", "Page E"};
        for (qint64 k = 0; k < 5; ++k) {
            tools.newselect();
            tools.AddPage(k);
            const PdfResult made = tools.create();
            if (!texts[k]) {
                QCOMPARE(int(made.status), int(PdfResult::Status::Damaged));
                QVERIFY2(made.reason.contains("page object 3"), qPrintable(made.reason));
                QVERIFY(tools.sPDFdataOUT.isEmpty());
                continue;
            }
            QVERIFY2(made.ok(), qPrintable(made.reason));
            QVERIFY(writeAll(tmp("brokenpage-page.pdf"), tools.sPDFdataOUT));
            const Run text = run("pdftotext", {"-layout", tmp("brokenpage-page.pdf"), "-"});
            QVERIFY2(text.out.contains(texts[k]), text.out.constData());
        }
    }

    // However many pages a document has, its cut holds the same few objects parsed at any time
    // and parses about the same number per page: a long document costs more only by what must be
    // known of each of its objects, never by the objects themselves. The pages are cut from
    // plain objects and from object streams, some again out of order once their objects were
    // let go, which gives the same bytes.
    void holdsOnlyWhatAPageNeeds_data() {
        QTest::addColumn<bool>("objectStreams");
        testshard::Rows share; // CTest runs this table in shares
        if (share.take())
            QTest::newRow("objects") << false;
        if (share.take())
            QTest::newRow("object streams") << true;
    }

    void holdsOnlyWhatAPageNeeds() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(bool, objectStreams);
        struct Cut {
            qint64 pages;
            PDFTOOLS::ParsedObjects parsed;
        };
        std::vector<Cut> cuts;
        for (const int pages : {1200, 4800}) {
            QString file = tmp(QStringLiteral("invoices-%1.pdf").arg(pages));
            QVERIFY(writeAll(file, invoicePages(pages)));
            if (objectStreams) {
                const QString packed = tmp(QStringLiteral("invoices-%1-objstm.pdf").arg(pages));
                QCOMPARE(
                    run("qpdf", {"--object-streams=generate", "--compress-streams=n", file, packed})
                        .exitCode,
                    0);
                file = packed;
            }
            PDFTOOLS tools;
            tools.OpenPDF(file);
            const PdfResult read = tools.read();
            QVERIFY2(read.ok(), qPrintable(read.reason));
            QCOMPARE(tools.iPageCount, qint64(pages));
            // Reading the document parses none of its pages.
            QVERIFY2(tools.parsedObjects().peakHeld <= 8,
                     qPrintable(QString::number(tools.parsedObjects().peakHeld)));

            const qint64 again[] = {pages - 1, pages / 2, 1, 0};
            QHash<qint64, QByteArray> firstCut;
            for (qint64 k = 0; k < pages; ++k) {
                tools.newselect();
                tools.AddPage(k);
                const PdfResult made = tools.create();
                QVERIFY2(made.ok(), qPrintable(made.reason));
                const QByteArray& out = tools.sPDFdataOUT;
                QVERIFY(out.contains("(Factuur " + QByteArray::number(k + 1) + ")"));
                QVERIFY(!out.contains("(Factuur " + QByteArray::number(k + 2) + ")"));
                QVERIFY(!out.contains("(Factuur " + QByteArray::number(k) + ")"));
                if (std::find(std::begin(again), std::end(again), k) != std::end(again))
                    firstCut.insert(k, out);
            }
            for (qint64 k : again) {
                tools.newselect();
                tools.AddPage(k);
                QVERIFY(tools.create().ok());
                QCOMPARE(tools.sPDFdataOUT, firstCut.value(k));
            }
            cuts.push_back({pages, tools.parsedObjects()});
        }
        const Cut& few = cuts[0];
        const Cut& many = cuts[1];
        const QString counts = QStringLiteral("held at most %1 and %2, parses %3 and %4")
                                   .arg(few.parsed.peakHeld)
                                   .arg(many.parsed.peakHeld)
                                   .arg(few.parsed.parses)
                                   .arg(many.parsed.parses);
        // Far fewer than the document's objects are ever held, and no more for four times the
        // pages; the parses grow with the pages, not faster.
        QVERIFY2(few.parsed.peakHeld < few.pages, qPrintable(counts));
        QVERIFY2(many.parsed.peakHeld <= few.parsed.peakHeld + 8, qPrintable(counts));
        QVERIFY2(many.parsed.parses <= 4 * few.parsed.parses + 100, qPrintable(counts));
    }

    void createNeedsAPage() {
        PDFTOOLS tools;
        tools.OpenPDF(fixture("simple.pdf"));
        QVERIFY(tools.read().ok());
        tools.newselect();
        tools.AddPage(-1);
        tools.AddPage(2); // outside the two pages: ignored
        const PdfResult r = tools.create();
        QVERIFY(!r.ok());
        QVERIFY(tools.sPDFdataOUT.isEmpty());
    }
};

BRUNVELT_TEST_MAIN(TestPdfSplit)
#include "test_pdfsplit.moc"
