/*
 * Tests the mask file layout that maskfile::encode writes and maskfile::decode reads. The layout
 * is seven CRLF-separated lines (ID, name, customer number, admin address, INKVERK, the sample as
 * Base64, and a count), followed by that many command lines. Encoding is checked byte for byte and
 * against line breaks inside fields. Decoding is checked by round trips of encoded records, by
 * malformed files that must fail with an empty MaskRecord, and by files that pass with exactly the
 * command lines they announce.
 */
#include "app/maskfile.h"
#include "testsupport.h"

using maskfile::MaskRecord;

// QTest::addColumn<MaskRecord> and QFETCH need MaskRecord registered as a metatype.
Q_DECLARE_METATYPE(maskfile::MaskRecord)

namespace {

// A record with every field filled and two command lines, so each header line and the count show
// up in the encoded bytes; the sample holds a line break that its Base64 form keeps off the file's
// own lines.
MaskRecord acme() {
    MaskRecord m;
    m.ID = "ACME01";
    m.Naam = "Acme BV";
    m.Klantnr = "K-17";
    m.EMAILadmin = "boek@acme.example";
    m.INKVERK = "V";
    m.Voorbeeld = "Factuur\nNr 1";
    m.Commando = {"GET|INVNR|LEFT|5", "NEXT"};
    return m;
}

} // namespace

class TestMaskfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected bytes fix the layout: the count "2" is written in decimal on the seventh line,
    // and no CRLF follows the last command line.
    void encodeExactBytes() {
        const maskfile::EncodeResult r = maskfile::encode(acme());
        QVERIFY(r.ok());
        QCOMPARE(r.data, QByteArray("ACME01\r\nAcme BV\r\nK-17\r\nboek@acme.example\r\nV\r\n"
                                    "RmFjdHV1cgpOciAx\r\n2\r\nGET|INVNR|LEFT|5\r\nNEXT"));
    }

    // With no commands, the count line "0" ends the file, and the cleared fields stay as empty
    // lines between their CRLF separators, so the later fields keep their positions.
    void encodeWithoutCommandsEndsWithZero() {
        MaskRecord m = acme();
        m.Commando.clear();
        m.Voorbeeld.clear();
        m.Klantnr.clear();
        const maskfile::EncodeResult r = maskfile::encode(m);
        QCOMPARE(r.data, QByteArray("ACME01\r\nAcme BV\r\n\r\nboek@acme.example\r\nV\r\n\r\n0"));
    }

    // 2000 copies of an 18-character line make a 36000-character sample whose Base64 form runs
    // past 40000 characters; splitting on LF must still give nine lines, so no line breaks are put
    // into the Base64, and lines.at(5) is that whole sample.
    void longSampleStaysOnOneLine() {
        MaskRecord m = acme();
        m.Voorbeeld = QString("Regel met tekst €\n").repeated(2000);
        const QByteArray data = maskfile::encode(m).data;
        const QList<QByteArray> lines = data.split('\n');
        QCOMPARE(lines.size(), 9); // seven header lines and two commands
        QVERIFY(lines.at(5).size() > 40000);
        QCOMPARE(maskfile::decode(data).mask, m);
    }

    // Only a CR LF pair inside a field or command line is refused here; a lone CR or LF in a
    // command line round-trips in roundTrip_data.
    void lineBreakInFieldRefused_data() {
        QTest::addColumn<MaskRecord>("mask");
        MaskRecord name = acme();
        name.Naam = "Acme\r\nBV";
        QTest::newRow("name") << name;
        MaskRecord command = acme();
        command.Commando[1] = "NEXT\r\nNEXT";
        QTest::newRow("command line") << command;
    }
    // A refused record yields no partial bytes that could be written out.
    void lineBreakInFieldRefused() {
        QFETCH(MaskRecord, mask);
        const maskfile::EncodeResult r = maskfile::encode(mask);
        QVERIFY(!r.ok());
        QVERIFY(r.data.isEmpty());
    }

    // Each row must come back unchanged after encode then decode. The ID rows show that the
    // six-character rule counts whole characters: "😀ABC01" is seven UTF-16 units yet must pass,
    // while an ASCII ID of seven characters is refused in refused_data.
    void roundTrip_data() {
        QTest::addColumn<MaskRecord>("mask");
        QTest::newRow("ordinary") << acme();
        MaskRecord quotes = acme();
        quotes.Naam = "O'Brien & Zn.";
        quotes.Commando = {"SEARCH|'Factuur'|1", "SET|NOTE|it's \"quoted\""};
        QTest::newRow("quotes") << quotes;
        MaskRecord sample = acme();
        sample.Voorbeeld = "a\r\nb\n\nc\r\n";
        QTest::newRow("sample with every kind of line break") << sample;
        MaskRecord empty;
        empty.ID = "ABCD01";
        QTest::newRow("empty fields") << empty;
        MaskRecord accented = acme();
        accented.ID = "ÉCOL01";
        accented.Naam = "École Ærø";
        QTest::newRow("ID with a letter outside ASCII") << accented;
        MaskRecord astral = acme();
        astral.ID = "😀ABC01";
        QTest::newRow("ID with a character beyond 16 bits") << astral;
        MaskRecord lone = acme();
        lone.Commando = {"A\rB", "C\nD"};
        QTest::newRow("lone CR and LF in command lines") << lone;
    }
    void roundTrip() {
        QFETCH(MaskRecord, mask);
        const maskfile::EncodeResult encoded = maskfile::encode(mask);
        QVERIFY(encoded.ok());
        const maskfile::DecodeResult decoded = maskfile::decode(encoded.data);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.mask, mask);
    }

    // Each row is a file that decode must reject; header supplies six valid lines, and each row
    // appends the seventh (the count) and any command lines.
    void refused_data() {
        QTest::addColumn<QByteArray>("data");
        const QByteArray header = "ACME01\r\nAcme BV\r\nK\r\na@b.example\r\nV\r\nRmFjdHV1cg==\r\n";
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("ID of seven characters")
            << QByteArray(header).replace("ACME01", "ACME100") + "0";
        QTest::newRow("ID of five characters")
            << QByteArray(header).replace("ACME01", "ACM01") + "0";
        // The same layout with LF alone is refused, so CR LF is required between lines.
        QTest::newRow("LF line ends") << QByteArray(header).replace("\r\n", "\n") + "0";
        QTest::newRow("six-character line, LF line ends") << QByteArray("ACME01\nAcme\n0");
        QTest::newRow("fewer than seven lines") << QByteArray("ACME01\r\nAcme BV\r\nK");
        // chopped(2) drops the CRLF after the Base64 line, leaving only six lines.
        QTest::newRow("line 7 missing") << header.chopped(2);
        // Three command lines are announced but only two follow.
        QTest::newRow("truncated command lines") << header + "3\r\nGET|A\r\nNEXT";
        QTest::newRow("count beyond any file") << header + "99999999999999999999\r\nNEXT";
        // A count that is no usable number would import the mask without its command lines.
        QTest::newRow("count beyond 64 bits") << header + "99999999999999999999999\r\nNEXT";
        // A count must be plain decimal digits: a sign, a blank, words or an empty line are each
        // refused, while leading zeros pass in accepted_data.
        QTest::newRow("negative count") << header + "-5\r\nNEXT";
        QTest::newRow("count in words") << header + "fifty\r\nNEXT";
        QTest::newRow("count with a sign") << header + "+1\r\nNEXT";
        QTest::newRow("count with a blank") << header + " 1\r\nNEXT";
        QTest::newRow("empty count") << header + "\r\nNEXT";
        QTest::newRow("no count, last line") << header + "abc";
        // A sample line holding characters outside the Base64 alphabet fails the whole file.
        QTest::newRow("sample not Base64")
            << QByteArray(header).replace("RmFjdHV1cg==", "R@@!") + "0";
        // Tiny lines fill memory long before they fill a file of the largest size read.
        QByteArray many = header + QByteArray::number(maskfile::kMaxCommandLines + 1);
        // The loop adds kMaxCommandLines + 1 lines, one more than the cap, matching the announced
        // count so that only the cap can refuse the file.
        for (qint64 i = 0; i <= maskfile::kMaxCommandLines; ++i)
            many += "\r\nX";
        QTest::newRow("more command lines than a mask may hold") << many;
    }
    // A failed decode returns a default MaskRecord, never the fields it read before the error.
    void refused() {
        QFETCH(QByteArray, data);
        const maskfile::DecodeResult r = maskfile::decode(data);
        QVERIFY(!r.ok());
        QCOMPARE(r.mask, MaskRecord());
    }

    // Rows that decode must accept; accepted() also checks header fields, so every row keeps the
    // same header.
    void accepted_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("commands");
        const QByteArray header = "ACME01\r\nAcme BV\r\nK\r\na@b.example\r\nV\r\nRmFjdHV1cg==\r\n";
        QTest::newRow("no command lines") << header + "0" << QStringList{};
        // A CRLF after the last command line does not add an empty command.
        QTest::newRow("trailing CR LF") << header + "1\r\nNEXT\r\n" << QStringList{"NEXT"};
        // Lines past the announced count are ignored rather than refused.
        QTest::newRow("lines after the announced ones")
            << header + "1\r\nNEXT\r\nGET|X" << QStringList{"NEXT"};
        QTest::newRow("count with leading zeros") << header + "01\r\nNEXT" << QStringList{"NEXT"};
        QTest::newRow("empty command line") << header + "2\r\n\r\nNEXT" << QStringList{"", "NEXT"};
        // The ID is checked only for its length: blanks and punctuation pass.
        QTest::newRow("any six characters pass")
            << QByteArray(header).replace("ACME01", "??? ?!") + "0" << QStringList{};
        QByteArray most = header + QByteArray::number(maskfile::kMaxCommandLines);
        for (qint64 i = 0; i < maskfile::kMaxCommandLines; ++i)
            most += "\r\nX";
        QTest::newRow("as many command lines as a mask may hold")
            << most << QStringList(maskfile::kMaxCommandLines, "X");
        // Only the announced lines are taken; the millions after them are not held as lines.
        QByteArray trailing = header + "1\r\nNEXT";
        // replace turns every "xxx" into "\r\nX", giving kMaxCommandLines extra lines after NEXT;
        // the count of one keeps the result at one command, so the cap applies only to announced
        // lines.
        trailing += QByteArray(3 * maskfile::kMaxCommandLines, 'x').replace("xxx", "\r\nX");
        QTest::newRow("millions of lines after the announced ones")
            << trailing << QStringList{"NEXT"};
    }
    void accepted() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, commands);
        const maskfile::DecodeResult r = maskfile::decode(data);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.mask.Commando, commands);
        QCOMPARE(r.mask.Naam, QString("Acme BV"));
        QCOMPARE(r.mask.Voorbeeld, QString("Factuur"));
        QCOMPARE(r.mask.INKVERK, QString("V"));
    }
};

BRUNVELT_TEST_MAIN(TestMaskfile)
#include "test_maskfile.moc"
