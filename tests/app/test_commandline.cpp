/*
 * Checks how command-line arguments become a batch request. The arguments are joined into one
 * cleaned line, with quotes dropped and a blank before each argument. That line is cut at the
 * first " -m " and then at " -o " or " -f " into input, mask ID and target. The parse rows pin
 * down which lines give the file form, the folder form or no request. rawArguments feeds bytes as
 * the system hands them over and checks that invalid UTF-8 flags only the part it sits in, and
 * reasons checks that a failed request explains itself.
 */
#include "app/commandline.h"
#include "testsupport.h"

using commandline::BatchForm;

// Registers the enum with Qt's meta-type system so that addColumn<BatchForm> and QFETCH can store
// and fetch it in data rows.
Q_DECLARE_METATYPE(commandline::BatchForm)

class TestCommandline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanedLine() {
        QCOMPARE(commandline::sArgumenten({}), QString());
        // Each argument gets one blank in front and keeps its inner blanks, so the joined line no
        // longer tells "a b" apart from "a" and "b".
        QCOMPARE(commandline::sArgumenten({"a b", "-m"}), QString(" a b -m"));
        // Quotes are dropped wherever they stand, even mid-argument; an argument of quotes only
        // still adds its blank, which gives the double blank.
        QCOMPARE(commandline::sArgumenten({"\"a\"", "\"\"", "x\"y"}), QString(" a  xy"));
    }

    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<BatchForm>("form");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("maskId");
        QTest::addColumn<QString>("target");

        const auto none = BatchForm::None;
        const auto file = BatchForm::File;
        const auto folder = BatchForm::Folder;

        QTest::newRow("file form")
            << QStringList{"/in/a.pdf", "-m", "ACME01", "-o", "/out/a.xml"} << file << "/in/a.pdf"
            << "ACME01"
            << "/out/a.xml";
        QTest::newRow("folder form")
            << QStringList{"/in", "-m", "ACME01", "-f", "/out"} << folder << "/in"
            << "ACME01"
            << "/out";
        // The form follows the marker alone, not what the input path names: a file path before "
        // -f " still parses as the folder form with no reason given.
        QTest::newRow("file before -f: the folder form, which refuses it")
            << QStringList{"/in/invoice.pdf", "-m", "HOUT01", "-f", "out"} << folder
            << "/in/invoice.pdf"
            << "HOUT01"
            << "out";
        QTest::newRow("folder before -o: the file form")
            << QStringList{"/in", "-m", "HOUT01", "-o", "/out"} << file << "/in"
            << "HOUT01"
            << "/out";
        QTest::newRow("blanks in paths")
            << QStringList{"/my docs/in file.pdf", "-m", "ACME01", "-o", "/my out/x y.xml"} << file
            << "/my docs/in file.pdf"
            << "ACME01"
            << "/my out/x y.xml";
        QTest::newRow("quotes removed")
            << QStringList{"\"/my docs/in.pdf\"", "-m", "\"ACME01\"", "-f", "\"/my out\""} << folder
            << "/my docs/in.pdf"
            << "ACME01"
            << "/my out";
        // Since everything is joined first, a single argument holding the whole request parses
        // exactly like separate arguments.
        QTest::newRow("whole request in one argument")
            << QStringList{"\"/a b/in.pdf\" -m ACME01 -o \"/c d/out.xml\""} << file << "/a b/in.pdf"
            << "ACME01"
            << "/c d/out.xml";
        QTest::newRow("parts trimmed")
            << QStringList{" /in.pdf ", "-m", "  ACME01 ", "-o", "\t/out.xml  "} << file
            << "/in.pdf"
            << "ACME01"
            << "/out.xml";
        // The cleaned line " -m ACME01 -o /out.xml" has nothing before " -m ", so the input is
        // empty, yet the request still counts as made.
        QTest::newRow("-m first: empty input")
            << QStringList{"-m", "ACME01", "-o", "/out.xml"} << file << ""
            << "ACME01"
            << "/out.xml";
        // The target is all the text after " -o ", so a later " -f /dir" stays part of it.
        QTest::newRow("all three markers, -o first: target keeps -f")
            << QStringList{"/in.pdf", "-m", "ACME01", "-o", "/out.xml", "-f", "/dir"} << file
            << "/in.pdf"
            << "ACME01"
            << "/out.xml -f /dir";
        // With both markers, " -o " decides the form even when " -f " comes first; the mask ID
        // then runs up to " -o " and takes " -f /dir" along.
        QTest::newRow("all three markers, -f first: file form still wins")
            << QStringList{"/in", "-m", "ACME01", "-f", "/dir", "-o", "/out.xml"} << file << "/in"
            << "ACME01 -f /dir"
            << "/out.xml";
        // Only the first " -m " is a marker; a later one inside the output path is ordinary text.
        QTest::newRow("only the first -m counts")
            << QStringList{"/in.pdf", "-m", "ACME01", "-o", "/a -m b.xml"} << file << "/in.pdf"
            << "ACME01"
            << "/a -m b.xml";
        // The empty last argument still adds its blank, so the line ends in " -o ", the marker is
        // found and the target is empty.
        QTest::newRow("empty output argument")
            << QStringList{"/in.pdf", "-m", "ACME01", "-o", ""} << file << "/in.pdf"
            << "ACME01"
            << "";

        QTest::newRow("no arguments") << QStringList{} << none << ""
                                      << ""
                                      << "";
        QTest::newRow("no markers") << QStringList{"/in.pdf", "/out.xml"} << none << ""
                                    << ""
                                    << "";
        QTest::newRow("-m without -o or -f") << QStringList{"/in.pdf", "-m", "ACME01"} << none << ""
                                             << ""
                                             << "";
        QTest::newRow("-o without -m") << QStringList{"/in.pdf", "-o", "/out.xml"} << none << ""
                                       << ""
                                       << "";
        // Here the line ends in " -o" with no trailing blank, so no output marker is found and
        // there is no request.
        QTest::newRow("-o as last argument has no blank after it")
            << QStringList{"/in.pdf", "-m", "ACME01", "-o"} << none << ""
            << ""
            << "";
        QTest::newRow("empty mask ID")
            << QStringList{"/in.pdf", "-m", "", "-o", "/out.xml"} << none << ""
            << ""
            << "";
        // In " -m -o /out.xml" the single blank is used up by " -m ", which leaves "-o" without
        // the leading blank its marker needs.
        QTest::newRow("mask ID left out: markers share a blank")
            << QStringList{"/in.pdf", "-m", "-o", "/out.xml"} << none << ""
            << ""
            << "";
        // A mask ID made only of quotes cleans down to empty and is refused like an empty one.
        QTest::newRow("mask ID of quotes only")
            << QStringList{"/in", "-m", "\"\"", "-f", "/out"} << none << ""
            << ""
            << "";
        // An output marker counts only after " -m "; one that comes earlier leaves no request.
        QTest::newRow("-o before -m")
            << QStringList{"/in.pdf", "-o", "/out.xml", "-m", "ACME01"} << none << ""
            << ""
            << "";
        QTest::newRow("-f before -m")
            << QStringList{"-f", "/out", "/in", "-m", "ACME01"} << none << ""
            << ""
            << "";
        // Markers must stand apart as their own words and are case-sensitive, as the next row also
        // shows.
        QTest::newRow("marker glued to its value")
            << QStringList{"/in.pdf", "-mACME01", "-o", "/out.xml"} << none << ""
            << ""
            << "";
        QTest::newRow("marker letter case")
            << QStringList{"/in.pdf", "-M", "ACME01", "-O", "/out.xml"} << none << ""
            << ""
            << "";
    }
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(BatchForm, form);
        QFETCH(QString, input);
        QFETCH(QString, maskId);
        QFETCH(QString, target);

        const commandline::BatchRequest r = commandline::parseBatchRequest(args);
        QCOMPARE(r.form, form);
        // isBatch() must agree with the form in every row, including the rows that make no
        // request.
        QCOMPARE(r.isBatch(), form != BatchForm::None);
        // For rows without a request, input, mask ID and target are not compared.
        if (form == BatchForm::None)
            return;
        QCOMPARE(r.input, input);
        QCOMPARE(r.maskId, maskId);
        QCOMPARE(r.target, target);
        // A request that was made carries no reason text.
        QVERIFY(r.whyNone.isEmpty());
    }

    // Arguments as the system hands them over: only bytes of the input itself that are not
    // UTF-8 mark the input, only those of the target the target; the rest reads as the cleaned
    // line does.
    void rawArguments_data() {
        QTest::addColumn<QList<QByteArray>>("args");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("inputValid");
        QTest::addColumn<bool>("targetValid");
        // The expected input when "caf" is followed by a byte that is not UTF-8: one replacement
        // character in its place.
        const QString bad = "/in/caf" + QString(QChar::ReplacementCharacter);
        QTest::newRow("UTF-8 input")
            << QList<QByteArray>{"/in/caf\xc3\xa9.pdf", "-m", "ACME01", "-o", "/out/a.xml"}
            << "/in/caf\u00e9.pdf" << true << true;
        // The Latin-1 byte before ".pdf" becomes one replacement character, and the ".pdf" after
        // it survives.
        QTest::newRow("Latin-1 input")
            << QList<QByteArray>{"/in/caf\xe9.pdf", "-m", "ACME01", "-o", "/out/a.xml"}
            << bad + ".pdf" << false << true;
        QTest::newRow("ending in a lead byte")
            << QList<QByteArray>{"/in/caf\xe9", "-m", "ACME01", "-f", "/out"} << bad << false
            << true;
        // A quoted input split over two arguments is joined with a blank, and its bad byte still
        // flags the input.
        QTest::newRow("input in two quoted parts")
            << QList<QByteArray>{"\"/in/my", "caf\xe9\"", "-m", "ACME01", "-o", "/o.xml"}
            << "/in/my caf" + QString(QChar::ReplacementCharacter) << false << true;
        // A bad byte in the target clears only targetNameValid; the input keeps its valid flag.
        QTest::newRow("only the output file not UTF-8")
            << QList<QByteArray>{"/in/a.pdf", "-m", "ACME01", "-o", "/out/\xe9.xml"} << "/in/a.pdf"
            << true << false;
        QTest::newRow("only the output folder not UTF-8")
            << QList<QByteArray>{"/in", "-m", "ACME01", "-f", "/uit\xe9"} << "/in" << true << false;
        QTest::newRow("output folder in two quoted parts")
            << QList<QByteArray>{"/in", "-m", "ACME01", "-f", "\"/my", "uit\xe9\""} << "/in" << true
            << false;
        QTest::newRow("UTF-8 output folder")
            << QList<QByteArray>{"/in", "-m", "ACME01", "-f", "/uit\xc3\xa9"} << "/in" << true
            << true;
        QTest::newRow("both not UTF-8")
            << QList<QByteArray>{"/in/caf\xe9", "-m", "ACME01", "-o", "/\xe9.xml"} << bad << false
            << false;
    }
    void rawArguments() {
        QFETCH(QList<QByteArray>, args);
        QFETCH(QString, input);
        QFETCH(bool, inputValid);
        QFETCH(bool, targetValid);
        // Unlike parseBatchRequest, parseArguments takes raw bytes, so it can tell which part held
        // invalid UTF-8.
        const commandline::BatchRequest r = commandline::parseArguments(args);
        QVERIFY(r.isBatch());
        QCOMPARE(r.input, input);
        QCOMPARE(r.maskId, QString("ACME01"));
        QCOMPARE(r.inputNameValid, inputValid);
        QCOMPARE(r.targetNameValid, targetValid);
    }

    // A line with markers that make no request says why, for the usage message; a line without
    // " -m " is an ordinary start and says nothing.
    void reasons() {
        QVERIFY(commandline::parseBatchRequest({"/in.pdf"}).whyNone.isEmpty());
        QVERIFY(!commandline::parseBatchRequest({"/in.pdf", "-m", "X"}).whyNone.isEmpty());
        // An empty mask ID after " -m " gives a reason even though " -f " is present.
        QVERIFY(!commandline::parseBatchRequest({"/in", "-m", "", "-f", "/o"}).whyNone.isEmpty());
        // Markers in the wrong order still give a reason, because the line does contain " -m ".
        QVERIFY(!commandline::parseBatchRequest({"-o", "/o", "/in", "-m", "X"}).whyNone.isEmpty());
    }
};

BRUNVELT_TEST_MAIN(TestCommandline)
#include "test_commandline.moc"
