// The page extractor against real PDFs: every page it writes is checked by qpdf and poppler,
// and compared with the same page of the source as poppler reads and renders it; what a page
// file keeps of its source (links, labels, forms) and how little of the source a cut holds.

#include "pdfsplit/PDFTOOLS.h"
#include "pdfsplittest.h"
#include "testshard.h"
#include "testsupport.h"

using namespace pdfsplittest;

class TestPdfSplit : public PdfSplitTest {
    Q_OBJECT

private Q_SLOTS:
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
