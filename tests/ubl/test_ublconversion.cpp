// A whole conversion, from the invoice's text through a mask to the UBL text, of an invoice whose
// lines carry rates outside the high and low ones: 20 % and 0 % lines in one VAT class.

#include "interpreter/Brunvelt.h"
#include "littleroom.h"
#include "testsupport.h"
#include "ublfixture.h"
#include "ublxml.h"

#include <new>
#include <sys/wait.h>
#include <unistd.h>

using namespace ublxml;

namespace {

const QStringList invoiceText{
    "Elektro Vos B.V.",
    "Factuurnummer:   2024-0311",
    "Factuurdatum:    15-03-2024",
    "",
    "Omschrijving                 Aantal      Prijs     Bedrag   BTW",
    "Adapterkabel                      1      25,00      25,00    20",
    "Verzendkosten                     1      30,00      30,00     0",
    "Statiegeld                        5       2,50      12,50     0",
    "",
    // The total ends a sentence: its full stop is no decimal point.
    "Te betalen: Totaal EUR 72,50.",
};

QStringList mask(const QString& country) {
    return {"GET|SUPLNAME|ALL",
            "SET|SUPLCOUNTRY|" + country,
            "SEARCH|Factuurnummer:",
            "GET|INVNR|RIGHTFROM|:",
            "NEXT",
            "GET|INVDATE|RIGHTFROM|:",
            "SET|INVCUR|EUR",
            "SEARCH|Omschrijving",
            "NEXT",
            "LOOP",
            "GET|ROWLINE|ALL",
            "SPLIT|ROWLINE",
            "GET|ROWDESC|SPLIT|1",
            "GET|ROWITMCNT|SPLIT|2",
            "GET|ROWITMAMT|SPLIT|3",
            "GET|ROWSUBAMT|SPLIT|4",
            "GET|ROWVATPER|SPLIT|5",
            "CALC|ROWVATAMT",
            "ADDROW",
            "CLEARROWVARS",
            "NEXT",
            "GET|ROWLINE|ALL",
            "ENDLOOP|ROWLINE|EQUAL|",
            "SEARCH|Totaal EUR",
            "GET|INVTOTAMT|RIGHTFROM|EUR",
            "CHECKVAT"};
}

} // namespace

class TestUblConversion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { ublfixture::fillCountryTable(); }

    // A document whose PDF leaves no room for its Base64: the writer lets the refused allocation
    // through, so that the item's row says "out of memory", not that the document was at fault.
    // In a child whose address space leaves the mask room to run, but not the document.
    void documentWithoutRoom() {
        Brunvelt b;
        b.sRegels = invoiceText;
        b.sCommando = mask("NL");
        b.sPDFdata = QByteArray(16 << 20, 'x');
        enum { Built = 10, NoRoom = 11, Refused = 12, NoLimit = 13 };
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // A little room is left for the mask's run: the document's Base64 cannot fit in it.
            if (!littleroom::leave(128))
                ::_exit(NoLimit);
            try {
                const QByteArray xml = b.CreateUBLutf8(false);
                ::_exit(xml.startsWith("**") ? Refused : Built);
            } catch (const std::bad_alloc&) {
                ::_exit(NoRoom);
            }
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), int(NoRoom));
        // With room, the same document is built.
        QVERIFY(b.CreateUBLutf8(false).startsWith("<?xml"));
    }

    void severalRatesInClassN_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QChar>("separator"); // the user's, in which CALC writes its amounts
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("taxExclusive");
        QTest::addColumn<QString>("paymentAmount");
        const QString dutchCategory =
            "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UN/ECE 5305\">S</cbc:ID>";
        const QString dutchScheme =
            "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UN/ECE 5305\">VAT</cbc:ID>";
        QTest::newRow("Dutch, point")
            << "NL" << QChar(u'.') << dutchCategory << dutchScheme << "67.50"
            << "<absent>";
        QTest::newRow("Dutch, comma")
            << "NL" << QChar(u',') << dutchCategory << dutchScheme << "67.50"
            << "<absent>";
        QTest::newRow("Belgian")
            << "BE" << QChar(u',')
            << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">S</cbc:ID>"
            << "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">VAT</cbc:ID>"
            << "67.50"
            << "<absent>";
        // The Danish form states the VAT of the high and low rates as its tax-exclusive amount,
        // and the amount to pay in its payment terms.
        QTest::newRow("Danish")
            << "DK" << QChar(u',')
            << "<cbc:ID schemeAgencyID=\"320\" "
               "schemeID=\"urn:oioubl:id:taxcategoryid-1.1\">StandardRated</cbc:ID>"
            << "<cbc:ID schemeAgencyID=\"320\" "
               "schemeID=\"urn:oioubl:id:taxschemeid-1.1\">63</cbc:ID>\r\n"
               "<cbc:Name>Moms</cbc:Name>"
            << ".00"
            << "72.50";
    }
    void severalRatesInClassN() {
        QFETCH(QString, country);
        QFETCH(QChar, separator);
        QFETCH(QString, category);
        QFETCH(QString, scheme);
        QFETCH(QString, taxExclusive);
        QFETCH(QString, paymentAmount);

        Brunvelt b;
        b.decimalSeparator = separator;
        b.sRegels = invoiceText;
        b.sCommando = mask(country);
        const QString xml = b.CreateUBL(false);
        QVERIFY2(xml.startsWith("<?xml"), qPrintable(xml.left(80)));

        // The lines as the mask collected them: all three in class "N", and the document total
        // read as 72.50, so CHECKVAT leaves the last line's VAT as it was.
        QCOMPARE(b.FactuurRegtel, 3);
        const double rates[] = {20, 0, 0}, nets[] = {25, 30, 12.5};
        for (int i = 0; i < 3; ++i) {
            const FACTREGclass& r = b.Factuurregel.at(i);
            QCOMPARE(r.BTWhooglaag, QStringLiteral("N"));
            QCOMPARE(r.BTWpercentage, rates[i]);
            QCOMPARE(r.BedragEXCL, nets[i]);
            QCOMPARE(r.BTWbedrag, i == 0 ? 5.0 : 0.0);
        }

        // One subtotal per rate, each with its own lines' sums and its own Percent.
        const QString tax = documentTaxTotal(xml);
        QCOMPARE(element(tax, "cbc:TaxAmount"), QStringLiteral("5.00"));
        QCOMPARE(tax.count("<cac:TaxSubtotal>"), 2);
        const struct {
            const char *taxable, *amount, *percent;
        } expected[] = {{"25.00", "5.00", "20.00"}, {"42.50", ".00", ".00"}};
        qsizetype at = 0;
        for (const auto& e : expected) {
            at = tax.indexOf("<cac:TaxSubtotal>", at + 1);
            const QString sub = section(tax, "<cac:TaxSubtotal>", "</cac:TaxSubtotal>", at);
            QCOMPARE(element(sub, "cbc:TaxableAmount"), QString::fromLatin1(e.taxable));
            QVERIFY(sub.contains("<cbc:TaxableAmount currencyID=\"EUR\">"));
            QCOMPARE(element(sub, "cbc:TaxAmount"), QString::fromLatin1(e.amount));
            QVERIFY(sub.contains("<cbc:TaxAmount currencyID=\"EUR\">"));
            QCOMPARE(element(sub, "cbc:Percent"), QString::fromLatin1(e.percent));
            QVERIFY2(sub.contains("<cac:TaxCategory>\r\n" + category + "\r\n<cbc:Percent>"),
                     qPrintable(sub));
            QVERIFY2(sub.contains("<cac:TaxScheme>\r\n" + scheme + "\r\n</cac:TaxScheme>"),
                     qPrintable(sub));
        }

        // The document's totals count every line once, whatever its rate.
        const QString total = section(xml, "<cac:LegalMonetaryTotal>", "</cac:LegalMonetaryTotal>");
        QCOMPARE(element(total, "cbc:LineExtensionAmount"), QStringLiteral("67.50"));
        QCOMPARE(element(total, "cbc:TaxExclusiveAmount"), taxExclusive);
        QCOMPARE(element(total, "cbc:TaxInclusiveAmount"), QStringLiteral("72.50"));
        QCOMPARE(element(total, "cbc:PayableAmount"), QStringLiteral("72.50"));
        const QString terms = section(xml, "<cac:PaymentTerms>", "</cac:PaymentTerms>");
        QCOMPARE(element(terms, "cbc:Amount"), paymentAmount);

        if (const QString why = schemaCheckUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString problems = xmllint(xml.toUtf8(), true);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

BRUNVELT_TEST_MAIN(TestUblConversion)
#include "test_ublconversion.moc"
