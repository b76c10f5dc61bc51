#include "interpreter/amountcommands.h"
#include "interpreter/normalise.h"
#include "testsupport.h"
#include "ubl/UBL.h"
#include "ubl/ublsums.h"
#include "ubl/ubltext.h"
#include "ublfixture.h"
#include "ublxml.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using ublfixture::line;
using ublfixture::setLines;
using namespace ublxml;

namespace {

UBL plainInvoice(const QString& country) {
    UBL u = ublfixture::invoice("nl");
    u.LEVland = country;
    return u;
}

} // namespace

class TestUBL : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { ublfixture::fillCountryTable(); }

    void golden_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QChar>("separator");
        for (const char* v : {"nl", "dk", "be"}) {
            QTest::addRow("%s point", v) << QString(v) << QChar(u'.');
            QTest::addRow("%s comma", v) << QString(v) << QChar(u',');
        }
    }
    void golden() {
        QFETCH(QString, variant);
        QFETCH(QChar, separator);
        QFile f(
            QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/ubl/golden/invoice_%1.xml").arg(variant));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected = f.readAll();

        UBL u = ublfixture::invoice(variant);
        u.decimalSeparator = separator;
        const QByteArray actual = u.CreateinvoiceString().toUtf8();
        if (actual != expected) {
            const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
            for (qsizetype i = 0; i < qMax(a.size(), e.size()); ++i) {
                const QByteArray al = a.value(i), el = e.value(i);
                if (al != el)
                    QFAIL(qPrintable(QString("line %1 differs:\n got      %2\n expected %3")
                                         .arg(i + 1)
                                         .arg(QString::fromUtf8(al), QString::fromUtf8(el))));
            }
        }
        QCOMPARE(actual, expected);
        // The UTF-8 form and the file are the same bytes.
        QCOMPARE(u.CreateinvoiceUtf8(), expected);
        QTemporaryDir dir;
        QVERIFY(u.CreateinvoiceFile(dir.filePath("golden.xml")));
        QFile written(dir.filePath("golden.xml"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expected);
    }

    void goldenValidates_data() {
        QTest::addColumn<QString>("variant");
        QTest::newRow("nl") << "nl";
        QTest::newRow("dk") << "dk";
        QTest::newRow("be") << "be";
    }
    void goldenValidates() {
        QFETCH(QString, variant);
        if (const QString why = schemaCheckUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QFile f(
            QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/ubl/golden/invoice_%1.xml").arg(variant));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString problems = xmllint(f.readAll(), true);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void documentShape() {
        UBL u = ublfixture::invoice("nl");
        const QString first = u.CreateinvoiceString();
        QVERIFY(first.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Invoice "));
        QVERIFY(first.endsWith("\r\n</Invoice>"));
        // Every line break is CR LF, and every line is one element or one lone tag.
        QCOMPARE(first.count('\n'), first.count("\r\n"));
        QCOMPARE(first.count('\r'), first.count("\r\n"));
        for (const QString& l : first.split("\r\n"))
            QVERIFY2(l.startsWith('<') && l.endsWith('>'), qPrintable(l));
        // Built anew each time, not appended.
        QCOMPARE(u.CreateinvoiceString(), first);
    }

    void variantChosenBySupplier_data() {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("customization");
        const QString dk = "OIOUBL-2.02";
        const QString be = "urn:www.cenbii.eu:transaction:biitrns010:ver2.0:extended:urn:www."
                           "peppol.eu:bis:peppol5a:ver2.0";
        QTest::newRow("DK") << "DK"
                            << "NL" << dk;
        QTest::newRow("dk lower case") << "dk"
                                       << "NL" << dk;
        QTest::newRow("BE") << "BE"
                            << "NL" << be;
        QTest::newRow("Be mixed case") << "Be"
                                       << "NL" << be;
        QTest::newRow("NL") << "NL"
                            << "DK"
                            << "10";
        QTest::newRow("DE") << "DE"
                            << "DK"
                            << "10";
        QTest::newRow("empty") << ""
                               << "DK"
                               << "10";
    }
    void variantChosenBySupplier() {
        QFETCH(QString, supplier);
        QFETCH(QString, customer);
        QFETCH(QString, customization);
        UBL u = plainInvoice(supplier);
        u.KLANTland = customer;
        const QString xml = u.CreateinvoiceString();
        QCOMPARE(element(xml, "cbc:CustomizationID"), customization);
        QCOMPARE(xml.contains("<cbc:TaxPointDate>"), customization != "OIOUBL-2.02");
        QCOMPARE(xml.contains("StructuredDK"), customization == "OIOUBL-2.02");
    }

    void splitadres_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("number");
        QTest::newRow("street and number") << "Hovedgaden 12"
                                           << "Hovedgaden"
                                           << "12";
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
        QTest::newRow("trailing blank") << "Hovedgaden 12 "
                                        << "Hovedgaden 12 "
                                        << "";
        QTest::newRow("digit inside the street") << "1. Maj Vej 1"
                                                 << "1. Maj Vej"
                                                 << "1";
        QTest::newRow("decimal number") << "Kade 12.5"
                                        << "Kade"
                                        << "12.5";
        QTest::newRow("signed") << "Kade -3"
                                << "Kade"
                                << "-3";
        QTest::newRow("sign alone") << "Kade -"
                                    << "Kade -"
                                    << "";
        QTest::newRow("two points") << "Kade 1.2.3"
                                    << "Kade 1.2.3"
                                    << "";
        QTest::newRow("comma in the line") << "Nørregade 7, 2. tv"
                                           << "Nørregade 7, 2. tv"
                                           << "";
        QTest::newRow("leading blank") << " 7"
                                       << ""
                                       << "7";
    }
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
        QTest::newRow("escaped") << "A&B 3"
                                 << "A&amp;B"
                                 << "3";
    }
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
        QTest::newRow("entity escaped again") << "&lt;"
                                              << "&amp;lt;";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("clean text unchanged")
            << QString::fromUtf8("Søn – €5") << QString::fromUtf8("Søn – €5");
        QTest::newRow("form feed removed") << "\fFactuur 12"
                                           << "Factuur 12";
        QTest::newRow("tab kept") << "a\tb"
                                  << "a\tb";
        QTest::newRow("other controls removed") << QString("a\x01\x08\x0b\x1f"
                                                           "b")
                                                << "ab";
        QTest::newRow("nul removed") << QString(QChar(0)) + "x"
                                     << "x";
        QTest::newRow("line breaks as references") << "a\r\nb"
                                                   << "a&#13;&#10;b";
        QTest::newRow("non-characters removed")
            << QString("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b"
            << "ab";
        QTest::newRow("invalid UTF-8 repaired")
            << QString::fromUtf8("ab\xff\xc3(cd") << QString::fromUtf8("ab\uFFFD\uFFFD(cd");
        QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD800) + "b"
                                             << "ab";
        QTest::newRow("lone low surrogate at start") << QString(QChar(0xDC00)) + "b"
                                                     << "b";
        QTest::newRow("lone high before a pair")
            << QString(QChar(0xD83D)) + QString::fromUtf8("\U0001F600")
            << QString::fromUtf8("\U0001F600");
        QTest::newRow("surrogate pair kept")
            << QString::fromUtf8("\U0001F600") << QString::fromUtf8("\U0001F600");
    }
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
        const QString problems = xmllint(xml.toUtf8(), false);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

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
        Declaraties::sLANDISONAME[2] = "Nether<lands>";
        u.Factuurregel[0].Omschrijving += bad;
        u.Factuurregel[0].Artikelnr += bad;
        u.Factuurregel[0].NaamArtikel += bad;
        const QString xml = u.CreateinvoiceString();
        QVERIFY(xml.contains("<cbc:Name>Nether&lt;lands&gt;</cbc:Name>"));
        QVERIFY(!xml.contains('\f'));
        QCOMPARE(xml.count('\n'), xml.count("\r\n"));
        const QString problems = xmllint(xml.toUtf8(), false);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void amountText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1234.5") << 1234.5 << "1234.50";
        QTest::newRow("12") << 12.0 << "12.00";
        QTest::newRow("0.5") << 0.5 << ".50";
        QTest::newRow("0") << 0.0 << ".00";
        QTest::newRow("-12.3") << -12.3 << "-12.30";
        QTest::newRow("-0.5") << -0.5 << "-.50";
        QTest::newRow("-0.001 no minus") << -0.001 << ".00";
        QTest::newRow("-0.0 no minus") << -0.0 << ".00";
        QTest::newRow("half cent up") << 0.125 << ".13";
        QTest::newRow("no thousands marks") << 1234567.891 << "1234567.89";
    }
    void amountText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        for (QChar sep : {QChar(u'.'), QChar(u','), QChar(0x066B)})
            QCOMPARE(ublsums::amountText(value, sep), text);
    }

    void vatClasses_data() {
        QTest::addColumn<QList<FACTREGclass>>("lines");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("taxAmount");
        QTest::addColumn<QStringList>("subtotals"); // category:taxable:tax:percent
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("taxExclusive");
        QTest::addColumn<QString>("payable");

        const auto H = [](double net, double vat, double rate = 21) {
            return line("h", "H", "H", net, 1, net, rate, vat, "H");
        };
        const auto L = [](double net, double vat) {
            return line("l", "L", "L", net, 1, net, 9, vat, "L");
        };
        const auto N = [](double net, double vat, double rate = 10) {
            return line("n", "N", "N", net, 1, net, rate, vat, "N");
        };

        QTest::newRow("no lines") << QList<FACTREGclass>{} << "NL"
                                  << ".00" << QStringList{} << ".00"
                                  << ".00"
                                  << ".00";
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
        QTest::newRow("N at 20 and 0 percent")
            << QList<FACTREGclass>{N(25, 5, 20), N(30, 0, 0), N(12.5, 0, 0)} << "NL"
            << "5.00" << QStringList{"S:25.00:5.00:20.00", "S:42.50:.00:.00"} << "67.50"
            << "67.50"
            << "72.50";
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
        QTest::newRow("credit class with two rates: no subtotal")
            << QList<FACTREGclass>{N(-25, -5, 20), N(-30, 0, 0)} << "NL"
            << "-5.00" << QStringList{} << "-55.00"
            << "-55.00"
            << "-60.00";
        QTest::newRow("Belgian N at 20 and 0 percent")
            << QList<FACTREGclass>{N(25, 5, 20), N(30, 0, 0)} << "BE"
            << "5.00" << QStringList{"S:25.00:5.00:20.00", "S:30.00:.00:.00"} << "55.00"
            << "55.00"
            << "60.00";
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
        QTest::newRow("N at 10 percent") << QList<FACTREGclass>{N(50, 5)} << "BE"
                                         << "5.00" << QStringList{"S:50.00:5.00:10.00"} << "50.00"
                                         << "50.00"
                                         << "55.00";
        QTest::newRow("class missing: net counts, VAT not")
            << QList<FACTREGclass>{H(100, 21), line("x", "X", "X", 5, 1, 5, 6, 0.3, "")} << "NL"
            << "21.00" << QStringList{"S:100.00:21.00:21.00"} << "105.00"
            << "105.00"
            << "126.00";
        QTest::newRow("lower-case class")
            << QList<FACTREGclass>{line("l", "L", "L", 10, 1, 10, 9, 0.9, "l")} << "NL"
            << ".90" << QStringList{"AA:10.00:.90:9.00"} << "10.00"
            << "10.00"
            << "10.90";
        QTest::newRow("credit note: no subtotal")
            << QList<FACTREGclass>{H(-100, -21), L(-10, -0.9)} << "NL"
            << "-21.90" << QStringList{} << "-110.00"
            << "-110.00"
            << "-131.90";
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
        QTest::newRow("half-cent amounts print as .00 each")
            << QList<FACTREGclass>{H(10, 0.004), H(10, 0.004)} << "NL"
            << ".00" << QStringList{} << "20.00"
            << "20.00"
            << "20.00";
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
        QCOMPARE(element(terms, "cbc:Amount"), country == "DK" ? payable : "<absent>");
        QVERIFY(!xml.contains(">-.00<"));
    }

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
        QCOMPARE(element(item, "cbc:InvoicedQuantity"), QString("3.00"));
    }

    void invoiceLinesNumberedInOrder() {
        UBL u = plainInvoice("NL");
        QList<FACTREGclass> lines;
        for (int i = 0; i < 3; ++i) {
            lines << line(QString("A&%1").arg(i), "<n>", "x & y < z", 1, 1, 1, 21, 0.21, "H");
            lines.last().Regelnr = 7 - i;
        }
        // Entries past the count belong to an earlier invoice and are never written.
        lines << line("old", "old", "old", 99, 1, 99, 21, 20.79, "H");
        u.Factuurregel = lines;
        u.FactuurRegtel = 3;
        const QString xml = u.CreateinvoiceString();
        QCOMPARE(xml.count("<cac:InvoiceLine>"), 3);
        QCOMPARE(element(xml, "cbc:LineCountNumeric"), QString("3"));
        qsizetype at = 0;
        for (int i = 1; i <= 3; ++i) {
            at = xml.indexOf("<cac:InvoiceLine>\r\n<cbc:ID>" + QString::number(i) +
                                 "</cbc:ID>\r\n<cbc:Note/>",
                             at);
            QVERIFY(at > 0);
        }
        QVERIFY(!xml.contains("old"));
        QCOMPARE(xml.count("<cbc:Description>x &amp; y &lt; z</cbc:Description>"), 3);
        QCOMPARE(
            xml.count("<cbc:AdditionalInformation>x &amp; y &lt; z</cbc:AdditionalInformation>"),
            3);
        QVERIFY(xml.contains("<cbc:Name>&lt;n&gt;</cbc:Name>"));
        QVERIFY(xml.contains("<cac:SellersItemIdentification>\r\n<cbc:ID>A&amp;0</cbc:ID>"));

        // A count beyond the list reads only what is there.
        u.FactuurRegtel = 10;
        QCOMPARE(u.CreateinvoiceString().count("<cac:InvoiceLine>"), 4);
    }

    void noInvoiceLines() {
        UBL u = plainInvoice("NL");
        setLines(u, {});
        const QString xml = u.CreateinvoiceString();
        QVERIFY(xml.endsWith("</cac:LegalMonetaryTotal>\r\n</Invoice>"));
        QCOMPARE(element(xml, "cbc:LineCountNumeric"), QString("0"));
        u.FactuurRegtel = -1;
        QCOMPARE(element(u.CreateinvoiceString(), "cbc:LineCountNumeric"), QString("0"));
    }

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
        QCOMPARE(element(total, "cbc:PayableAmount"), QString("41.76"));
    }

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

    void header() {
        UBL u = plainInvoice("NL");
        u.FACTUURvaluta.clear();
        u.FACTUURnummer = "A&B<1>";
        u.FACTUURkoperreferentie = "REF 9";
        u.FACTUURordernr = "PO-1";
        u.FACTUURpdf.clear();
        const QString xml = u.CreateinvoiceString();
        QCOMPARE(u.FACTUURvaluta, QString("EUR"));
        QVERIFY(!xml.contains("currencyID=\"\""));
        QVERIFY(xml.contains("<cbc:ID>A&amp;B&lt;1&gt;</cbc:ID>"));
        QVERIFY(xml.contains("<cbc:LineCountNumeric>2</cbc:LineCountNumeric>\r\n"
                             "<cbc:BuyerReference>REF 9</cbc:BuyerReference>\r\n"
                             "<cac:OrderReference>\r\n<cbc:ID>PO-1</cbc:ID>\r\n"
                             "<cbc:SalesOrderID>PO-1</cbc:SalesOrderID>\r\n"
                             "<cbc:IssueDate></cbc:IssueDate>\r\n</cac:OrderReference>\r\n"
                             "<cac:AccountingSupplierParty>"));
        QVERIFY(!xml.contains("AdditionalDocumentReference"));
    }

    void supplierIdentifiers_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("afterParty");
        QTest::addColumn<QString>("taxScheme");
        QTest::addColumn<QString>("legal");
        QTest::newRow("NL, numbers empty")
            << "NL"
            << "<cac:PartyIdentification>\r\n<cbc:ID schemeAgencyName=\"BTW\" "
               "schemeAgencyID=\"NL\"></cbc:ID>\r\n"
               "</cac:PartyIdentification>\r\n<cac:PartyIdentification>\r\n<cbc:ID "
               "schemeAgencyName=\"KVK\" "
               "schemeAgencyID=\"NL\"></cbc:ID>\r\n</cac:PartyIdentification>\r\n<cac:PartyName>"
            << "<cbc:CompanyID></cbc:CompanyID>"
            << "<cbc:CompanyID schemeID=\"0106\"></cbc:CompanyID>";
        QTest::newRow("nl lower case") << "nl"
                                       << "<cac:PartyIdentification>"
                                       << "<cbc:CompanyID></cbc:CompanyID>"
                                       << "<cbc:CompanyID schemeID=\"0106\"></cbc:CompanyID>";
        QTest::newRow("DE") << "DE"
                            << "<cac:PartyName>"
                            << "<cbc:CompanyID></cbc:CompanyID>"
                            << "<cbc:CompanyID schemeID=\"0106\"></cbc:CompanyID>";
        QTest::newRow("BE") << "BE"
                            << "<cac:PartyName>"
                            << "<cbc:CompanyID  schemeID=\"BE:VAT\"></cbc:CompanyID>"
                            << "<cbc:CompanyID schemeID=\"0106\"></cbc:CompanyID>";
        QTest::newRow("DK")
            << "DK"
            << "<cbc:EndpointID "
               "schemeID=\"DK:CVR\"></cbc:EndpointID>\r\n<cac:PartyIdentification>\r\n"
               "<cbc:ID "
               "schemeID=\"DK:CVR\"></cbc:ID>\r\n</cac:PartyIdentification>\r\n<cac:PartyName>"
            << "<cbc:CompanyID  schemeID=\"DK:SE\"></cbc:CompanyID>"
            << "<cbc:CompanyID schemeID=\"DK:CVR\"></cbc:CompanyID>";
    }
    void supplierIdentifiers() {
        QFETCH(QString, country);
        QFETCH(QString, afterParty);
        QFETCH(QString, taxScheme);
        QFETCH(QString, legal);
        UBL u = plainInvoice(country);
        u.LEVbtwnr.clear();
        u.LEVkvknr.clear();
        u.LEVtelefoon.clear();
        u.LEVemail.clear();
        u.LEVfax.clear();
        const QString s = section(u.CreateinvoiceString(), "<cac:AccountingSupplierParty>",
                                  "</cac:AccountingSupplierParty>");
        QVERIFY2(s.contains("<cac:Party>\r\n" + afterParty), qPrintable(s));
        QVERIFY(s.contains("<cac:PartyTaxScheme>\r\n" + taxScheme + "\r\n"));
        QVERIFY(s.contains("</cbc:RegistrationName>\r\n" + legal + "\r\n"));
        QVERIFY(s.contains("<cac:Contact>\r\n</cac:Contact>"));
    }

    void customerIdentifiers_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("gln");
        QTest::addColumn<QString>("cvr");
        QTest::addColumn<QString>("afterParty");
        QTest::newRow("DK GLN wins") << "DK"
                                     << "5790000000001"
                                     << "11223344"
                                     << "<cbc:EndpointID schemeID=\"GLN\" "
                                        "schemeAgencyID=\"9\">5790000000001</cbc:EndpointID>";
        QTest::newRow("DK CVR")
            << "DK"
            << ""
            << "11223344"
            << "<cbc:EndpointID schemeID=\"DK:CVR\" schemeAgencyID=\"9\">11223344</cbc:EndpointID>";
        QTest::newRow("DK neither") << "DK"
                                    << ""
                                    << ""
                                    << "<cac:PartyName>";
        QTest::newRow("NL: no endpoint") << "NL"
                                         << "5790000000001"
                                         << "11223344"
                                         << "<cac:PartyName>";
    }
    void customerIdentifiers() {
        QFETCH(QString, country);
        QFETCH(QString, gln);
        QFETCH(QString, cvr);
        QFETCH(QString, afterParty);
        UBL u = plainInvoice(country);
        u.KLANTgln = gln;
        u.KLANTkvknr = cvr;
        u.KLANTbtwnr.clear();
        u.KLANTcontactpersoon.clear();
        const QString c = section(u.CreateinvoiceString(), "<cac:AccountingCustomerParty>",
                                  "</cac:AccountingCustomerParty>");
        QVERIFY2(c.contains("<cac:Party>\r\n" + afterParty), qPrintable(c));
        QCOMPARE(c.contains("5790000000001"), country == "DK" && !gln.isEmpty());
        QVERIFY(c.contains("</cbc:RegistrationName>\r\n<cbc:CompanyID schemeID=\"0106\">" + cvr +
                           "</cbc:CompanyID>"));
        QVERIFY(c.contains(
            "<cac:PartyTaxScheme>\r\n<cbc:CompanyID/>\r\n<cac:TaxScheme>\r\n<cbc:ID>VAT</cbc:ID>"));
        QVERIFY(
            c.contains("<cac:Contact>\r\n<cbc:ID>1</cbc:ID>\r\n<cbc:Name></"
                       "cbc:Name>\r\n<cbc:ElectronicMail></cbc:ElectronicMail>\r\n</cac:Contact>"));
    }

    void unknownCountryName() {
        UBL u = plainInvoice("DK");
        u.KLANTland = "XX";
        Declaraties::sLANDISOCODE.clear();
        Declaraties::sLANDISONAME.clear();
        const QString xml = u.CreateinvoiceString();
        QCOMPARE(xml.count("<cbc:Name>The Netherlands</cbc:Name>"), 2);
        QVERIFY(xml.contains("<cbc:IdentificationCode>XX</cbc:IdentificationCode>"));
        QVERIFY(xml.contains("<cbc:IdentificationCode>DK</cbc:IdentificationCode>"));
    }

    void pdfOnOneLine() {
        QByteArray pdf(1024 * 1024 + 7, Qt::Uninitialized);
        QRandomGenerator rng(42);
        for (char& c : pdf)
            c = char(rng.bounded(256));
        UBL u = plainInvoice("NL");
        u.FACTUURpdf = pdf;
        const QString xml = u.CreateinvoiceString();
        const QString start = "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" "
                              "filename=\"F2024-0117.pdf\">";
        const qsizetype a = xml.indexOf(start);
        QVERIFY(a > 0);
        QCOMPARE(xml.mid(a - 2, 2), QString("\r\n"));
        const qsizetype b =
            xml.indexOf("</cbc:EmbeddedDocumentBinaryObject>\r\n</cac:Attachment>", a);
        QVERIFY(b > a);
        const QString base64 = xml.mid(a + start.size(), b - a - start.size());
        QVERIFY(!base64.contains('\n') && !base64.contains('\r'));
        QCOMPARE(base64, QString::fromLatin1(pdf.toBase64()));
        QCOMPARE(xml.count("<cbc:EmbeddedDocumentBinaryObject"), 1);
    }

    // The interpreter's own ADDROW makes the records and its normalisers the dates, as the end of
    // a run hands them over: the document is the golden one but for the item names, which ADDROW
    // takes from the line text.
    void linesFromTheInterpreter_data() {
        QTest::addColumn<QChar>("separator");
        QTest::newRow("point") << QChar(u'.');
        QTest::newRow("comma") << QChar(u',');
    }
    void linesFromTheInterpreter() {
        QFETCH(QChar, separator);
        QHash<QString, QString> vars;
        const amountcommands::Getter get = [&vars](const QString& n) {
            return vars.value(n.toUpper());
        };
        const amountcommands::Setter set = [&vars](const QString& n, const QString& v) {
            vars[n.toUpper()] = v;
        };
        QList<FACTREGclass> lines{FACTREGclass{}};
        qint64 count = 0;
        const QStringList rows[] = {{"A-100", "Volkorenbrood 800 g", "4", "2,50", "9", "0,90"},
                                    {"B-200", "Slagroomtaart", "2", "12,75", "21", "5,36"}};
        for (const QStringList& r : rows) {
            vars["ROWITMNR"] = r[0];
            vars["ROWDESC"] = r[1];
            vars["ROWITMCNT"] = r[2];
            vars["ROWITMAMT"] = r[3];
            vars["ROWVATPER"] = r[4];
            vars["ROWVATAMT"] = r[5];
            vars["ROWSUBAMT"] = vars["ROWTOTAMT"] = "";
            amountcommands::ADDROW({"ADDROW"}, get, set, lines, count, vars.keys());
        }
        QCOMPARE(count, 2);

        UBL u = ublfixture::invoice("nl");
        u.decimalSeparator = separator;
        u.FACTUURdatum = normalise::sDatum("15-03-2024");
        u.FACTUURbetaaldatum = normalise::sDatum("14/04/2024");
        u.Factuurregel = lines;
        u.FactuurRegtel = count;

        QFile f(QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/ubl/golden/invoice_nl.xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString expected = QString::fromUtf8(f.readAll());
        expected.replace("<cbc:Name>Volkorenbrood</cbc:Name>",
                         "<cbc:Name>Volkorenbrood 800 g</cbc:Name>");
        expected.replace("<cbc:Name>Taart</cbc:Name>", "<cbc:Name>Slagroomtaart</cbc:Name>");
        QCOMPARE(u.CreateinvoiceString(), expected);
    }

    void everyFormGivesTheSameBytes_data() {
        QTest::addColumn<qsizetype>("pdfSize");
        QTest::newRow("no PDF") << qsizetype(0);
        QTest::newRow("one byte") << qsizetype(1);
        QTest::newRow("one slice exactly") << qsizetype(3 * 64 * 1024);
        QTest::newRow("several slices and a padded end") << qsizetype(700 * 1024 + 1);
    }
    void everyFormGivesTheSameBytes() {
        QFETCH(qsizetype, pdfSize);
        QByteArray pdf(pdfSize, Qt::Uninitialized);
        for (qsizetype i = 0; i < pdf.size(); ++i)
            pdf[i] = char(i * 131 % 251);
        UBL u = ublfixture::invoice("be");
        u.FACTUURpdf = pdf;
        u.FACTUURnummer = QString::fromUtf8("F\u00e9-2024 \xf0\x9f\x93\x84"); // not all ASCII
        const QByteArray bytes = u.CreateinvoiceUtf8();
        QCOMPARE(bytes, u.CreateinvoiceString().toUtf8());
        QCOMPARE(bytes.contains("EmbeddedDocumentBinaryObject"), pdfSize > 0);
        if (pdfSize > 0)
            QVERIFY(bytes.contains(">" + pdf.toBase64() + "</"));
        QTemporaryDir dir;
        QVERIFY(u.CreateinvoiceFile(dir.filePath("x.xml")));
        QFile f(dir.filePath("x.xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    // Values are written into the document escaped and as UTF-8 in one step: the bytes are
    // those of escapeXMLdata(value).toUtf8(), and text written as it stands those of toUtf8(),
    // for texts of every kind of character, lone surrogates included.
    void utf8AsQtWritesIt() {
        const QStringList pool = {"a",
                                  "&",
                                  "<",
                                  ">",
                                  "\"",
                                  "'",
                                  "\r",
                                  "\n",
                                  "\t",
                                  QString(QChar(0x01)),
                                  "é",
                                  "中",
                                  "😀",
                                  QString(QChar(0xD800)),
                                  QString(QChar(0xDC00)),
                                  QString(QChar(0xFFFE)),
                                  QString(QChar(0xFFFF)),
                                  QString(QChar(0x7FF)),
                                  QString(QChar(0x800))};
        quint32 seed = 11;
        auto next = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(n));
        };
        for (int round = 0; round < 20000; ++round) {
            QString value;
            const int length = next(8);
            for (int i = 0; i < length; ++i)
                value += pool[next(pool.size())];
            const QByteArray escaped = ubltext::escapeXMLdata(value).toUtf8();
            QCOMPARE(ubltext::escapedUtf8Size(value), qint64(escaped.size()));
            QByteArray written(escaped.size(), Qt::Uninitialized);
            QCOMPARE(ubltext::putEscapedUtf8(written.data(), value),
                     written.data() + written.size());
            QCOMPARE(written, escaped);
            const QByteArray plain = value.toUtf8();
            QCOMPARE(ubltext::utf8Size(value), qint64(plain.size()));
            QByteArray asIs(plain.size(), Qt::Uninitialized);
            QCOMPARE(ubltext::putUtf8(asIs.data(), value), asIs.data() + asIs.size());
            QCOMPARE(asIs, plain);
        }
    }

    // A document that would outgrow the writer's bound is not built, in any of the three forms,
    // however its values are escaped: nothing is held beyond the bound. The supplier's name is
    // written twice; a name a little shorter fits.
    void documentTooLarge_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("bytes"); // each character escaped, as UTF-8
        QTest::newRow("quotes that grow sixfold") << QStringLiteral("\"") << 6;
        QTest::newRow("letters of three bytes") << QString(QChar(0x4E2D)) << 3;
    }
    void documentTooLarge() {
        QFETCH(QString, character);
        QFETCH(int, bytes);
        const qsizetype half = UBL::kMaxTextBytes / 2 / bytes;
        UBL u = ublfixture::invoice("nl");
        u.LEVnaam = character.repeated(half);
        QCOMPARE(u.CreateinvoiceUtf8(), QByteArray("**UBL ERROR"));
        QVERIFY(u.tooLarge());
        QCOMPARE(u.CreateinvoiceString(), QStringLiteral("**UBL ERROR"));
        QTemporaryDir dir;
        QVERIFY(!u.CreateinvoiceFile(dir.filePath("x.xml")));
        QCOMPARE(
            u.lastError(),
            QStringLiteral("the document would be larger than %1 bytes").arg(UBL::kMaxTextBytes));
        QVERIFY(!QFileInfo::exists(dir.filePath("x.xml")));
        u.LEVnaam = character.repeated(half - 64 * 1024);
        const QByteArray document = u.CreateinvoiceUtf8();
        QVERIFY(document.startsWith("<?xml"));
        QVERIFY(!u.tooLarge());
        QVERIFY(document.size() - u.FACTUURpdf.toBase64().size() <= UBL::kMaxTextBytes);
    }

    void fileOutput() {
        QTemporaryDir dir;
        UBL u = ublfixture::invoice("dk");
        const QString file = dir.filePath("F2024-0117.xml");
        QVERIFY(u.CreateinvoiceFile(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), u.CreateinvoiceString().toUtf8());
        // A file that cannot be written is reported, not passed off as done.
        QVERIFY(!u.CreateinvoiceFile(dir.filePath("no/such/folder/x.xml")));
        // Asking for the text never writes a file.
        QFile::remove(file);
        u.CreateinvoiceString();
        QVERIFY(!QFile::exists(file));
    }
};

BRUNVELT_TEST_MAIN(TestUBL)
#include "test_ubl.moc"
