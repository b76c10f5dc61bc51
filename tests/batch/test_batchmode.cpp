// The batch mode end to end: the real program, started as a child process without a display, in
// a home of its own whose encrypted database holds the example mask, on real PDFs.

#include "batchfixture.h"
#include "core/settingsstore.h"
#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>

using namespace batchfixture;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
const QString kPrepare = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-prepare-example");

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments, const Home& home,
        int timeoutMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(home.environment());
    p.setWorkingDirectory(home.path());
    p.start(program, arguments);
    Run r;
    r.finished = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The error lines a run is expected to have left, in this home's log.
QStringList errorRows(const QStringList& infos, const QString& mask = "HOUT01") {
    QStringList rows;
    for (const QString& info : infos)
        rows << "ERROR|" + mask + "|" + info;
    return rows;
}

// A .docx made by LibreOffice from text, with a profile of its own and a time-out.
bool makeDocx(const QString& textFile, const QString& outFolder, QString* docx) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        return false;
    QTemporaryDir profile;
    QProcess p;
    p.start(soffice,
            {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
             "--headless", "--norestore", "--convert-to", "docx", "--outdir", outFolder, textFile});
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    *docx = QDir(outFolder).filePath(QFileInfo(textFile).completeBaseName() + ".docx");
    return QFileInfo::exists(*docx);
}

// The PDF a UBL invoice carries.
QByteArray embeddedPdf(const QString& xml) {
    const QString open = QStringLiteral("<cbc:EmbeddedDocumentBinaryObject");
    const qsizetype start = xml.indexOf(u'>', xml.indexOf(open)) + 1;
    const qsizetype end = xml.indexOf(QStringLiteral("</cbc:EmbeddedDocumentBinaryObject>"), start);
    if (start <= 0 || end < 0)
        return {};
    return QByteArray::fromBase64(xml.mid(start, end - start).toLatin1());
}

} // namespace

class TestBatchMode : public QObject {
    Q_OBJECT

private:
    // A home with the example mask stored in it, active in this process too.
    static void prepareHome(const Home& home, const QStringList& extraLines = {}) {
        QVERIFY(home.activate());
        QCOMPARE(home.importMask(exampleMaskWith(extraLines)), QString("HOUT01"));
    }

private Q_SLOTS:
    // The developer tool stores the mask the way run.sh uses it, and the file form gives exactly
    // the shipped XML.
    void fileForm_data() {
        QTest::addColumn<QString>("inputName");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<bool>("oneArgument"); // the whole line in one quoted argument
        QTest::newRow("plain paths") << "factuur.pdf"
                                     << "out/result.xml" << false;
        QTest::newRow("paths with blanks") << "mijn facturen/factuur 42.pdf"
                                           << "uit map/resultaat 1.xml" << false;
        QTest::newRow("one argument with quotes") << "in map/factuur 42.pdf"
                                                  << "uit map/x.xml" << true;
    }
    void fileForm() {
        QFETCH(QString, inputName);
        QFETCH(QString, outputName);
        QFETCH(bool, oneArgument);
        Home home;
        const Run prepared = run(kPrepare, {}, home);
        QVERIFY2(prepared.finished && prepared.exitCode == 0, qPrintable(prepared.err));
        QCOMPARE(prepared.out, QString("HOUT01\n"));

        const QString input = QDir(home.path()).filePath(inputName);
        const QString output = QDir(home.path()).filePath(outputName);
        QVERIFY(writeFile(input, readFile(kExamplePdf)));
        QVERIFY(QDir().mkpath(QFileInfo(output).absolutePath()));
        const QStringList arguments =
            oneArgument ? QStringList{"\"" + input + "\" -m HOUT01 -o \"" + output + "\""}
                        : QStringList{input, "-m", "HOUT01", "-o", output};
        const Run r = run(kProgram, arguments, home);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString());
        QCOMPARE(readFile(output), readFile(kExampleXml));

        QVERIFY(home.activate());
        QCOMPARE(logRows(), QStringList());
    }

    // Word, a file that is no PDF and a sub-folder in one input folder: every item is tried, the
    // ones that fail are logged and make the exit code non-zero, the others are converted.
    void folderForm() {
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in map";
        const QString out = home.path() + "/uit map";
        QVERIFY(QDir().mkpath(in + "/d sub"));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a factuur.pdf"));
        // The Word item carries a number of its own, so both results stay apart.
        QByteArray text = readFile(kExampleText);
        QVERIFY(text.contains("2026-0042"));
        text.replace("2026-0042", "2026-0043");
        QVERIFY(writeFile(home.path() + "/b factuur.txt", text));
        QString docx;
        if (!makeDocx(home.path() + "/b factuur.txt", in, &docx))
            QSKIP("LibreOffice could not make a .docx here");
        QVERIFY(writeFile(in + "/c notities.txt", "geen PDF\n"));

        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home, 300000);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("brunvelt: 2 of 4 items not converted, the first: "
                                "No invoicenumber / file 1 / c notities.txt\n"));

        QCOMPARE(entries(out), (QStringList{"2026-0042.xml", "2026-0043.xml"}));
        QCOMPARE(readFile(out + "/2026-0042.xml"), readFile(kExampleXml));
        const QString fromWord = QString::fromUtf8(readFile(out + "/2026-0043.xml"));
        QVERIFY(fromWord.contains("<cbc:ID>2026-0043</cbc:ID>"));
        QVERIFY(
            fromWord.contains("<cbc:PayableAmount currencyID=\"EUR\">270.35</cbc:PayableAmount>"));
        // The Word document went through the work folder as the PDF named after it, and that
        // PDF is the one the invoice carries.
        const QByteArray madePdf = readFile(home.dataFolder() + "/singlepdf/b factuur.pdf");
        QVERIFY(madePdf.startsWith("%PDF-"));
        QCOMPARE(embeddedPdf(fromWord), madePdf);
        QCOMPARE(entries(in),
                 (QStringList{"a factuur.pdf", "b factuur.docx", "c notities.txt", "d sub"}));

        QCOMPARE(logRows(), errorRows({"No invoicenumber / file 1 / c notities.txt",
                                       "No invoicenumber / file 1 / d sub"}));
    }

    // The output folder is the input folder, which has not changed for a while before the run:
    // the invoice written during the run sorts after the PDF and is taken along as an item.
    void itemsWrittenDuringTheRunAreSeen() {
        Home home;
        prepareHome(home);
        const QString folder = home.path() + "/in en uit";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(kExamplePdf, folder + "/0 factuur.pdf"));
        QTest::qWait(2300); // long enough for the folder's times to count as settled

        const Run r = run(kProgram, {folder, "-m", "HOUT01", "-f", folder}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("brunvelt: 1 of 2 items not converted, the first: "
                                "No invoicenumber / file 1 / 2026-0042.xml\n"));
        QCOMPARE(entries(folder), (QStringList{"0 factuur.pdf", "2026-0042.xml"}));
        QCOMPARE(logRows(), errorRows({"No invoicenumber / file 1 / 2026-0042.xml"}));
    }

    void emptyInputFolder() {
        Home home;
        prepareHome(home);
        QVERIFY(QDir().mkpath(home.path() + "/in"));
        QVERIFY(QDir().mkpath(home.path() + "/out"));
        const Run r =
            run(kProgram, {home.path() + "/in", "-m", "HOUT01", "-f", home.path() + "/out"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(entries(home.path() + "/out"), QStringList());
    }

    // Requests that are none: the usage line, exit code 2, nothing converted or logged.
    void noBatchRequest_data() {
        QTest::addColumn<QStringList>("arguments"); // "@" stands for the home folder
        QTest::addColumn<QString>("reason");        // the second line of stderr, "" for none
        QTest::newRow("no arguments") << QStringList{} << "";
        QTest::newRow("unknown mask ID")
            << QStringList{"@/in.pdf", "-m", "NOPE01", "-o", "@/out.xml"}
            << "brunvelt: no stored mask with command lines has the ID \"NOPE01\"";
        QTest::newRow("mask without command lines")
            << QStringList{"@/in.pdf", "-m", "LEEG01", "-o", "@/out.xml"}
            << "brunvelt: no stored mask with command lines has the ID \"LEEG01\"";
        QTest::newRow("empty mask ID") << QStringList{"@/in.pdf", "-m", "", "-o", "@/out.xml"}
                                       << "brunvelt: the mask ID after -m is empty";
        QTest::newRow("no output marker") << QStringList{"@/in.pdf", "-m", "HOUT01"}
                                          << "brunvelt: -m needs -o <output file> or -f <output "
                                             "folder>";
        QTest::newRow("unknown mask, folder form")
            << QStringList{"@/missing", "-m", "NOPE01", "-f", "@/missing too"}
            << "brunvelt: no stored mask with command lines has the ID \"NOPE01\"";
    }
    void noBatchRequest() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        Home home;
        prepareHome(home);
        {
            // A mask row without a single command line.
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.exec("INSERT INTO Maskers (ID, Naam) VALUES ('LEEG01', 'Leeg')"));
        }
        QVERIFY(QFile::copy(kExamplePdf, home.path() + "/in.pdf"));
        for (QString& a : arguments)
            a.replace("@", home.path());
        const Run r = run(kProgram, arguments, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 2);
        QStringList lines = r.err.split('\n');
        QCOMPARE(lines.takeLast(), QString());
        QVERIFY(lines.first().startsWith("usage: brunvelt "));
        QCOMPARE(lines.size(), reason.isEmpty() ? 1 : 2);
        if (!reason.isEmpty())
            QCOMPARE(lines.at(1), reason);
        QVERIFY(!QFileInfo::exists(home.path() + "/out.xml"));
        QCOMPARE(logRows(), QStringList());
    }

    // A folder that is not there: exit code 3, one line, nothing converted, nothing logged.
    void missingFolder_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("output folder") << "in"
                                       << "no such folder"
                                       << "brunvelt: output folder not found: @/no such folder";
        QTest::newRow("input folder") << "no such folder"
                                      << "out"
                                      << "brunvelt: input folder not found: @/no such folder";
        QTest::newRow("output is a file") << "in"
                                          << "in/factuur.pdf"
                                          << "brunvelt: output folder not found: @/in/factuur.pdf";
    }
    void missingFolder() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, message);
        Home home;
        prepareHome(home);
        QVERIFY(QDir().mkpath(home.path() + "/in"));
        QVERIFY(QDir().mkpath(home.path() + "/out"));
        QVERIFY(QFile::copy(kExamplePdf, home.path() + "/in/factuur.pdf"));
        const Run r = run(
            kProgram, {home.path() + "/" + input, "-m", "HOUT01", "-f", home.path() + "/" + output},
            home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.err, QString(message).replace("@", home.path()) + "\n");
        QCOMPARE(entries(home.path() + "/in"), QStringList{"factuur.pdf"});
        QCOMPARE(entries(home.path() + "/out"), QStringList());
        QCOMPARE(logRows(), QStringList());
    }

    // Invoice numbers that try to leave the output folder: the file stays inside it.
    void invoiceNumberWithPathCharacters_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("parent folders") << "../../x/.."
                                        << "....x...xml";
        QTest::newRow("slash only") << "/"
                                    << ".xml";
        QTest::newRow("dots only") << ".."
                                   << "...xml";
        QTest::newRow("backslashes and colon") << "..\\..\\C:\\evil"
                                               << "....Cevil.xml";
        QTest::newRow("number with slash") << "AB/17"
                                           << "AB17.xml";
    }
    void invoiceNumberWithPathCharacters() {
        QFETCH(QString, invoiceNumber);
        QFETCH(QString, fileName);
        Home home;
        prepareHome(home, {"SET|INVNR|" + invoiceNumber});
        const QString base = home.path() + "/a/b";
        QVERIFY(QDir().mkpath(base + "/in"));
        QVERIFY(QDir().mkpath(base + "/out"));
        QVERIFY(QFile::copy(kExamplePdf, base + "/in/factuur.pdf"));
        const Run r = run(kProgram, {base + "/in", "-m", "HOUT01", "-f", base + "/out"}, home);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(entries(base + "/out"), QStringList{fileName});
        QCOMPARE(entries(base), (QStringList{"in", "out"}));
        QCOMPARE(entries(home.path() + "/a"), QStringList{"b"});
        QVERIFY(QString::fromUtf8(readFile(base + "/out/" + fileName)).contains("<Invoice"));
    }

    // A conversion that fails keeps the existing output file; the failure is logged and shown.
    void failedConversionKeepsOutput_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("row");
        QTest::newRow("not a PDF") << "@/factuur.txt"
                                   << "brunvelt: not converted: No invoicenumber / file 1 / "
                                      "factuur.txt"
                                   << "No invoicenumber / file 1 / factuur.txt";
        QTest::newRow("missing input") << "@/missing.pdf"
                                       << "brunvelt: input file not found: @/missing.pdf"
                                       << "No invoicenumber / file 1 / missing.pdf";
    }
    void failedConversionKeepsOutput() {
        QFETCH(QString, input);
        QFETCH(QString, message);
        QFETCH(QString, row);
        Home home;
        prepareHome(home);
        QVERIFY(QFile::copy(kExampleText, home.path() + "/factuur.txt"));
        const QString output = home.path() + "/out.xml";
        QVERIFY(writeFile(output, "old content"));
        const Run r =
            run(kProgram, {input.replace("@", home.path()), "-m", "HOUT01", "-o", output}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, message.replace("@", home.path()) + "\n");
        QCOMPARE(readFile(output), QByteArray("old content"));
        QCOMPARE(logRows(), errorRows({row}));
    }

    // An output that cannot be written is an error, not a success.
    void outputCannotBeWritten() {
        Home home;
        prepareHome(home);
        const QString output = home.path() + "/a folder";
        QVERIFY(QDir().mkpath(output));
        const Run r = run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", output}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "Cannot write file / file 1 / factuur-2026-0042.pdf: " + output;
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(entries(output), QStringList());
    }

    // "-m" as the very first argument still marks the mask; the input before it is then empty.
    void maskMarkerFirst_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("file form") << QStringList{"-m", "HOUT01", "-o", "@/out.xml"} << 1
                                   << "brunvelt: input file not found: (none given)"
                                   << errorRows({"No invoicenumber / file 1 / "});
        QTest::newRow("folder form")
            << QStringList{"-m", "HOUT01", "-f", "@"} << 3
            << "brunvelt: input folder not found: (none given)" << QStringList{};
    }
    void maskMarkerFirst() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        Home home;
        prepareHome(home);
        for (QString& a : arguments)
            a.replace("@", home.path());
        const Run r = run(kProgram, arguments, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, message + "\n");
        QVERIFY(!QFileInfo::exists(home.path() + "/out.xml"));
        QCOMPARE(logRows(), rows);
    }

    // Stored e-mail settings and "PDFaan" do not turn a batch run into an e-mail run.
    void neverSendsMail() {
        Home home;
        prepareHome(home);
        Functies::SetALGEMEEN("MAILsmtp", "127.0.0.1:9");
        Functies::SetALGEMEEN("PDFaan", "true");
        const QString output = home.path() + "/out.xml";
        const Run r = run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", output}, home);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readFile(output), readFile(kExampleXml));
        QCOMPARE(logRows(), QStringList());
    }

    // A data folder that cannot be made: start-up's message and its own exit code.
    void startupFails() {
        Home home;
        QVERIFY(writeFile(home.dataHome() + "/Brunvelt", "a file where the folder belongs"));
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.startsWith("brunvelt: Fout met aanmaken database. Fout : "),
                 qPrintable(r.err));
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(!QFileInfo::exists(home.path() + "/x.xml"));
    }
};

BRUNVELT_TEST_MAIN(TestBatchMode)
#include "test_batchmode.moc"
