// Items the batch program cannot convert, run as a child process on a home of its own: odd inputs
// and folder entries, outputs that cannot be written or named, and masks that run away. Each
// failure has its row and its message, and no existing output is lost.

#include "batchfixture.h"
#include "core/inputfile.h"
#include "costlyfindings.h"
#include "programrun.h"
#include "testsupport.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;
using namespace programrun;

class TestBatchFailures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Invoice numbers that try to leave the output folder: the file stays inside it.
    void invoiceNumberWithPathCharacters_data() {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("parent folders") << "../../x/.."
                                        << "....x...xml";
        QTest::newRow("slashes around a number") << "/7/"
                                                 << "7.xml";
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
                                   << "brunvelt: not converted: No text from PDF / file 1 / "
                                      "factuur.txt: " +
                                          kNoPdf
                                   << "No text from PDF / file 1 / factuur.txt: " + kNoPdf;
        QTest::newRow("missing input")
            << "@/missing.pdf"
            << "brunvelt: input file not found: @/missing.pdf"
            << "No text from PDF / file 1 / missing.pdf: the PDF cannot be read: No such file or "
               "directory";
        QTest::newRow("input is a folder")
            << "@/data"
            << "brunvelt: the input is a folder, not a file: @/data (-o converts one file; every "
               "item of a folder is converted with -f <output folder>)"
            << "No text from PDF / file 1 / data: the PDF cannot be read: a folder";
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
        const QString row =
            "Cannot write file / file 1 / factuur-2026-0042.pdf: " + output + ": Is a directory";
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(entries(output), QStringList());
    }

    // An output named as the save names its temporary files for a moment would be taken for one
    // a killed save left, and removed by the next run into its folder: it is refused, and the
    // run neither writes nor removes anything there. Names only like it are written.
    void reservedOutputName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        QTest::newRow("the temporary form") << ".brunvelt-ABCDEFGHIJ.tmp" << false;
        QTest::newRow("the form with digits") << ".brunvelt-0123456789.tmp" << false;
        QTest::newRow("nine letters") << ".brunvelt-ABCDEFGHI.tmp" << true;
        QTest::newRow("another extension after it") << ".brunvelt-ABCDEFGHIJ.tmp.xml" << true;
    }
    void reservedOutputName() {
        QFETCH(QString, name);
        QFETCH(bool, written);
        Home home;
        prepareHome(home);
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(out));
        // One a killed save left: nobody holds its lock.
        const QString left = ".brunvelt-KLMNOPQRST.tmp";
        QVERIFY(writeFile(out + "/" + left, "left"));
        const QString output = out + "/" + name;
        const Run r = run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", output}, home);
        QVERIFY(r.finished);
        if (written) {
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(readFile(output), readFile(kExampleXml));
            QCOMPARE(entries(out), QStringList{name});
            return;
        }
        QCOMPARE(r.exitCode, 1);
        const QString row = "Invalid file name / file 1 / factuur-2026-0042.pdf: output file "
                            "name \"" +
                            name + "\" is reserved for temporary files";
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(entries(out), QStringList{left});
        QCOMPARE(readFile(out + "/" + left), QByteArray("left"));
    }

    // A disk that fills while the XML is written: the old file stays whole, the run fails with
    // its row. The limit on file size stands in for the full disk and leaves the database room.
    void fullDiskKeepsTheOldOutput() {
        Home home;
        // An invoice line of 80 000 characters makes the XML larger than the database.
        QStringList bigLine{"SET|V|0123456789"};
        for (int i = 0; i < 13; ++i)
            bigLine << "SET|V|[V][V]";
        bigLine << "SET|ROWDESC|[V]"
                << "ADDROW";
        prepareHome(home, bigLine);
        const QString output = home.path() + "/out.xml";
        QVERIFY(writeFile(output, "old content"));
        // Room for the database and its journal to grow by a log row, not for the XML.
        const qint64 limit = QFileInfo(home.dataFolder() + "/main.sqlite").size() + 32 * 1024;
        QVERIFY2(limit < 80000, qPrintable(QString::number(limit)));
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", output}, home, 120000, [limit] {
                ::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit l { rlim_t(limit), rlim_t(limit) };
                ::setrlimit(RLIMIT_FSIZE, &l);
            });
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row =
            "Cannot write file / file 1 / factuur-2026-0042.pdf: " + output + ": File too large";
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(readFile(output), QByteArray("old content"));
        QCOMPARE(entries(home.path()), (QStringList{"config", "data", "out.xml"}));
        QCOMPARE(logRows(), errorRows({row}));
    }

    // Entries that are no regular file: each has exactly one row, the good invoice converts,
    // nothing blocks or reads without end.
    void oddFolderEntries() {
        Home home;
        prepareHome(home);
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"a goed.pdf"}, &in, &out));
        QVERIFY(QFile::link("/dev/zero", in + "/b nul.pdf"));
        QCOMPARE(::mkfifo(QFile::encodeName(in + "/c pijp.pdf").constData(), 0600), 0);
        QVERIFY(QFile::link(in + "/weg.pdf", in + "/d los.pdf"));
        QVERIFY(QFile::link(in + "/e lus.pdf", in + "/e lus.pdf"));
        // A name that is not UTF-8 (Latin-1 "é").
        const QByteArray latin1 = QFile::encodeName(in) + "/f caf\xe9.pdf";
        {
            const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        // A run that blocked or read without end would not finish.
        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home, 120000);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(entries(out), QStringList{"2026-0042.xml"});
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 5);
        ::unlink(latin1.constData()); // a name the temporary folder's cleanup cannot spell
        QCOMPARE(rows.mid(0, 4),
                 errorRows({"Not a regular file / file 2 / b nul.pdf: a character device",
                            "Not a regular file / file 3 / c pijp.pdf: a FIFO",
                            "Not a regular file / file 4 / d los.pdf: a link to nothing",
                            "Not a regular file / file 5 / e lus.pdf: a loop of links"}));
        QVERIFY2(rows[4].startsWith("ERROR|HOUT01|Invalid file name / file 6 / f caf"),
                 qPrintable(rows[4]));
        QVERIFY(rows[4].endsWith(".pdf: the name is not valid UTF-8"));
        QVERIFY2(r.err.startsWith("brunvelt: 5 of 6 items not converted, the first: Not a "
                                  "regular file / file 2 / b nul.pdf"),
                 qPrintable(r.err));
    }

    // The same inputs given as the one file of the file form.
    void oddInputFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("row");
        QTest::newRow("link to an endless device")
            << "zero"
            << "Not a regular file / file 1 / in.pdf: a character device";
        QTest::newRow("FIFO") << "fifo"
                              << "Not a regular file / file 1 / in.pdf: a FIFO";
        QTest::newRow("too large") << "large"
                                   << "File too large / file 1 / in.pdf: 67108865 bytes, at most "
                                      "67108864";
    }
    void oddInputFile() {
        QFETCH(QString, kind);
        QFETCH(QString, row);
        Home home;
        prepareHome(home);
        const QString input = home.path() + "/in.pdf";
        if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", input));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        } else {
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(inputfile::kMaxInputBytes + 1)); // sparse: no real disk space
        }
        const Run r =
            run(kProgram, {input, "-m", "HOUT01", "-o", home.path() + "/out.xml"}, home, 60000);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QVERIFY(!QFileInfo::exists(home.path() + "/out.xml"));
        QCOMPARE(logRows(), errorRows({row}));
    }

    // Masks that run away end quickly as counted failures with their row.
    void runawayMask_data() {
        QTest::addColumn<QStringList>("extraLines");
        QTest::addColumn<QString>("reason");
        QTest::newRow("three nested endless loops") << QStringList{"LOOP",
                                                                   "LOOP",
                                                                   "LOOP",
                                                                   "SET|X|y",
                                                                   "ENDLOOP|X|EQUAL|z",
                                                                   "ENDLOOP|X|EQUAL|z",
                                                                   "ENDLOOP|X|EQUAL|z"}
                                                    << runlimits::tooMuchWork(runlimits::kMaxWork);
        QTest::newRow("value doubled in a loop")
            << QStringList{"SET|V|ab", "LOOP", "SET|V|[V][V]", "ENDLOOP|V|EQUAL|z"}
            << "a value of more than 4194304 characters";
    }
    void runawayMask() {
        QFETCH(QStringList, extraLines);
        QFETCH(QString, reason);
        Home home;
        prepareHome(home, extraLines);
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/out.xml"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "Mask stopped / file 1 / factuur-2026-0042.pdf: " + reason;
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QVERIFY(!QFileInfo::exists(home.path() + "/out.xml"));
    }

    // The costly masks of costlyfindings.h, imported after the example mask's own lines, end
    // within seconds as counted failures with their row, or convert as the example mask does.
    void costlyFindings_data() {
        QTest::addColumn<QStringList>("extraLines");
        QTest::addColumn<QString>("reason");
        for (const costlyfindings::Finding& f : costlyfindings::all())
            QTest::newRow(f.name) << f.lines << f.reasonAt(runlimits::kMaxWork);
    }
    void costlyFindings() {
        QFETCH(QStringList, extraLines);
        QFETCH(QString, reason);
        Home home;
        prepareHome(home, extraLines);
        const QString output = home.path() + "/out.xml";
        // The limit counts work, so the row below shows the run was cut short; a run that went on
        // for good is caught by the test's own time-out.
        const Run r = run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", output}, home);
        QVERIFY(r.finished);
        if (reason.isEmpty()) {
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(readFile(output), readFile(kExampleXml));
            QCOMPARE(logRows(), QStringList());
            return;
        }
        QCOMPARE(r.exitCode, 1);
        const QString row = "Mask stopped / file 1 / factuur-2026-0042.pdf: " + reason;
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QVERIFY(!QFileInfo::exists(output));
    }

    // An invoice number of blanks names no file.
    void blankInvoiceNumber() {
        Home home;
        prepareHome(home, {"SET|INVNR|   "});
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"factuur.pdf"}, &in, &out));
        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(entries(out), QStringList());
        const QString row = "Invalid file name / file 1 / factuur.pdf: output file name \"   "
                            ".xml\" holds no invoice number";
        QCOMPARE(logRows(), errorRows({row}));
    }
};

BRUNVELT_TEST_MAIN(TestBatchFailures)
#include "test_batch_failures.moc"
