// From text lines through a mask to the UBL text: the end of a run and the whole road with the
// shipped example.

#include "app/maskfile.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "interpreter/Brunvelt.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Folder of the shipped example, fixed at build time by a macro. The mask, the PDF and the
// expected UBL file are all read from it.
const QString examples = QStringLiteral(BRUNVELT_SOURCE_DIR "/examples");

// Gives an empty array when the file cannot be opened, so a missing example shows up as a failed
// compare or a failed isEmpty check, not as an error.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A mask that sets its variables from the first line of its text, "NAME=value" pairs cut at ";".
Brunvelt runWithVariables(const QStringList& assignments) {
    // One text line is enough to let the commands run; with no text lines the mask runs nothing at
    // all (see noTextLinesRunsNothing). Each assignment becomes a SET command line rather than a
    // store entry, so it goes through the interpreter like a mask's own line.
    Brunvelt b;
    b.decimalSeparator = u'.';
    b.sRegels = {QStringLiteral("text")};
    for (const QString& a : assignments) {
        // Cut at the first '=' only, so "INVDATE=05-03-2021 10:15" gives name INVDATE and value
        // "05-03-2021 10:15"; a value holding a further '=' keeps it.
        const qsizetype eq = a.indexOf(u'=');
        b.sCommando << QStringLiteral("SET|") + a.left(eq) + u'|' + a.mid(eq + 1);
    }
    return b;
}

} // namespace

// Runs the whole end of a run: SET commands or the example mask fill the store, then CreateUBL
// either refuses with a "**NO ..." text or writes the invoice, and each test reads both the
// returned text and the store left behind.
class TestEndOfRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The resources folder must be set before loadCountries reads from it; the check stops the
    // class early if the country table came out empty, since the country rows below rely on it.
    void initTestCase() {
        // The country names come from the table the build generates, as in the program.
        paths::setResourcesFolder(QStringLiteral(BRUNVELT_BINARY_DIR "/resources"));
        startup::loadCountries();
        QVERIFY(!Declaraties::sLANDISONAME.isEmpty());
    }

    // The same mask and text must give the same invoice whether the decimal separator is a point
    // or a comma.
    void exampleMaskGivesExampleInvoice_data() {
        QTest::addColumn<QChar>("separator");
        QTest::newRow("point") << QChar(u'.');
        QTest::newRow("comma") << QChar(u',');
    }
    void exampleMaskGivesExampleInvoice() {
        QFETCH(QChar, separator);
        // On a decode failure the decoder's own error text is printed with the failed check.
        const maskfile::DecodeResult mask = maskfile::decode(readFile(examples + "/HOUT01.mask"));
        QVERIFY2(mask.ok(), qPrintable(mask.error));

        Brunvelt b;
        b.decimalSeparator = separator;
        // The mask's sample text is cut at '\n' into the text lines the commands walk through.
        b.sRegels = mask.mask.Voorbeeld.split(u'\n'); // the sample is the PDF's own text
        b.sCommando = mask.mask.Commando;
        b.sPDFdata = readFile(examples + "/factuur-2026-0042.pdf");
        // Catches a missing PDF here, before the long compare below.
        QVERIFY(!b.sPDFdata.isEmpty());
        const QString xml = b.CreateUBL(false);

        // What reached the writer.
        QCOMPARE(b.GETdata("INVNR"), QStringLiteral("2026-0042"));
        // The dates are held in yyyy-MM-dd form once the run has ended.
        QCOMPARE(b.GETdata("INVDATE"), QStringLiteral("2026-03-07"));
        QCOMPARE(b.GETdata("INVDUEDATE"), QStringLiteral("2026-04-06"));
        // Three invoice lines: Regelnr counts from 1 while the array index counts from 0, and each
        // line's VAT amount and its H/L class are checked in order.
        QCOMPARE(b.FactuurRegtel, 3);
        const double vat[] = {21.00, 19.11, 3.24};
        const char* classes[] = {"H", "H", "L"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(b.Factuurregel[i].Regelnr, i + 1);
            QCOMPARE(b.Factuurregel[i].BTWbedrag, vat[i]);
            QCOMPARE(b.Factuurregel[i].BTWhooglaag, QString::fromLatin1(classes[i]));
        }
        // Both the QString result and the byte form must equal the shipped XML byte for byte, so
        // any change to what the writer emits means the example file must change with it.
        QCOMPARE(xml.toUtf8(), readFile(examples + "/2026-0042.xml"));
        QCOMPARE(b.CreateUBLutf8(false), readFile(examples + "/2026-0042.xml"));
    }

    // Validation is left to the external xmllint against the UBL 2.0 schema; the test skips rather
    // than fails when the schema folder or the tool is absent.
    void exampleInvoiceIsValidUbl() {
        const QString schema = QStringLiteral(BRUNVELT_SOURCE_DIR "/../shared/ubl-2.0-xsd");
        if (!QFile::exists(schema + "/UBL-Invoice-2.0.xsd"))
            QSKIP("the UBL 2.0 schema folder ../shared/ubl-2.0-xsd is not beside the sources");
        if (QStandardPaths::findExecutable("xmllint").isEmpty())
            QSKIP("xmllint is not installed");
        QProcess p;
        p.start("xmllint", {"--noout", "--schema", schema + "/UBL-Invoice-2.0.xsd",
                            examples + "/2026-0042.xml"});
        // Sixty seconds at most; on a non-zero exit code xmllint's stderr becomes the failure
        // message.
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

    // Each row gives the SET assignments; result holds the exact refusal text, or "" when an XML
    // invoice is expected, in which case inXml and notInXml list texts it must and must not hold.
    void endOfRun_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("result");    // the whole result, or "" when it is an invoice
        QTest::addColumn<QStringList>("inXml"); // texts the invoice must hold
        QTest::addColumn<QStringList>("notInXml");
        // The number is checked before the date: with a date but no number the refusal is still
        // "**NO INVOICENR".
        QTest::newRow("neither number nor date")
            << QStringList{} << "**NO INVOICENR" << QStringList{} << QStringList{};
        QTest::newRow("date without number") << QStringList{"INVDATE=31-12-2023"}
                                             << "**NO INVOICENR" << QStringList{} << QStringList{};
        QTest::newRow("number without date")
            << QStringList{"INVNR=F1"} << "**NO INVOICEDATE" << QStringList{} << QStringList{};
        // The date must be a date alone: a trailing time, a month name the run does not know, or a
        // day like 30 February all end in "**NO INVOICEDATE".
        QTest::newRow("date with time is no date")
            << QStringList{"INVNR=F1", "INVDATE=05-03-2021 10:15"} << "**NO INVOICEDATE"
            << QStringList{} << QStringList{};
        QTest::newRow("unknown month gives no real date")
            << QStringList{"INVNR=F1", "INVDATE=5 mrt 2021"} << "**NO INVOICEDATE" << QStringList{}
            << QStringList{};
        QTest::newRow("day that does not exist")
            << QStringList{"INVNR=F1", "INVDATE=30-02-2021"} << "**NO INVOICEDATE" << QStringList{}
            << QStringList{};
        // 31-12-2023 is written as 2023-12-31; with no due date given, no PaymentDueDate element
        // appears.
        QTest::newRow("dutch date")
            << QStringList{"INVNR=F1", "INVDATE=31-12-2023"} << ""
            << QStringList{"<cbc:IssueDate>2023-12-31</cbc:IssueDate>", "<cbc:ID>F1</cbc:ID>"}
            << QStringList{"PaymentDueDate"};
        QTest::newRow("due date")
            << QStringList{"INVNR=F1", "INVDATE=31-12-2023", "INVDUEDATE=30-01-2024"} << ""
            << QStringList{"<cbc:PaymentDueDate>2024-01-30</cbc:PaymentDueDate>"} << QStringList{};
        // Unlike a bad invoice date, a due date such as 31-02-2024 does not stop the invoice; it
        // is only left out.
        QTest::newRow("due date that is no date is left out")
            << QStringList{"INVNR=F1", "INVDATE=31-12-2023", "INVDUEDATE=31-02-2024"} << ""
            << QStringList{"<cbc:IssueDate>2023-12-31</cbc:IssueDate>"}
            << QStringList{"PaymentDueDate"};
        // With no country variables set, the invoice still carries NL as its country code.
        QTest::newRow("countries default to NL")
            << QStringList{"INVNR=F1", "INVDATE=31-12-2023"} << ""
            << QStringList{"<cbc:CustomizationID>10</cbc:CustomizationID>",
                           "<cbc:IdentificationCode>NL</cbc:IdentificationCode>"}
            << QStringList{};
        // A charge description without an amount writes no AllowanceCharge block, and the
        // description itself does not reach the XML.
        QTest::newRow("charge text without amount")
            << QStringList{"INVNR=F1", "INVDATE=31-12-2023", "INVCRDLIMDESC=Kredietbeperking"} << ""
            << QStringList{} << QStringList{"AllowanceCharge", "Kredietbeperking"};
        // The amount "12,50" is written as 12.50, with INVCUR as its currencyID.
        QTest::newRow("charge with comma amount")
            << QStringList{"INVNR=F1", "INVDATE=31-12-2023", "INVCUR=EUR", "INVCRDLIMCH=12,50",
                           "INVCRDLIMDESC=Kredietbeperking"}
            << ""
            << QStringList{"<cbc:Amount currencyID=\"EUR\">12.50</cbc:Amount>",
                           "<cbc:AllowanceChargeReason>Kredietbeperking"}
            << QStringList{};
        // '<', '>' and '&' in values come out as entities; the raw "F<1>" must not appear
        // anywhere.
        QTest::newRow("names are escaped")
            << QStringList{"INVNR=F<1>", "INVDATE=31-12-2023", "SUPLNAME=Jansen & Zn"} << ""
            << QStringList{"<cbc:ID>F&lt;1&gt;</cbc:ID>", "Jansen &amp; Zn"} << QStringList{"F<1>"};
    }
    void endOfRun() {
        QFETCH(QStringList, variables);
        QFETCH(QString, result);
        QFETCH(QStringList, inXml);
        QFETCH(QStringList, notInXml);
        Brunvelt b = runWithVariables(variables);
        const QString out = b.CreateUBL(false);
        // The byte form the conversion writes is the same answer, refusals included.
        QCOMPARE(b.CreateUBLutf8(false), out.toUtf8());
        // A refusal is compared whole and ends the row; there is no XML to search.
        if (!result.isEmpty()) {
            QCOMPARE(out, result);
            return;
        }
        // On failure the first 80 characters are shown, which is enough to see a refusal text.
        QVERIFY2(out.startsWith("<?xml"), qPrintable(out.left(80)));
        for (const QString& text : inXml)
            QVERIFY2(out.contains(text), qPrintable(text));
        for (const QString& text : notInXml)
            QVERIFY2(!out.contains(text), qPrintable(text));
    }

    // The run is refused for lack of INVDATE; afterwards INVDATE still reads empty, while
    // INVDUEDATE stays in the store.
    void storeKeepsTheRewrittenDates() {
        Brunvelt b = runWithVariables({"INVNR=F1", "INVDUEDATE=1 mei 2016"});
        QCOMPARE(b.CreateUBL(false), QStringLiteral("**NO INVOICEDATE"));
        QCOMPARE(b.GETdata("INVDATE"), QString());
        QVERIFY(b.sVars.contains("INVDUEDATE"));
    }

    // No sRegels, so the SET lines never run and the invoice number is missing.
    void noTextLinesRunsNothing() {
        Brunvelt b;
        b.sCommando = {"SET|INVNR|F1", "SET|INVDATE|31-12-2023"};
        QCOMPARE(b.CreateUBL(false), QStringLiteral("**NO INVOICENR"));
    }

    // Two separate Brunvelt objects: the IBAN from the first must not turn up in the second's XML.
    void runsDoNotShareWriterState() {
        // A value set in one run must not reach a later run's document.
        Brunvelt first = runWithVariables({"INVNR=F1", "INVDATE=31-12-2023", "SUPLIBAN=NL01X"});
        QVERIFY(first.CreateUBL(false).contains("NL01X"));
        Brunvelt second = runWithVariables({"INVNR=F2", "INVDATE=31-12-2023"});
        QVERIFY(!second.CreateUBL(false).contains("NL01X"));
    }
};

BRUNVELT_TEST_MAIN(TestEndOfRun)
#include "test_endofrun.moc"
