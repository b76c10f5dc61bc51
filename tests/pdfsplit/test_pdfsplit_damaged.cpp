// The page extractor against PDFs it cannot split whole: encrypted, cut off, with an object
// stream or a page tree root lost, bytes damaged anywhere. It refuses or splits what it can, with
// the reason, and never reads out of bounds (the sanitized build of this test checks that).

#include "pdfsplit/PDFTOOLS.h"
#include "pdfsplittest.h"
#include "testshard.h"
#include "testsupport.h"

#include <QRandomGenerator>

using namespace pdfsplittest;

namespace {

// Opens and reads file with tools; what the read says.
PdfResult readInto(PDFTOOLS& tools, const QString& file) {
    tools.OpenPDF(file);
    return tools.read();
}

// Cuts page k (from 0) out of the PDF tools has read, into tools.sPDFdataOUT.
PdfResult cutPage(PDFTOOLS& tools, qint64 k) {
    tools.newselect();
    tools.AddPage(k);
    return tools.create();
}

} // namespace

class TestPdfSplitDamaged : public PdfSplitTest {
    Q_OBJECT

private Q_SLOTS:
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
        const PdfResult r = readInto(tools, file);
        QCOMPARE(int(r.status), status);
        QVERIFY(!r.reason.isEmpty());
        QCOMPARE(tools.iPageCount, qint64(0));
        QVERIFY(!cutPage(tools, 0).ok());
        QVERIFY(tools.sPDFdataOUT.isEmpty());
    }

    // A file cut off in its last objects: what survives is found, but a page whose font or
    // content was lost is refused rather than written without it.
    void refusesPagesLostToTruncation() {
        const QByteArray whole = readAll(fixture("simple.pdf"));
        const QByteArray cut = whole.left(whole.indexOf("6 0 obj") + 30);
        QVERIFY(writeAll(tmp("truncated.pdf"), cut));
        PDFTOOLS tools;
        const PdfResult r = readInto(tools, tmp("truncated.pdf"));
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(tools.iPageCount, qint64(2));
        for (qint64 k = 0; k < 2; ++k) {
            const PdfResult made = cutPage(tools, k);
            QCOMPARE(int(made.status), int(PdfResult::Status::Damaged));
            QVERIFY(made.reason.contains("missing"));
            QVERIFY(tools.sPDFdataOUT.isEmpty());
        }
        // Every prefix of a file is refused or split cleanly, never a crash.
        for (qsizetype n = 0; n < whole.size(); n += 7) {
            QVERIFY(writeAll(tmp("prefix.pdf"), whole.left(n)));
            PDFTOOLS t;
            if (!readInto(t, tmp("prefix.pdf")).ok())
                continue;
            for (qint64 k = 0; k < t.iPageCount; ++k) {
                if (cutPage(t, k).ok())
                    QVERIFY(t.sPDFdataOUT.startsWith("%PDF-"));
            }
        }
    }

    // An object stream that cannot be decoded loses what it holds, and only that: the pages that
    // need nothing of it are cut, the one whose content it held is refused with the reason.
    void refusesOnlyThePageLostWithItsObjectStream() {
        PDFTOOLS tools;
        const PdfResult r = readInto(tools, fixture("lostobjstm.pdf"));
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(tools.iPageCount, qint64(3));
        for (qint64 k = 0; k < 2; ++k) {
            const PdfResult made = cutPage(tools, k);
            QVERIFY2(made.ok(), qPrintable(made.reason));
            QVERIFY(tools.sPDFdataOUT.contains(k == 0 ? "Page one" : "Page two"));
        }
        const PdfResult made = cutPage(tools, 2);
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
        const PdfResult r = readInto(tools, fixture("lostroot.pdf"));
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(tools.iPageCount, qint64(2));
        for (qint64 k = 0; k < 2; ++k) {
            QVERIFY(cutPage(tools, k).ok());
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
            if (!readInto(tools, file).ok())
                continue;
            for (qint64 k = 0; k < tools.iPageCount; ++k) {
                const PdfResult made = cutPage(tools, k);
                QCOMPARE(made.ok(), !tools.sPDFdataOUT.isEmpty());
                if (!made.ok())
                    continue;
                // A sample of what is handed out must have a sound structure for an independent
                // reader too. Its content may be as broken as the corrupted source's was.
                if (++split <= 25) {
                    QVERIFY(writeAll(tmp("corrupt-page.pdf"), tools.sPDFdataOUT));
                    const Run check = run("qpdf", {"--check", tmp("corrupt-page.pdf")});
                    // Judged by what qpdf says of the file, not by the folder's name.
                    const QString said = QString::fromUtf8(check.out + check.err)
                                             .replace(tmp("corrupt-page.pdf"), "corrupt-page.pdf");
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
        const PdfResult read = readInto(tools, tmp("brokenpage.pdf"));
        QVERIFY2(read.ok(), qPrintable(read.reason));
        QCOMPARE(tools.iPageCount, qint64(5));
        const char* const texts[] = {"Deep page A", "Deep page B", nullptr, "Page D", "Page E"};
        for (qint64 k = 0; k < 5; ++k) {
            const PdfResult made = cutPage(tools, k);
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
};

BRUNVELT_TEST_MAIN(TestPdfSplitDamaged)
#include "test_pdfsplit_damaged.moc"
