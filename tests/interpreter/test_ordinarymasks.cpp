// Ordinary masks give the same results, byte for byte, whatever the run limits and the way the
// interpreter finds variables, searches and cuts. Each row runs a mask that stays far from every
// limit and compares a digest of everything the run hands out (the answer, the document, the
// variables in their order, the invoice lines and the preview's marks) with the digest the
// interpreter gave before those were reworked.

#include "core/Declaraties.h"
#include "examplefiles.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/runlimits.h"
#include "maskrun.h"
#include "testsupport.h"

#include <QCryptographicHash>

namespace {

// A realistic mask: the header searched, the item lines cut into columns in a loop.
const QStringList kRealisticMask = {
    "SEARCH|Factuurnummer",
    "GET|INVNR|RIGHTFROM|:",
    "SET|INVDATE|12-12-2026",
    "SEARCH|Omschrijving",
    "LOOP",
    "LOOP",
    "NEXT",
    "GET|ROW|ALL",
    "IF|ROW|NOTEMPTY|",
    "SPLIT|ROW",
    "GET|ROWDESC|SPLIT|1",
    "GET|ROWITMCNT|SPLIT|2",
    "GET|ROWITMAMT|SPLIT|3",
    "GET|ROWSUBAMT|SPLIT|4",
    "IF|ROWITMCNT|CONTAINSNMBR|",
    "SET|ROWDESC|[ROWDESC] ([ROWITMCNT] x [ROWITMAMT])",
    "CALC|ROWVATAMT",
    "ADDROW",
    "ELSEIFNOT",
    "SET|ROWDESC|",
    "ENDIF",
    "ENDIF",
    "ENDLOOP|ROW|CONTAINS|Totaal",
    "ENDLOOP|ROW|CONTAINS|Totaal",
    "GET|INVTOTAMT|RIGHTFROM|Totaal",
    "CHECKVAT",
};

// What one run hands out: digest is the first 24 hex characters of a SHA-256 over it, and answer
// is kept only to spot a run that ended with "**MASK LIMIT".
struct Outcome {
    QByteArray digest;
    QString answer;
};

// Runs mask over text and digests what the run hands out.
Outcome runAndDigest(const QStringList& text, const QStringList& mask, bool preview,
                     const QByteArray& pdf = {}) {
    // A fresh object per call, so nothing from an earlier row or mask reaches this run.
    Brunvelt b;
    b.sRegels = text;
    b.sCommando = mask;
    b.sPDFdata = pdf;
    // Every row runs with the decimal separator fixed to a comma.
    b.decimalSeparator = u',';
    QByteArray marks;
    // Each preview call is appended as "line,from,to,cell,kind;" in call order, so the digest
    // covers the marks' order and numbers without any picture.
    b.previewMarker = [&marks](qint64 line, qint64 from, qint64 to, qint64 cell, qint64 kind) {
        marks += QByteArray::number(line) + ',' + QByteArray::number(from) + ',' +
                 QByteArray::number(to) + ',' + QByteArray::number(cell) + ',' +
                 QByteArray::number(kind) + ';';
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString answer;
    // A preview hashes its whole answer text. A conversion hashes every byte of the UTF-8 document
    // but keeps only the first 200 bytes as its answer, enough to see whether it starts with
    // "**MASK LIMIT".
    if (preview) {
        answer = b.CreateUBL(true);
        hash.addData(answer.toUtf8());
    } else {
        const QByteArray xml = b.CreateUBLutf8(false);
        answer = QString::fromUtf8(xml.left(200));
        hash.addData(xml);
    }
    // Section markers with NUL bytes around a name keep the sections apart in the hashed stream;
    // the lengths are given so that the NULs are hashed too.
    hash.addData(QByteArrayView("\0vars\0", 6));
    // Variables go in store order as name=value, each closed by a NUL; sData.value(i) gives an
    // empty value if sData is shorter than sVars.
    for (qsizetype i = 0; i < b.sVars.size(); ++i) {
        hash.addData(b.sVars[i].toUtf8() + '=' + b.sData.value(i).toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    hash.addData(QByteArrayView("\0lines\0", 7));
    // The count is hashed first. Then only as many lines as both the count and the list allow are
    // hashed, so a count larger than the list is still digested without reading past the list.
    hash.addData(QByteArray::number(b.FactuurRegtel));
    for (qsizetype i = 0; i < qMin<qint64>(b.FactuurRegtel, b.Factuurregel.size()); ++i) {
        const FACTREGclass& r = b.Factuurregel[i];
        // Each line's fields are joined by |, and the doubles are written with 17 significant
        // digits so that any change in their value changes the text.
        hash.addData(r.Artikelnr.toUtf8() + '|' + r.NaamArtikel.toUtf8() + '|' +
                     r.Omschrijving.toUtf8() + '|' + QByteArray::number(r.Itemprijs, 'g', 17) +
                     '|' + QByteArray::number(r.BedragEXCL, 'g', 17) + '|' +
                     QByteArray::number(r.BTWbedrag, 'g', 17) + '|' +
                     QByteArray::number(r.Hoeveelheid, 'g', 17) + '|' +
                     QByteArray::number(r.BTWpercentage, 'g', 17) + '|' + r.BTWhooglaag.toUtf8() +
                     '|' + QByteArray::number(r.Regelnr));
    }
    hash.addData(QByteArrayView("\0marks\0", 7));
    hash.addData(marks);
    // The 24 hex characters are the first 12 bytes of the SHA-256.
    return {hash.result().toHex().left(24), answer};
}

// Random masks of every command word with fields that real masks hold, seeded, each with at most
// one loop so that none comes near a limit. Starts with the invoice number and date now and then,
// so that many build a whole document.
QList<QStringList> randomMasks(quint32 seed, int count) {
    // GET, IF, SET, NEXT and ADDROW appear more than once, so they are picked more often. The
    // empty, lower-case and mixed-case words bring in command words not written as the others are.
    const QStringList words = {
        "GET",        "GET",     "GET",      "LOOP",         "ENDLOOP", "SPLITSPACES",
        "TRIM",       "SPLIT",   "CALC",     "RESETIF",      "IF",      "IF",
        "ELSEIFNOT",  "ENDIF",   "SET",      "SET",          "SET",     "SKIP",
        "NEXT",       "NEXT",    "BACK",     "RETURN",       "SEARCH",  "SEARCHRIGHT",
        "SUBSTITUTE", "CONVERT", "CHECKVAT", "CLEARROWVARS", "ADDROW",  "ADDROW",
        "",           "next",    "set",      "Get"};
    // Field values mix mode and condition words, invoice variable names, dates, comma-decimal
    // amounts, names that differ only in letter case in several scripts, XML special characters
    // and characters outside the Basic Multilingual Plane.
    const QStringList values = {"",
                                "V",
                                "v",
                                "W",
                                "É",
                                "é",
                                "straße",
                                "STRASSE",
                                "Σ",
                                "ς",
                                "𐐀",
                                "𐐨",
                                "K",
                                "ſ",
                                "ALL",
                                "MID",
                                "LEFT",
                                "RIGHT",
                                "RIGHTFROM",
                                "LEFTFROM",
                                "LEFTVAR",
                                "RIGHTVAR",
                                "VAR",
                                "MIDVAR",
                                "LOCATION",
                                "SPLIT",
                                "EQUAL",
                                "CONTAINS",
                                "NOTEQUAL",
                                "EMPTY",
                                "NOTEMPTY",
                                "CONTAINSNMBR",
                                "DATE",
                                "MAAND",
                                "DD-MM-YY",
                                "0",
                                "1",
                                "2",
                                "3",
                                "5",
                                "-1",
                                "99999999999999999999",
                                " ",
                                "[V]",
                                "[v] en [W]",
                                "[É][straße]",
                                "[ROWDESC] x",
                                "a",
                                "line",
                                "Totaal",
                                "totaal  ",
                                "1.234,56",
                                "12,50-",
                                "&<>\"'",
                                "😀",
                                "Nr:",
                                "mei",
                                "ROWDESC",
                                "ROWSUBAMT",
                                "ROWTOTAMT",
                                "ROWVATAMT",
                                "ROWVATPER",
                                "ROWITMCNT",
                                "ROWITMAMT",
                                "ROWITMNR",
                                "INVCUR",
                                "SUPLNAME",
                                "CUSTNAME",
                                "SUPLCOUNTRY",
                                "INVTOTAMT",
                                "INVVATAMTH",
                                "DK",
                                "BE",
                                "21",
                                "9",
                                "01-02-2024",
                                "12 maart 2024",
                                "SEARCHFOUND",
                                "TRUE",
                                "SPLITCOLCOUNT",
                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
                                "Artikel met een lange omschrijving"};
    // The same seed always gives the same masks, and the random rows' digests depend on that.
    maskrun::RandomPicks pick(seed);
    QList<QStringList> masks;
    for (int round = 0; round < count; ++round) {
        QStringList mask;
        // The invoice number takes the round, so each mask that builds a document carries its own
        // number: F0, F1 and so on.
        if (pick.next(3) > 0)
            mask << "SET|INVNR|F" + QString::number(round) << "SET|INVDATE|01-02-2024";
        // The mask gets 1 plus pick.next(24) commands after the optional start.
        const int length = 1 + pick.next(24);
        bool looped = false;
        for (int i = 0; i < length; ++i) {
            QString word = words[pick.next(int(words.size()))];
            // Only the first LOOP or ENDLOOP drawn is kept, and every later one becomes ENDIF, so
            // a mask has at most one loop command of either kind.
            if (word == "LOOP" || word == "ENDLOOP") {
                if (looped)
                    word = "ENDIF";
                looped = true;
            }
            mask << pick.line(word, values);
        }
        masks << mask;
    }
    return masks;
}

// Text for the random masks and several named rows. It has blank and indented lines, a Dutch date,
// an emoji and accented names, and item and total lines with comma amounts. A long run of a's
// ending in b lets searches match partly before failing.
const QStringList kRandomText = {"line 0   a  b",
                                 "",
                                 "  line 2 [V]",
                                 "Datum: 1 mei 2016",
                                 "😀 Nr: F-1   É é straße",
                                 "Omschrijving   12    4,50     54,00   21",
                                 "Artikel met een lange omschrijving   3   1.234,56  3.703,68   9",
                                 "Totaal                          1.234,56",
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"};

} // namespace

class TestOrdinaryMasks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The columns are the text, the mask, whether to run a preview, whether to pass the example
    // PDF, and the digest the run must give.
    void sameResults_data() {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QStringList>("mask");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("withPdf");
        QTest::addColumn<QByteArray>("digest");

        // examplefiles supplies the sample text and mask, and also the PDF for withPdf rows.
        const QStringList example = examplefiles::text();
        const QStringList mask = examplefiles::mask();
        // The example mask on the example text, as a conversion with the example PDF attached and
        // as a preview without it.
        QTest::newRow("example mask")
            << example << mask << false << true << QByteArray("8c590929b140a9bf1f394eb0");
        QTest::newRow("example mask, preview")
            << example << mask << true << false << QByteArray("fa2075d183f3407057142419");
        // A supplier country of DK or BE is appended after the example mask. The Belgian row also
        // sets values that hold &, <, > and both kinds of quote.
        QTest::newRow("example mask, Danish")
            << example << (mask + QStringList{"SET|SUPLCOUNTRY|DK"}) << false << true
            << QByteArray("cfd082f7ba5046b6a1fc79cc");
        QTest::newRow("example mask, Belgian, escaped names")
            << example
            << (mask + QStringList{"SET|SUPLCOUNTRY|BE", "SET|SUPLNAME|Jansen & <Zn> \"'",
                                   "SET|CUSTADRES|Dorpsweg 7a", "SET|INVCUR|EUR&"})
            << false << true << QByteArray("23085c0f101b225ef5349930");
        // The realistic mask's two nested loops cut every item line of a generated invoice; 20000
        // lines makes a long run that must still stay clear of every limit.
        QTest::newRow("realistic mask, 1000 lines")
            << examplefiles::longInvoice(1000) << kRealisticMask << false << false
            << QByteArray("b165c2dc8b71cab567ecc984");
        QTest::newRow("realistic mask, 20000 lines")
            << examplefiles::longInvoice(20000) << kRealisticMask << false << false
            << QByteArray("b3483ab0c1339b951e8f8ceb");
        QTest::newRow("realistic mask, 2000 lines, preview")
            << examplefiles::longInvoice(2000) << kRealisticMask << true << false
            << QByteArray("d2d208b45d03e6b22457e6e2");

        // Lines from "Artikel 0" to "Artikel 999", each with a count and an amount.
        QStringList thousand;
        for (int i = 0; i < 1000; ++i)
            thousand << QStringLiteral("Artikel %1    1   2,50").arg(i);
        // The mask adds a row and runs CHECKVAT on each pass. X is never set, so the ENDLOOP
        // condition never holds.
        QTest::newRow("1000 rows checked")
            << thousand
            << QStringList{"SET|INVNR|F1",
                           "SET|INVDATE|01-02-2024",
                           "SET|INVVATAMTH|5,00",
                           "LOOP",
                           "GET|ROWDESC|ALL",
                           "SET|ROWTOTAMT|2,50",
                           "SET|ROWVATPER|21",
                           "ADDROW",
                           "CHECKVAT",
                           "NEXT",
                           "ENDLOOP|X|EQUAL|z"}
            << false << false << QByteArray("931867ef790a6659db742683");
        // Sets variables whose names differ only in letter case: ß against SS, three forms of
        // sigma, Deseret letters, ſ, the ǅ digraph in three cases and the ﬀ ligature. It then
        // reads them back through placeholders, VAR, TRIM and SUBSTITUTE. The digest fixes which
        // names are told apart and which ones meet.
        QTest::newRow("names that differ in letter case")
            << kRandomText
            << QStringList{"SET|INVNR|1",
                           "SET|invdate|01-02-2024",
                           "SET|É|a",
                           "SET|é|b",
                           "SET|straße|c",
                           "SET|STRASSE|d",
                           "SET|Σ|e",
                           "SET|σ|f",
                           "SET|ς|g",
                           "SET|𐐀|h",
                           "SET|𐐨|i",
                           "SET|K|j",
                           "SET|k|k",
                           "SET|ſ|l",
                           "SET|s|m",
                           "SET|ǅ|n",
                           "SET|ǆ|o",
                           "SET|Ǆ|p",
                           "SET|ﬀ|q",
                           "SET|FF|r",
                           "SET|X|[é][STRAßE][σ][𐐀][k][S][ǆ][ff][x]",
                           "GET|Y|VAR|ǅ",
                           "TRIM|É",
                           "SUBSTITUTE|ς|g|G",
                           "SET|ROWDESC|[x][X][É]",
                           "ADDROW"}
            << false << false << QByteArray("ddc450f6c08d42955ad2e906");
        // A is set while B is still unset, B while C is unset, and A again once both are set. E
        // reads all four in lower case, and [[B]B] is read after B is emptied. The digest fixes
        // what each placeholder gave at that moment.
        QTest::newRow("placeholders in store order")
            << kRandomText
            << QStringList{"SET|INVNR|1",
                           "SET|INVDATE|01-02-2024",
                           "SET|A|[B]",
                           "SET|B|[C]",
                           "SET|C|c",
                           "SET|D|[A][B][C]",
                           "SET|A|[B]",
                           "SET|E|[a][b][c][d]",
                           "SET|ROWDESC|[E]/[A]",
                           "SET|ROWITMNR|[D]",
                           "ADDROW",
                           "SET|B|",
                           "SET|ROWDESC|[[B]B]",
                           "ADDROW"}
            << false << false << QByteArray("92ea49c727188048957c368d");
        // Searches for a long a…ab string in a line with more a's before its b, searches that
        // differ in case, and SEARCHRIGHT for both STRASSE and straße. It also uses SPLITSPACES
        // widths 1, 0 and 3 on one item line, a month-name date conversion, SUBSTITUTE and IF with
        // needles that are absent or differ in case, and MIDVAR from column 40 with length 0.
        QTest::newRow("searches, cuts and conversions")
            << kRandomText
            << QStringList{"SET|INVNR|1",
                           "SET|INVDATE|01-02-2024",
                           "SEARCH|aaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
                           "GET|L|LOCATION",
                           "GET|A|RIGHTFROM|aaaaaaaaaaaaaaaaaaaaaaaaa",
                           "GET|B|LEFTFROM|aaab",
                           "RETURN|NONE",
                           "SEARCH|NR:",
                           "GET|C|RIGHTFROM|nr:",
                           "SEARCHRIGHT|STRASSE|1|20",
                           "GET|S1|VAR|SEARCHFOUND",
                           "SEARCHRIGHT|straße|1|20",
                           "SEARCH|omschrijving",
                           "GET|ROW|ALL",
                           "SPLIT|ROW",
                           "GET|ROWDESC|SPLIT|1",
                           "GET|ROWSUBAMT|SPLIT|4",
                           "GET|ROWVATPER|SPLIT|5",
                           "CALC|ROWVATAMT",
                           "CALC|ROWTOTAMT",
                           "ADDROW",
                           "NEXT",
                           "GET|ROW|ALL",
                           "SPLITSPACES|1",
                           "SPLIT|ROW",
                           "GET|ROWDESC|SPLIT|2",
                           "GET|N|VAR|SPLITCOLCOUNT",
                           "SPLITSPACES|0",
                           "SPLIT|ROW",
                           "GET|Z|SPLIT|1",
                           "SPLITSPACES|3",
                           "SPLIT|ROW",
                           "GET|ROWTOTAMT|SPLIT|4",
                           "GET|ROWVATPER|SPLIT|5",
                           "CALC|ROWSUBAMT",
                           "CALC|ROWVATAMT",
                           "ADDROW",
                           "SET|D|Datum: 12 maart 2024",
                           "GET|D|RIGHTFROM|datum:",
                           "CONVERT|D|DATE|MAAND",
                           "SET|E|[D] en [d]",
                           "SUBSTITUTE|E|2024-03-12|x",
                           "SUBSTITUTE|E|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|y",
                           "IF|E|CONTAINS|X EN",
                           "SET|F|yes",
                           "ELSEIFNOT",
                           "SET|F|no",
                           "ENDIF",
                           "SET|G|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
                           "IF|G|CONTAINS|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAB",
                           "SET|H|found",
                           "ENDIF",
                           "GET|I|MIDVAR|G|40|0",
                           "GET|J|LEFTVAR|G|3",
                           "GET|K|RIGHTVAR|G|3",
                           "SET|INVVATAMTH|12,00",
                           "SET|INVTOTAMT|4.000,00",
                           "CHECKVAT"}
            << false << false << QByteArray("b5157dff00b79c2b5b28f357");
        // The preview counterpart, with no invoice number or date, so its digest takes in the
        // marks of every search and GET.
        QTest::newRow("searches, cuts and conversions, preview")
            << kRandomText
            << QStringList{"SEARCH|aaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
                           "GET|A|RIGHTFROM|aaaaaaaaaaaaa",
                           "GET|B|LEFTFROM|aaab",
                           "RETURN|NONE",
                           "SEARCH|NR:",
                           "GET|C|RIGHTFROM|nr:",
                           "GET|D|MID|3|5",
                           "GET|E|ALL",
                           "SEARCHRIGHT|STRASSE|1|20",
                           "SEARCHRIGHT|straße|1|20",
                           "NEXT",
                           "GET|F|LEFT|6",
                           "GET|G|RIGHT|6",
                           "SKIP|LEFT|3",
                           "GET|H|ALL"}
            << true << false << QByteArray("3f17c0cec1e89031629c9bb2");

        // The digests of the random masks, 200 to a row, the conversion before the preview.
        static const char* const randomDigests[] = {
            "2443b773da205a3ee13ff514", "4562644cf8cf2d48296db9f2", "338751577d26115eae4edecd",
            "bf47c92ae6afaa021bc2af94", "bf0451f86fdd15d60af68a13", "966fb68080ce0f87c4c0d682",
            "458a4596ebf61a2b5df76539", "969e2e7355799686f8b7d42a", "bc5da7a570ddca9f3916881b",
            "b1c4432a71675c168eb04241", "744a1de4892a2190c5a213c9", "a449a5333b78a95b692c012e",
            "9625ce437cba02b1b0728896", "2f988fcc7dcfebcdff9cbdd9", "02c124ad11447e6b82c66098",
            "fe0307e070a8a7d9ba694ee5", "4c2e741aa82e8b4102b23d29", "3bbae9e3932dfcd9411a49c0",
            "4cd22428c3955da019e8e9a9", "f6db3dcfa23f2fcf2608766f"};
        // A fixed seed gives the same 2000 masks on every run, matching the table above.
        const QList<QStringList> random = randomMasks(20260419, 2000);
        // Ten groups of 200 masks are each run once as a conversion and once as a preview. The
        // digest index group * 2 + preview follows the table's order, so group 3's preview row
        // uses entry 7.
        for (int group = 0; group < 10; ++group) {
            for (const bool preview : {false, true}) {
                QStringList joined;
                // Each mask's lines are joined by LF so that one entry of the row's mask column
                // carries a whole mask.
                for (int i = group * 200; i < (group + 1) * 200; ++i)
                    joined << random[i].join(u'\n');
                QTest::newRow(qPrintable(QStringLiteral("random masks %1 to %2%3")
                                             .arg(group * 200)
                                             .arg(group * 200 + 199)
                                             .arg(preview ? ", preview" : "")))
                    << kRandomText << joined << preview << false
                    << QByteArray(randomDigests[group * 2 + (preview ? 1 : 0)]);
            }
        }
    }

    void sameResults() {
        QFETCH(QStringList, text);
        QFETCH(QStringList, mask);
        QFETCH(bool, preview);
        QFETCH(bool, withPdf);
        QFETCH(QByteArray, digest);
        // Only rows marked withPdf pass the example PDF's bytes as sPDFdata.
        const QByteArray pdf = withPdf ? examplefiles::pdf() : QByteArray();
        QByteArray got;
        // A row of random masks holds one mask per entry, its lines joined by LF.
        if (mask.size() > 1 && mask.first().contains(u'\n')) {
            // Each random mask runs on its own object. Its digest goes into one SHA-256 over the
            // group, which is cut to 24 hex characters like a single digest.
            QCryptographicHash all(QCryptographicHash::Sha256);
            for (const QString& one : std::as_const(mask)) {
                const Outcome o = runAndDigest(text, one.split(u'\n'), preview, pdf);
                // A random mask must not reach a run limit; the failure message shows the mask as
                // its LF-joined lines.
                QVERIFY2(!o.answer.startsWith("**MASK LIMIT"), qPrintable(one));
                all.addData(o.digest);
            }
            got = all.result().toHex().left(24);
        } else {
            const Outcome o = runAndDigest(text, mask, preview, pdf);
            // A named row fails if its run ended at a limit, and the answer is shown.
            QVERIFY2(!o.answer.startsWith("**MASK LIMIT"), qPrintable(o.answer));
            got = o.digest;
        }
        // A row with an empty digest prints the one it got, with its data tag, before the
        // comparison fails, so a new row's digest can be read off.
        if (digest.isEmpty())
            qInfo("%s %s", QTest::currentDataTag(), got.constData());
        QCOMPARE(got, digest);
    }
};

BRUNVELT_TEST_MAIN(TestOrdinaryMasks)
#include "test_ordinarymasks.moc"
