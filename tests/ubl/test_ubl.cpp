// The UBL writer's document as a whole: the golden documents and their schema check, the variant
// and the parties a supplier's country chooses, the embedded PDF, the lines the interpreter hands
// over, and the same bytes in every form of output, within the writer's bound.

#include "interpreter/amountcommands.h"
#include "interpreter/normalise.h"
#include "testsupport.h"
#include "ubl/UBL.h"
#include "ubl/ubltext.h"
#include "ublfixture.h"
#include "ublxml.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using ublfixture::plainInvoice;
using namespace ublxml;

// Each test builds its invoice from ublfixture and reads the produced text with the ublxml helpers
// element and section.
class TestUBL : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test, because unknownCountryName clears sLANDISOCODE and sLANDISONAME, and
    // the other tests need the country names back.
    void init() { ublfixture::fillCountryTable(); }

    // Six rows: each variant with a point and with a comma as decimal separator. Both rows of a
    // variant expect the same golden file, so for this fixture the separator must leave the bytes
    // unchanged.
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
        // On a mismatch, the first line that differs is reported with its number, which is easier
        // to read than two whole documents. QList::value gives an empty array past the end of the
        // shorter list, so a missing or extra line is reported too.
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
        // The file form goes into a temporary directory that is removed when dir goes out of
        // scope. Its bytes must match the golden file exactly.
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
        // Where the schema check cannot run, the test is skipped with the reason given. Otherwise
        // xmllint must report nothing.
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
        // After splitting on CR LF, each line starts with '<' and ends with '>', so no element's
        // text runs over a line break.
        for (const QString& l : first.split("\r\n"))
            QVERIFY2(l.startsWith('<') && l.endsWith('>'), qPrintable(l));
        // Built anew each time, not appended.
        QCOMPARE(u.CreateinvoiceString(), first);
    }

    // The CustomizationID follows the supplier's country, in any letter case, and never the
    // customer's: DK gives OIOUBL-2.02, BE gives the PEPPOL string, and every other country, empty
    // included, gives "10".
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
        // TaxPointDate is written in every variant except the Danish one, and the StructuredDK
        // marker only in the Danish one.
        QCOMPARE(xml.contains("<cbc:TaxPointDate>"), customization != "OIOUBL-2.02");
        QCOMPARE(xml.contains("StructuredDK"), customization == "OIOUBL-2.02");
    }

    void header() {
        UBL u = plainInvoice("NL");
        // Clearing the currency makes the writer set FACTUURvaluta to EUR on the object itself, so
        // no empty currencyID attribute is written.
        u.FACTUURvaluta.clear();
        u.FACTUURnummer = "A&B<1>";
        u.FACTUURkoperreferentie = "REF 9";
        u.FACTUURordernr = "PO-1";
        u.FACTUURpdf.clear();
        const QString xml = u.CreateinvoiceString();
        QCOMPARE(u.FACTUURvaluta, QString("EUR"));
        QVERIFY(!xml.contains("currencyID=\"\""));
        // The invoice number is XML-escaped: & < > become &amp; &lt; &gt;.
        QVERIFY(xml.contains("<cbc:ID>A&amp;B&lt;1&gt;</cbc:ID>"));
        // The buyer reference and the order reference come between the line count and the supplier
        // party. The order number is written both as the ID and as the SalesOrderID, with an empty
        // IssueDate.
        QVERIFY(xml.contains("<cbc:LineCountNumeric>2</cbc:LineCountNumeric>\r\n"
                             "<cbc:BuyerReference>REF 9</cbc:BuyerReference>\r\n"
                             "<cac:OrderReference>\r\n<cbc:ID>PO-1</cbc:ID>\r\n"
                             "<cbc:SalesOrderID>PO-1</cbc:SalesOrderID>\r\n"
                             "<cbc:IssueDate></cbc:IssueDate>\r\n</cac:OrderReference>\r\n"
                             "<cac:AccountingSupplierParty>"));
        // With no PDF there is no document reference at all.
        QVERIFY(!xml.contains("AdditionalDocumentReference"));
    }

    // Every supplier number and contact is cleared, so each identifier shows only its structure.
    // NL, in any case, adds BTW and KVK PartyIdentification blocks, and DK adds a CVR endpoint and
    // identification. DE and BE go straight to PartyName. The tax scheme and legal CompanyID
    // schemes differ for BE and DK.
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
        // The double space before schemeID is part of the expected output and must match byte for
        // byte.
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
        // With phone, email and fax cleared, the Contact element is still written, but empty.
        QVERIFY(s.contains("<cac:Contact>\r\n</cac:Contact>"));
    }

    // The supplier's country decides whether the customer gets an endpoint. For DK a GLN takes
    // precedence over the CVR taken from KLANTkvknr, and with neither there is no endpoint. NL
    // writes no endpoint even with both numbers set.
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
        // The GLN appears in the customer part only when it became the endpoint, and nowhere else.
        QCOMPARE(c.contains("5790000000001"), country == "DK" && !gln.isEmpty());
        // KLANTkvknr is always the legal CompanyID with scheme 0106, in the Danish variant too.
        QVERIFY(c.contains("</cbc:RegistrationName>\r\n<cbc:CompanyID schemeID=\"0106\">" + cvr +
                           "</cbc:CompanyID>"));
        // With the customer's VAT number cleared, the tax scheme CompanyID is a self-closed empty
        // element, unlike the supplier's open and close pair.
        QVERIFY(c.contains(
            "<cac:PartyTaxScheme>\r\n<cbc:CompanyID/>\r\n<cac:TaxScheme>\r\n<cbc:ID>VAT</cbc:ID>"));
        // With the contact person cleared, the Contact element still holds ID 1 and an empty name
        // and email.
        QVERIFY(
            c.contains("<cac:Contact>\r\n<cbc:ID>1</cbc:ID>\r\n<cbc:Name></"
                       "cbc:Name>\r\n<cbc:ElectronicMail></cbc:ElectronicMail>\r\n</cac:Contact>"));
    }

    // With the country table emptied, both country names become "The Netherlands", while the
    // identification codes keep the raw codes XX and DK.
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
        // Seed 42 makes the bytes the same on every run. The size, 1048583 bytes, leaves 2 over a
        // multiple of 3, so the base64 ends with one '='.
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
        // The opening tag starts a line of its own.
        QCOMPARE(xml.mid(a - 2, 2), QString("\r\n"));
        const qsizetype b =
            xml.indexOf("</cbc:EmbeddedDocumentBinaryObject>\r\n</cac:Attachment>", a);
        QVERIFY(b > a);
        // Everything between the tags must be the base64 of the bytes, on one line with no
        // wrapping, and there must be exactly one embedded object.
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
        // Both the getter and the setter upper-case the name, so ADDROW finds each variable
        // whatever case it asks in.
        const amountcommands::Getter get = [&vars](const QString& n) {
            return vars.value(n.toUpper());
        };
        const amountcommands::Setter set = [&vars](const QString& n, const QString& v) {
            vars[n.toUpper()] = v;
        };
        // The list starts with one empty record before the rows ADDROW adds. count counts only the
        // added rows and must end at 2.
        QList<FACTREGclass> lines{FACTREGclass{}};
        qint64 count = 0;
        // Amounts use comma decimals, the form the interpreter's variables hold.
        const QStringList rows[] = {{"A-100", "Volkorenbrood 800 g", "4", "2,50", "9", "0,90"},
                                    {"B-200", "Slagroomtaart", "2", "12,75", "21", "5,36"}};
        for (const QStringList& r : rows) {
            vars["ROWITMNR"] = r[0];
            vars["ROWDESC"] = r[1];
            vars["ROWITMCNT"] = r[2];
            vars["ROWITMAMT"] = r[3];
            vars["ROWVATPER"] = r[4];
            vars["ROWVATAMT"] = r[5];
            // Cleared on each row so no value carries over from the previous row.
            vars["ROWSUBAMT"] = vars["ROWTOTAMT"] = "";
            amountcommands::ADDROW({"ADDROW"}, get, set, lines, count, vars.keys());
        }
        QCOMPARE(count, 2);

        UBL u = ublfixture::invoice("nl");
        u.decimalSeparator = separator;
        // The two dates are given in different styles, with dashes and with slashes, and must both
        // come out as the golden file's dates.
        u.FACTUURdatum = normalise::sDatum("15-03-2024");
        u.FACTUURbetaaldatum = normalise::sDatum("14/04/2024");
        u.Factuurregel = lines;
        u.FactuurRegtel = count;

        QFile f(QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/ubl/golden/invoice_nl.xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString expected = QString::fromUtf8(f.readAll());
        // Only the item names differ from the golden file, because ADDROW takes them from the full
        // line text.
        expected.replace("<cbc:Name>Volkorenbrood</cbc:Name>",
                         "<cbc:Name>Volkorenbrood 800 g</cbc:Name>");
        expected.replace("<cbc:Name>Taart</cbc:Name>", "<cbc:Name>Slagroomtaart</cbc:Name>");
        QCOMPARE(u.CreateinvoiceString(), expected);
    }

    // 3·64·1024 = 196608 bytes is a multiple of 3, so its base64 has no padding; 700·1024 + 1 =
    // 716801 leaves 2 over, so its base64 ends with one '='.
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
        // i·131 mod 251 gives a repeatable pattern of byte values from 0 to 250.
        for (qsizetype i = 0; i < pdf.size(); ++i)
            pdf[i] = char(i * 131 % 251);
        UBL u = ublfixture::invoice("be");
        u.FACTUURpdf = pdf;
        // An accented letter and a four-byte emoji, which QString holds as a surrogate pair, make
        // the UTF-8 form encode multi-byte characters the way toUtf8 does.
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
        // The pool holds the five characters XML escapes, CR, LF, tab and a control character, as
        // well as two-, three- and four-byte characters. It also holds lone high and low
        // surrogates, U+FFFE and U+FFFF, and U+07FF and U+0800, where UTF-8 moves from two bytes
        // to three.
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
        // A linear congruential step with a fixed seed, so every run tests the same 20000 values.
        // The low 8 bits are dropped because an LCG's low bits repeat in short cycles.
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
            // The predicted size must be exact, because putEscapedUtf8 writes into a buffer of
            // exactly that size and must return its end.
            QCOMPARE(ubltext::escapedUtf8Size(value), qint64(escaped.size()));
            QByteArray written(escaped.size(), Qt::Uninitialized);
            QCOMPARE(ubltext::putEscapedUtf8(written.data(), value),
                     written.data() + written.size());
            QCOMPARE(written, escaped);
            const QByteArray plain = value.toUtf8();
            // The same holds for text written as it stands, against toUtf8.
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
        // Two copies of half characters, each taking bytes bytes, come to within 2·bytes of
        // kMaxTextBytes on their own, so the rest of the document pushes the total past the bound.
        const qsizetype half = UBL::kMaxTextBytes / 2 / bytes;
        UBL u = ublfixture::invoice("nl");
        u.LEVnaam = character.repeated(half);
        // All three forms refuse. The bytes and the text are both "**UBL ERROR", the file call
        // returns false with lastError naming the bound, and no file is created.
        QCOMPARE(u.CreateinvoiceUtf8(), QByteArray("**UBL ERROR"));
        QVERIFY(u.tooLarge());
        QCOMPARE(u.CreateinvoiceString(), QStringLiteral("**UBL ERROR"));
        QTemporaryDir dir;
        QVERIFY(!u.CreateinvoiceFile(dir.filePath("x.xml")));
        QCOMPARE(
            u.lastError(),
            QStringLiteral("the document would be larger than %1 bytes").arg(UBL::kMaxTextBytes));
        QVERIFY(!QFileInfo::exists(dir.filePath("x.xml")));
        // Removing 65536 characters from each copy frees 2·65536·6 = 786432 bytes for quotes, or
        // 393216 bytes for three-byte letters, which leaves room for the rest.
        u.LEVnaam = character.repeated(half - 64 * 1024);
        const QByteArray document = u.CreateinvoiceUtf8();
        QVERIFY(document.startsWith("<?xml"));
        QVERIFY(!u.tooLarge());
        // The bound covers the document apart from the base64 of the embedded PDF.
        QVERIFY(document.size() - u.FACTUURpdf.toBase64().size() <= UBL::kMaxTextBytes);
    }

    void fileOutput() {
        QTemporaryDir dir;
        UBL u = ublfixture::invoice("dk");
        const QString file = dir.filePath("F2024-0117.xml");
        QVERIFY(u.CreateinvoiceFile(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds exactly the UTF-8 of the text form.
        QCOMPARE(f.readAll(), u.CreateinvoiceString().toUtf8());
        // A file that cannot be written is reported, not passed off as done.
        QVERIFY(!u.CreateinvoiceFile(dir.filePath("no/such/folder/x.xml")));
        // Asking for the text never writes a file.
        QFile::remove(file);
        // The text is produced after the file has been removed, and the file must not come back.
        u.CreateinvoiceString();
        QVERIFY(!QFile::exists(file));
    }
};

BRUNVELT_TEST_MAIN(TestUBL)
#include "test_ubl.moc"
