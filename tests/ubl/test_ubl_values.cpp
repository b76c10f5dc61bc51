// The values the UBL writer puts in a document: addresses split into street and number, escaped
// and sanitised texts, amounts, VAT classes and the tax of the lines, allowances and charges, due
// dates and negative amounts.

#include "testsupport.h"
#include "ubl/UBL.h"
#include "ubl/ublsums.h"
#include "ubl/ubltext.h"
#include "ublfixture.h"
#include "ublxml.h"

using ublfixture::line;
using ublfixture::plainInvoice;
using ublfixture::setLines;
using namespace ublxml;

// Checks the text and numbers that UBL::CreateinvoiceString writes, using Qt Test's data-driven
// pattern: each *_data slot adds columns and rows, and the matching slot reads one row through
// QFETCH. Most tests take an invoice from ublfixture, change a few fields or lines, render the
// whole document, and use the ublxml helpers to check the result. section cuts out one block,
// element reads one element's text, and subtotals lists the tax subtotals, so each check only sees
// the part of the document it means to check. Before each test, init refills the shared country
// table, which everyValueSanitised changes.
class TestUBLValues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before every test function, so each test starts from the same country
    // names, even after everyValueSanitised overwrites one entry.
    void init() { ublfixture::fillCountryTable(); }

    // By these rows, the text is split only when its last blank-separated word is a plain number:
    // digits, with at most one leading minus and at most one decimal point. Otherwise the whole
    // text stays as the street and the number is empty, as "Kade 12.5" splits but "Kade 1.2.3"
    // does not.
    void splitadres_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("number");
        QTest::newRow("street and number") << "Hovedgaden 12"
                                           << "Hovedgaden"
                                           << "12";
        // The run of two blanks is dropped from the street, not left at its end.
        QTest::newRow("two blanks") << "Hovedgaden  12"
                                    << "Hovedgaden"
                                    << "12";
        QTest::newRow("one word") << "Hovedgaden"
                                  << "Hovedgaden"
                                  << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("letter suffix") << "Hovedgaden 12B"
                                       << "Hovedgaden 12B"
                                       << "";
        QTest::newRow("range") << "Hovedgaden 12-14"
                               << "Hovedgaden 12-14"
                               << "";
        // The last word here is empty, so nothing is split and the trailing blank stays in the
        // street.
        QTest::newRow("trailing blank") << "Hovedgaden 12 "
                                        << "Hovedgaden 12 "
                                        << "";
        // Only the last word is tested, so the "1." at the start stays part of the street.
        QTest::newRow("digit inside the street") << "1. Maj Vej 1"
                                                 << "1. Maj Vej"
                                                 << "1";
        QTest::newRow("decimal number") << "Kade 12.5"
                                        << "Kade"
                                        << "12.5";
        QTest::newRow("signed") << "Kade -3"
                                << "Kade"
                                << "-3";
        // A minus sign with no digits after it is not a number.
        QTest::newRow("sign alone") << "Kade -"
                                    << "Kade -"
                                    << "";
        QTest::newRow("two points") << "Kade 1.2.3"
                                    << "Kade 1.2.3"
                                    << "";
        // The last word "tv" is not numeric, so the numbers earlier in the line do not cause a
        // split.
        QTest::newRow("comma in the line") << "Nørregade 7, 2. tv"
                                           << "Nørregade 7, 2. tv"
                                           << "";
        // The blank before the number leaves an empty street and the number 7.
        QTest::newRow("leading blank") << " 7"
                                       << ""
                                       << "7";
    }
    // Splitadres is called on a default-built UBL, so it needs no invoice data; the result is
    // always compared as a two-item list.
    void splitadres() {
        QFETCH(QString, text);
        QFETCH(QString, street);
        QFETCH(QString, number);
        UBL u;
        QCOMPARE(u.Splitadres(text), (QStringList{street, number}));
    }

    void danishStreetLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("number");
        QTest::newRow("number") << "Vesterbrogade 12"
                                << "Vesterbrogade"
                                << "12";
        QTest::newRow("no number") << "Strandvejen"
                                   << "Strandvejen"
                                   << "";
        QTest::newRow("last word no number") << "Nørregade 7, 2. tv"
                                             << "Nørregade 7, 2. tv"
                                             << "";
        // The ampersand does not stop the split: the street part is split off and then escaped.
        QTest::newRow("escaped") << "A&B 3"
                                 << "A&amp;B"
                                 << "3";
    }
    // The Danish form writes the split supplier street into StreetName and BuildingNumber. The
    // section limits the search to the supplier's party, so another party's address elements
    // cannot match first.
    void danishStreetLines() {
        QFETCH(QString, line);
        QFETCH(QString, street);
        QFETCH(QString, number);
        UBL u = ublfixture::invoice("dk");
        u.LEVstraat = line;
        const QString supplier = section(u.CreateinvoiceString(), "<cac:AccountingSupplierParty>",
                                         "</cac:AccountingSupplierParty>");
        QCOMPARE(element(supplier, "cbc:StreetName"), street);
        QCOMPARE(element(supplier, "cbc:BuildingNumber"), number);
    }

    // The rows cover the five markup characters turned into entities, existing entities escaped
    // again, and control characters removed except tab. Line breaks become character references.
    // U+FFFE, U+FFFF and unpaired surrogates are removed, while valid pairs and other non-ASCII
    // text pass unchanged.
    void escaping_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("ampersand") << "A&B"
                                   << "A&amp;B";
        QTest::newRow("double quote") << "\"x\""
                                      << "&quot;x&quot;";
        QTest::newRow("less than") << "a<b"
                                   << "a&lt;b";
        QTest::newRow("greater than") << "a>b"
                                      << "a&gt;b";
        QTest::newRow("apostrophe") << "O'Brien"
                                    << "O&apos;Brien";
        QTest::newRow("mixed") << "5 > 3 & 2 < 4"
                               << "5 &gt; 3 &amp; 2 &lt; 4";
        // The input is not read as an entity, so its ampersand is escaped like any other.
        QTest::newRow("entity escaped again") << "&lt;"
                                              << "&amp;lt;";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("clean text unchanged")
            << QString::fromUtf8("Søn – €5") << QString::fromUtf8("Søn – €5");
        // A form feed is not allowed in XML 1.0, so it is dropped rather than escaped.
        QTest::newRow("form feed removed") << "\fFactuur 12"
                                           << "Factuur 12";
        QTest::newRow("tab kept") << "a\tb"
                                  << "a\tb";
        QTest::newRow("other controls removed") << QString("a\x01\x08\x0b\x1f"
                                                           "b")
                                                << "ab";
        QTest::newRow("nul removed") << QString(QChar(0)) + "x"
                                     << "x";
        // Writing CR and LF as references keeps them through parsing and leaves the writer's own
        // CRLF line ends as the only raw line breaks in the file.
        QTest::newRow("line breaks as references") << "a\r\nb"
                                                   << "a&#13;&#10;b";
        QTest::newRow("non-characters removed")
            << QString("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b"
            << "ab";
        // QString::fromUtf8 already replaces the bad bytes with U+FFFD, once for the lone 0xFF and
        // once for 0xC3 followed by "(". The row checks that these replacement characters then
        // pass through escaping unchanged.
        QTest::newRow("invalid UTF-8 repaired")
            << QString::fromUtf8("ab\xff\xc3(cd") << QString::fromUtf8("ab\uFFFD\uFFFD(cd");
        QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD800) + "b"
                                             << "ab";
        QTest::newRow("lone low surrogate at start") << QString(QChar(0xDC00)) + "b"
                                                     << "b";
        // The lone high surrogate is removed even though a valid pair follows it, and the pair
        // itself is kept whole.
        QTest::newRow("lone high before a pair")
            << QString(QChar(0xD83D)) + QString::fromUtf8("\U0001F600")
            << QString::fromUtf8("\U0001F600");
        QTest::newRow("surrogate pair kept")
            << QString::fromUtf8("\U0001F600") << QString::fromUtf8("\U0001F600");
    }
    // First the escape function is checked on its own, then through a whole document: once as
    // element text (the supplier's VAT number) and once inside the file name attribute.
    void escaping() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(ubltext::escapeXMLdata(value), written);
        // The same step guards the values written without entities in the plain form, and
        // attribute values alike: the supplier's VAT number and the invoice number in the file
        // name attribute.
        UBL u = ublfixture::invoice("nl");
        u.LEVbtwnr = value;
        u.FACTUURnummer = value;
        const QString xml = u.CreateinvoiceString();
        QVERIFY(xml.contains("<cbc:CompanyID>" + written + "</cbc:CompanyID>"));
        QVERIFY(xml.contains("filename=\"" + written + ".pdf\">"));
        // An empty text from xmllint means the document passed; otherwise the problems it reports
        // are shown as the failure message.
        const QString problems = xmllint(xml.toUtf8(), false);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // All listed fields plus three line fields get the same suffix at once. It holds markup with
    // an attribute, an ampersand, an apostrophe, a form feed, a line feed and an unpaired high
    // surrogate.
    void everyValueSanitised() {
        // Values the plain form writes without entities, all hostile at once: the document stays
        // well-formed and keeps one element per line.
        UBL u = ublfixture::invoice("dk");
        const QString bad = QString("<x a=\"1\">&'\f\n") + QChar(0xD800);
        for (QString* p : {&u.LEVbtwnr, &u.LEVkvknr, &u.KLANTgln, &u.KLANTbtwnr, &u.KLANTkvknr,
                           &u.LEVIBAN, &u.LEVBIC, &u.FACTUURdatum, &u.FACTUURbetaaldatum,
                           &u.FACTUURvaluta, &u.FACTUURkoperreferentie, &u.FACTUURordernr,
                           &u.FACTUURorderdatum, &u.FACTUURkredietbepOPMERKING, &u.LEVland,
                           &u.FACTUURnummer, &u.LEVnaam, &u.KLANTnaam})
            *p += bad;
        // The country name comes from the shared table, not from the UBL object, so it is changed
        // and checked on its own; init restores the table for later tests.
        Declaraties::sLANDISONAME[2] = "Nether<lands>";
        u.Factuurregel[0].Omschrijving += bad;
        u.Factuurregel[0].Artikelnr += bad;
        u.Factuurregel[0].NaamArtikel += bad;
        const QString xml = u.CreateinvoiceString();
        QVERIFY(xml.contains("<cbc:Name>Nether&lt;lands&gt;</cbc:Name>"));
        // The form feed must be gone from every field that received it.
        QVERIFY(!xml.contains('\f'));
        // Every LF must be part of a CRLF, so the LF in the suffix must have been written as a
        // reference in every field.
        QCOMPARE(xml.count('\n'), xml.count("\r\n"));
        const QString problems = xmllint(xml.toUtf8(), false);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Expected text: two decimals, no zero before the point, no thousands marks, and halves
    // rounded up. A minus appears only when the rounded value is not zero. 0.125 is exact in
    // binary, so ".13" checks the rounding rule itself, not float error.
    void amountText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1234.5") << 1234.5 << "1234.50";
        QTest::newRow("12") << 12.0 << "12.00";
        QTest::newRow("0.5") << 0.5 << ".50";
        QTest::newRow("0") << 0.0 << ".00";
        QTest::newRow("-12.3") << -12.3 << "-12.30";
        QTest::newRow("-0.5") << -0.5 << "-.50";
        // -0.001 rounds to zero, so no minus is written: ".00", not "-.00".
        QTest::newRow("-0.001 no minus") << -0.001 << ".00";
        QTest::newRow("-0.0 no minus") << -0.0 << ".00";
        QTest::newRow("half cent up") << 0.125 << ".13";
        QTest::newRow("no thousands marks") << 1234567.891 << "1234567.89";
    }
    void amountText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The same text is expected for all three separators, so the output uses a point whatever
        // separator is passed.
        for (QChar sep : {QChar(u'.'), QChar(u','), QChar(0x066B)})
            QCOMPARE(ublsums::amountText(value, sep), text);
    }

    // Each row gives an invoice's lines and country, and the document-level tax amount, subtotals
    // and totals expected for them.
    void vatClasses_data() {
        QTest::addColumn<QList<FACTREGclass>>("lines");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("taxAmount");
        QTest::addColumn<QStringList>("subtotals"); // category:taxable:tax:percent
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("taxExclusive");
        QTest::addColumn<QString>("payable");

        // The helpers build one-unit lines whose price equals the net amount; line takes article
        // number, name, description, price, quantity, net, rate, VAT and class. H defaults to 21
        // percent, L is fixed at 9, and N defaults to 10.
        const auto H = [](double net, double vat, double rate = 21) {
            return line("h", "H", "H", net, 1, net, rate, vat, "H");
        };
        const auto L = [](double net, double vat) {
            return line("l", "L", "L", net, 1, net, 9, vat, "L");
        };
        const auto N = [](double net, double vat, double rate = 10) {
            return line("n", "N", "N", net, 1, net, rate, vat, "N");
        };

        // With no lines, every amount prints as ".00" and no subtotal is written.
        QTest::newRow("no lines") << QList<FACTREGclass>{} << "NL"
                                  << ".00" << QStringList{} << ".00"
                                  << ".00"
                                  << ".00";
        // The L class, written as AA, comes before the S subtotals even though the H line is
        // listed first.
        QTest::newRow("L first whatever the order")
            << QList<FACTREGclass>{H(100, 21), L(10, 0.9)} << "NL"
            << "21.90" << QStringList{"AA:10.00:.90:9.00", "S:100.00:21.00:21.00"} << "110.00"
            << "110.00"
            << "131.90";
        // Each subtotal's tax amount is its taxable amount at its own Percent.
        QTest::newRow("two H rates: a subtotal each")
            << QList<FACTREGclass>{H(100, 21, 21), H(100, 19, 19)} << "NL"
            << "40.00" << QStringList{"S:100.00:21.00:21.00", "S:100.00:19.00:19.00"} << "200.00"
            << "200.00"
            << "240.00";
        // Inside one class, each rate gets its own subtotal: the two 0 percent lines merge into
        // one subtotal of 30 + 12.5 = 42.50, while the 20 percent line stays separate.
        QTest::newRow("N at 20 and 0 percent")
            << QList<FACTREGclass>{N(25, 5, 20), N(30, 0, 0), N(12.5, 0, 0)} << "NL"
            << "5.00" << QStringList{"S:25.00:5.00:20.00", "S:42.50:.00:.00"} << "67.50"
            << "67.50"
            << "72.50";
        // The order is L, then H, then N, and rates within a class follow their first appearance.
        // The two 19 percent H lines merge: 100 + 50 = 150.00 taxable and 19 + 9.5 = 28.50 VAT.
        // The total tax is .9 + 19 + 2 + 21 + 9.5 = 52.40.
        QTest::newRow("rates in the order they first occur")
            << QList<FACTREGclass>{L(10, 0.9),     N(10, 0, 0), H(100, 19, 19), N(10, 2, 20),
                                   H(100, 21, 21), N(10, 0, 0), H(50, 9.5, 19)}
            << "NL"
            << "52.40"
            << QStringList{"AA:10.00:.90:9.00", "S:150.00:28.50:19.00", "S:100.00:21.00:21.00",
                           "S:20.00:.00:.00", "S:10.00:2.00:20.00"}
            << "290.00"
            << "290.00"
            << "342.40";
        // Both rates print as 20.00, so the two lines make one subtotal of 20.00 taxable and 4.00
        // VAT.
        QTest::newRow("rates that print alike are one rate")
            << QList<FACTREGclass>{N(10, 2, 20.001), N(10, 2, 20.004)} << "NL"
            << "4.00" << QStringList{"S:20.00:4.00:20.00"} << "20.00"
            << "20.00"
            << "24.00";
        // Whether a class is written still follows from its VAT sum; within it, every rate is.
        QTest::newRow("credit at a second rate in a written class")
            << QList<FACTREGclass>{H(100, 21, 21), H(-10, -1.9, 19)} << "NL"
            << "19.10" << QStringList{"S:100.00:21.00:21.00", "S:-10.00:-1.90:19.00"} << "90.00"
            << "90.00"
            << "109.10";
        // The N class's VAT sum is -5, so no N subtotal is written for either rate, yet the -5.00
        // still counts in the tax and the payable -60.00.
        QTest::newRow("credit class with two rates: no subtotal")
            << QList<FACTREGclass>{N(-25, -5, 20), N(-30, 0, 0)} << "NL"
            << "-5.00" << QStringList{} << "-55.00"
            << "-55.00"
            << "-60.00";
        // Belgium splits N rates the same way as the Netherlands.
        QTest::newRow("Belgian N at 20 and 0 percent")
            << QList<FACTREGclass>{N(25, 5, 20), N(30, 0, 0)} << "BE"
            << "5.00" << QStringList{"S:25.00:5.00:20.00", "S:30.00:.00:.00"} << "55.00"
            << "55.00"
            << "60.00";
        // Every class is written as StandardRated. TaxExclusiveAmount is 25.00, the VAT of the H
        // line alone, while TaxAmount adds the N lines' 5.00 to make 30.00.
        QTest::newRow("Danish N at 20 and 0 percent")
            << QList<FACTREGclass>{H(100, 25, 25), N(25, 5, 20), N(30, 0, 0)} << "DK"
            << "30.00"
            << QStringList{"StandardRated:100.00:25.00:25.00", "StandardRated:25.00:5.00:20.00",
                           "StandardRated:30.00:.00:.00"}
            << "155.00"
            << "25.00"
            << "185.00";
        // The VAT of "N" lines is part of what the customer pays.
        QTest::newRow("N counts in the totals")
            << QList<FACTREGclass>{H(100, 21), N(10, 0.7)} << "NL"
            << "21.70" << QStringList{"S:100.00:21.00:21.00", "S:10.00:.70:10.00"} << "110.00"
            << "110.00"
            << "131.70";
        // N's default 10 percent on 50 gives 5.00 VAT and one subtotal.
        QTest::newRow("N at 10 percent") << QList<FACTREGclass>{N(50, 5)} << "BE"
                                         << "5.00" << QStringList{"S:50.00:5.00:10.00"} << "50.00"
                                         << "50.00"
                                         << "55.00";
        // The line with an empty class adds its 5 to the net, 105.00, but its 0.3 VAT is in
        // neither the tax nor the payable amount: 105 + 21 = 126.00.
        QTest::newRow("class missing: net counts, VAT not")
            << QList<FACTREGclass>{H(100, 21), line("x", "X", "X", 5, 1, 5, 6, 0.3, "")} << "NL"
            << "21.00" << QStringList{"S:100.00:21.00:21.00"} << "105.00"
            << "105.00"
            << "126.00";
        // A lower-case "l" is treated as class L and written as AA.
        QTest::newRow("lower-case class")
            << QList<FACTREGclass>{line("l", "L", "L", 10, 1, 10, 9, 0.9, "l")} << "NL"
            << ".90" << QStringList{"AA:10.00:.90:9.00"} << "10.00"
            << "10.00"
            << "10.90";
        // Both classes have negative VAT sums, so no subtotal is written, but all totals keep
        // their minus signs.
        QTest::newRow("credit note: no subtotal")
            << QList<FACTREGclass>{H(-100, -21), L(-10, -0.9)} << "NL"
            << "-21.90" << QStringList{} << "-110.00"
            << "-110.00"
            << "-131.90";
        // A class whose VAT sums to zero gets no subtotal.
        QTest::newRow("zero VAT: no subtotal") << QList<FACTREGclass>{N(100, 0, 0)} << "NL"
                                               << ".00" << QStringList{} << "100.00"
                                               << "100.00"
                                               << "100.00";
        // Sums add the amounts as printed: three lines of .33 make .99, not 1.00.
        QTest::newRow("sums of printed amounts")
            << QList<FACTREGclass>{H(1 / 3.0, 0.07), H(1 / 3.0, 0.07), H(1 / 3.0, 0.07)} << "NL"
            << ".21" << QStringList{"S:.99:.21:21.00"} << ".99"
            << ".99"
            << "1.20";
        // Each 0.004 prints as ".00", so the printed VAT sum is zero and the H class gets no
        // subtotal.
        QTest::newRow("half-cent amounts print as .00 each")
            << QList<FACTREGclass>{H(10, 0.004), H(10, 0.004)} << "NL"
            << ".00" << QStringList{} << "20.00"
            << "20.00"
            << "20.00";
        // In doubles 0.1 + 0.2 - 0.3 is a tiny positive number, not zero, but the printed amounts
        // .10 + .20 - .30 add up to .00, so no subtotal is written.
        QTest::newRow("float noise is no VAT")
            << QList<FACTREGclass>{H(0, 0.1), H(0, 0.2), H(0, -0.3)} << "NL"
            << ".00" << QStringList{} << ".00"
            << ".00"
            << ".00";
        // The Danish form states the VAT as its tax-exclusive amount.
        QTest::newRow("Danish") << QList<FACTREGclass>{H(100, 25, 25), N(10, 0.7)} << "DK"
                                << "25.70"
                                << QStringList{"StandardRated:100.00:25.00:25.00",
                                               "StandardRated:10.00:.70:10.00"}
                                << "110.00"
                                << "25.00"
                                << "135.70";
    }
    // documentTaxTotal picks the document-level tax total, so the line-level TaxTotal blocks do
    // not interfere. Tax-inclusive and payable amounts are expected to be equal in every row.
    void vatClasses() {
        QFETCH(QList<FACTREGclass>, lines);
        QFETCH(QString, country);
        QFETCH(QString, taxAmount);
        QFETCH(QStringList, subtotals);
        QFETCH(QString, net);
        QFETCH(QString, taxExclusive);
        QFETCH(QString, payable);

        UBL u = plainInvoice(country);
        setLines(u, lines);
        const QString xml = u.CreateinvoiceString();
        const QString tax = documentTaxTotal(xml);
        QCOMPARE(element(tax, "cbc:TaxAmount"), taxAmount);
        QCOMPARE(ublxml::subtotals(tax), subtotals);
        const QString total = section(xml, "<cac:LegalMonetaryTotal>", "</cac:LegalMonetaryTotal>");
        QCOMPARE(element(total, "cbc:LineExtensionAmount"), net);
        QCOMPARE(element(total, "cbc:TaxExclusiveAmount"), taxExclusive);
        QCOMPARE(element(total, "cbc:TaxInclusiveAmount"), payable);
        QCOMPARE(element(total, "cbc:PayableAmount"), payable);
        const QString terms = section(xml, "<cac:PaymentTerms>", "</cac:PaymentTerms>");
        // The payment terms carry an amount only on the Danish form; for other countries the
        // element is expected to be missing.
        QCOMPARE(element(terms, "cbc:Amount"), country == "DK" ? payable : "<absent>");
        // No amount anywhere in the document may be written as a negative zero.
        QVERIFY(!xml.contains(">-.00<"));
    }

    // For each country and class, the rows give the exact category ID and tax scheme ID expected
    // in the line's tax subtotal. Belgium differs from the Netherlands only in the scheme's
    // schemeID, and Denmark uses its own IDs and adds a scheme name.
    void lineTaxCategories_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("vatClass");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("NL L")
            << "NL"
            << "L"
            << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">AA</cbc:ID>"
            << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UN/ECE 5305\">VAT</cbc:ID>";
        QTest::newRow("NL N")
            << "NL"
            << "N"
            << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">S</cbc:ID>"
            << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UN/ECE 5305\">VAT</cbc:ID>";
        QTest::newRow("BE L") << "BE"
                              << "L"
                              << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">AA</cbc:ID>"
                              << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">VAT</cbc:ID>";
        QTest::newRow("DK H")
            << "DK"
            << "H"
            << "<cbc:ID schemeAgencyID=\"320\" "
               "schemeID=\"urn:oioubl:id:taxcategoryid-1.1\">StandardRated</cbc:ID>"
            << "<cbc:ID schemeAgencyID=\"320\" "
               "schemeID=\"urn:oioubl:id:taxschemeid-1.1\">63</cbc:ID>\r\n<cbc:Name>Moms</"
               "cbc:Name>";
    }
    // One line of quantity 3, net 10 and rate 0 is written. Its tax subtotal must hold the
    // category, a Percent of .00 and the scheme, in that order and separated by CRLF.
    void lineTaxCategories() {
        QFETCH(QString, country);
        QFETCH(QString, vatClass);
        QFETCH(QString, category);
        QFETCH(QString, scheme);
        UBL u = plainInvoice(country);
        setLines(u, {line("1", "n", "d", 1, 3, 10, 0, 0, vatClass)});
        const QString item =
            section(u.CreateinvoiceString(), "<cac:InvoiceLine>", "</cac:InvoiceLine>");
        const QString sub = section(item, "<cac:TaxSubtotal>", "</cac:TaxSubtotal>");
        QVERIFY2(sub.contains("<cac:TaxCategory>\r\n" + category +
                              "\r\n<cbc:Percent>.00</cbc:Percent>\r\n"
                              "<cac:TaxScheme>\r\n" +
                              scheme + "\r\n</cac:TaxScheme>"),
                 qPrintable(sub));
        // The item's own category is always "S" with the plain VAT scheme.
        QVERIFY(
            item.contains("<cac:ClassifiedTaxCategory>\r\n<cbc:ID schemeAgencyID=\"6\" "
                          "schemeID=\"UNCL5305\">S</cbc:ID>\r\n<cbc:Percent>.00</cbc:Percent>\r\n"
                          "<cac:TaxScheme>\r\n<cbc:ID schemeAgencyID=\"6\" schemeID=\"UN/ECE "
                          "5305\">VAT</cbc:ID>"));
        // Quantities are written with two decimals, like amounts: 3 becomes "3.00".
        QCOMPARE(element(item, "cbc:InvoicedQuantity"), QString("3.00"));
    }

    // Three lines get Regelnr 7, 6 and 5, with markup characters in their article number, name and
    // description, plus one extra entry past the count.
    void invoiceLinesNumberedInOrder() {
        UBL u = plainInvoice("NL");
        QList<FACTREGclass> lines;
        for (int i = 0; i < 3; ++i) {
            lines << line(QString("A&%1").arg(i), "<n>", "x & y < z", 1, 1, 1, 21, 0.21, "H");
            // The line numbers here are out of order and do not start at 1, so the written IDs 1,
            // 2, 3 must come from each line's position in the list.
            lines.last().Regelnr = 7 - i;
        }
        // Entries past the count belong to an earlier invoice and are never written.
        lines << line("old", "old", "old", 99, 1, 99, 21, 20.79, "H");
        u.Factuurregel = lines;
        // FactuurRegtel sets how many entries of the list are written.
        u.FactuurRegtel = 3;
        const QString xml = u.CreateinvoiceString();
        QCOMPARE(xml.count("<cac:InvoiceLine>"), 3);
        QCOMPARE(element(xml, "cbc:LineCountNumeric"), QString("3"));
        // Each search starts from the previous match, so the IDs must appear in ascending order;
        // each ID is followed by an empty Note.
        qsizetype at = 0;
        for (int i = 1; i <= 3; ++i) {
            at = xml.indexOf("<cac:InvoiceLine>\r\n<cbc:ID>" + QString::number(i) +
                                 "</cbc:ID>\r\n<cbc:Note/>",
                             at);
            QVERIFY(at > 0);
        }
        QVERIFY(!xml.contains("old"));
        // The description is written twice per line, as Description and as AdditionalInformation,
        // escaped both times.
        QCOMPARE(xml.count("<cbc:Description>x &amp; y &lt; z</cbc:Description>"), 3);
        QCOMPARE(
            xml.count("<cbc:AdditionalInformation>x &amp; y &lt; z</cbc:AdditionalInformation>"),
            3);
        QVERIFY(xml.contains("<cbc:Name>&lt;n&gt;</cbc:Name>"));
        QVERIFY(xml.contains("<cac:SellersItemIdentification>\r\n<cbc:ID>A&amp;0</cbc:ID>"));

        // A count beyond the list reads only what is there.
        u.FactuurRegtel = 10;
        // With a count of 10 and four entries, the four entries are written, so the extra entry
        // now appears too.
        QCOMPARE(u.CreateinvoiceString().count("<cac:InvoiceLine>"), 4);
    }

    // With no lines, the document ends right after the monetary totals, and the line count stays 0
    // even when the count is set to -1.
    void noInvoiceLines() {
        UBL u = plainInvoice("NL");
        setLines(u, {});
        const QString xml = u.CreateinvoiceString();
        QVERIFY(xml.endsWith("</cac:LegalMonetaryTotal>\r\n</Invoice>"));
        QCOMPARE(element(xml, "cbc:LineCountNumeric"), QString("0"));
        u.FactuurRegtel = -1;
        QCOMPARE(element(u.CreateinvoiceString(), "cbc:LineCountNumeric"), QString("0"));
    }

    // An empty expected amount means no AllowanceCharge block. The 0.001 charge is still written,
    // as ".00", so whether the block appears depends on the raw value, not on the printed one.
    void allowanceCharge_data() {
        QTest::addColumn<double>("charge");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("amount");
        QTest::newRow("none") << 0.0 << "EUR"
                              << "";
        QTest::newRow("positive") << 12.5 << "EUR"
                                  << "12.50";
        QTest::newRow("negative") << -12.5 << "USD"
                                  << "-12.50";
        QTest::newRow("below a cent") << 0.001 << "EUR"
                                      << ".00";
    }
    // On the Danish form, the credit limit becomes a charge between PaymentTerms and TaxTotal.
    // ChargeIndicator is true even for the negative row, and the currency is written on both
    // amounts.
    void allowanceCharge() {
        QFETCH(double, charge);
        QFETCH(QString, currency);
        QFETCH(QString, amount);
        UBL u = plainInvoice("DK");
        u.FACTUURvaluta = currency;
        u.FACTUURkredietbeperking = charge;
        u.FACTUURkredietbepOPMERKING = "Kredietbeperking";
        const QString xml = u.CreateinvoiceString();
        const QString block = section(xml, "<cac:AllowanceCharge>", "</cac:AllowanceCharge>");
        if (amount.isEmpty()) {
            QVERIFY(block.isEmpty());
            QVERIFY(xml.contains("</cac:PaymentTerms>\r\n<cac:TaxTotal>"));
        } else {
            QVERIFY(xml.contains(
                "</cac:PaymentTerms>\r\n<cac:AllowanceCharge>\r\n<cbc:ChargeIndicator>true"));
            QCOMPARE(element(block, "cbc:Amount"), amount);
            QVERIFY(block.contains("<cbc:Amount currencyID=\"" + currency + "\">"));
            QVERIFY(block.contains("<cbc:Percent>21</cbc:Percent>"));
            QVERIFY(block.contains("<cbc:TaxAmount currencyID=\"" + currency +
                                   "\">0.00</cbc:TaxAmount>"));
            QVERIFY(block.contains(
                "<cbc:AllowanceChargeReason>Kredietbeperking</cbc:AllowanceChargeReason>"));
        }
        // The charge counts in no total.
        const QString total = section(xml, "<cac:LegalMonetaryTotal>", "</cac:LegalMonetaryTotal>");
        // The payable amount is the same 41.76 in all four rows, so the charge is added to no
        // total.
        QCOMPARE(element(total, "cbc:PayableAmount"), QString("41.76"));
    }

    // Only a complete and real yyyy-MM-dd date is written; 2023 is not a leap year, so its 29
    // February is dropped.
    void dueDate_data() {
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("written");
        QTest::newRow("ISO date") << "2024-04-14" << true;
        QTest::newRow("leap day") << "2024-02-29" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("half-read date") << "2021--05" << false;
        QTest::newRow("no such day") << "2023-02-29" << false;
        QTest::newRow("day first") << "14-04-2024" << false;
        QTest::newRow("trailing text") << "2024-04-14x" << false;
    }
    // The due date goes between PaymentMeansCode and InstructionNote; when it is dropped, those
    // two elements follow each other directly.
    void dueDate() {
        QFETCH(QString, due);
        QFETCH(bool, written);
        UBL u = plainInvoice("NL");
        u.FACTUURbetaaldatum = due;
        const QString xml = u.CreateinvoiceString();
        QCOMPARE(xml.contains("<cbc:PaymentDueDate>"), written);
        if (written)
            QVERIFY(xml.contains("</cbc:PaymentMeansCode>\r\n<cbc:PaymentDueDate>" + due +
                                 "</cbc:PaymentDueDate>\r\n<cbc:InstructionNote>"));
        else
            QVERIFY(xml.contains("</cbc:PaymentMeansCode>\r\n<cbc:InstructionNote>"));
    }

    // A credit line with quantity -4, price -2.5 and net -10 keeps its minus signs.
    // ItemHoeveelheid is set to -0.001, and BaseQuantity is expected as ".00", with no minus.
    void negativeAmounts() {
        UBL u = plainInvoice("NL");
        FACTREGclass credit = line("c", "c", "c", -2.5, -4, -10, 21, -2.1, "H");
        credit.ItemHoeveelheid = -0.001;
        setLines(u, {credit});
        const QString item =
            section(u.CreateinvoiceString(), "<cac:InvoiceLine>", "</cac:InvoiceLine>");
        QCOMPARE(element(item, "cbc:InvoicedQuantity"), QString("-4.00"));
        QCOMPARE(element(item, "cbc:LineExtensionAmount"), QString("-10.00"));
        QCOMPARE(element(item, "cbc:TaxAmount"), QString("-2.10"));
        QCOMPARE(element(item, "cbc:PriceAmount"), QString("-2.50"));
        QCOMPARE(element(item, "cbc:BaseQuantity"), QString(".00"));
    }
};

// The Q_OBJECT class is declared in this source file, so its moc output is included after it.
BRUNVELT_TEST_MAIN(TestUBLValues)
#include "test_ubl_values.moc"
