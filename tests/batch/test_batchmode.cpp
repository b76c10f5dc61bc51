// The batch mode end to end: the real program, started as a child process without a display, in
// a home of its own whose encrypted database holds the example mask, on real PDFs: the file form
// and the folder form, requests that are none, and runs side by side.

#include "batchfixture.h"
#include "childprocess.h"
#include "core/settingsstore.h"
#include "programrun.h"
#include "testsupport.h"
#include "variedfolder.h"

#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;
using namespace programrun;

class TestBatchMode : public QObject {
    Q_OBJECT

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

    // An input named in bytes that are not UTF-8 is refused by name, as an item of a folder is,
    // not taken for a file that is not there.
    void inputNameNotUtf8_data() {
        QTest::addColumn<bool>("folderForm");
        QTest::newRow("file form") << false;
        QTest::newRow("folder form") << true;
    }
    void inputNameNotUtf8() {
        QFETCH(bool, folderForm);
        Home home;
        prepareHome(home);
        const QByteArray name = QFile::encodeName(home.path()) + "/caf\xe9";
        const QString shown = home.path() + "/caf" + QChar(QChar::ReplacementCharacter);
        if (folderForm) {
            QCOMPARE(::mkdir(name.constData(), 0700), 0);
            QVERIFY(QFile::copy(kExamplePdf, QFile::decodeName(name) + "x")); // a place to copy
        } else {
            QFile pdf(kExamplePdf);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        const QString out = home.path() + (folderForm ? "/out" : "/out.xml");
        if (folderForm)
            QVERIFY(QDir().mkpath(out));
        // The name goes to the program as bytes, the way a shell hands it over.
        const Run r = run("/bin/sh",
                          {"-c",
                           "exec \"$0\" \"$1$(printf '\\351')\" -m HOUT01 " +
                               QString(folderForm ? "-f" : "-o") + " \"$2\"",
                           kProgram, home.path() + "/caf", out},
                          home);
        if (folderForm)
            ::rmdir(name.constData());
        else
            ::unlink(name.constData()); // a name the temporary folder's cleanup cannot spell
        QVERIFY(r.finished);
        if (folderForm) {
            QCOMPARE(r.exitCode, 3);
            QCOMPARE(r.err, "brunvelt: input folder name is not valid UTF-8: " + shown + "\n");
            QCOMPARE(logRows(), QStringList());
            QCOMPARE(entries(out), QStringList());
        } else {
            const QString row = "Invalid file name / file 1 / caf" +
                                QString(QChar::ReplacementCharacter) +
                                ": the name is not valid UTF-8";
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
            QCOMPARE(logRows(), errorRows({row}));
            QVERIFY(!QFileInfo::exists(out));
        }
    }

    // A Word document's row names the document the user gave, not the PDF made from it.
    void wordDocumentRowNamesTheDocument() {
        Home home;
        prepareHome(home);
        QString docx;
        if (!wordDocument("notities.docx", home.path(), "notities.docx", &docx))
            QSKIP("LibreOffice is not installed here");
        const Run r =
            run(kProgram, {docx, "-m", "HOUT01", "-o", home.path() + "/out.xml"}, home, 300000);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "No invoicenumber / file 1 / notities.docx";
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QVERIFY(!QFileInfo::exists(home.path() + "/out.xml"));
    }

    // A disk that fills while the invoice is copied for its text: the row says so.
    void fullDiskWhileImporting() {
        Home home;
        prepareHome(home);
        // Room for the database and its journal to grow by a log row, not for the invoice.
        const qint64 limit = QFileInfo(home.dataFolder() + "/main.sqlite").size() + 32 * 1024;
        QByteArray big = readFile(kExamplePdf);
        big += "\n%" + QByteArray(limit, 'x') + "\n";
        const QString input = home.path() + "/groot.pdf";
        QVERIFY(writeFile(input, big));
        const Run r = run(kProgram, {input, "-m", "HOUT01", "-o", home.path() + "/out.xml"}, home,
                          120000, [limit] {
                              ::signal(SIGXFSZ, SIG_IGN);
                              const struct rlimit l { rlim_t(limit), rlim_t(limit) };
                              ::setrlimit(RLIMIT_FSIZE, &l);
                          });
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "No text from PDF / file 1 / groot.pdf: the PDF cannot be copied to "
                            "the work folder: File too large";
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(entries(home.dataFolder()), QStringList{"main.sqlite"});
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
        // The Word item carries a number of its own (2026-0043), so both results stay apart.
        QString docx;
        if (!wordDocument("factuur-2026-0043.docx", in, "b factuur.docx", &docx))
            QSKIP("LibreOffice is not installed here");
        QVERIFY(writeFile(in + "/c notities.txt", "geen PDF\n"));

        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home, 300000);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, "brunvelt: 2 of 4 items not converted, the first: "
                        "No text from PDF / file 3 / c notities.txt: " +
                            kNoPdf + "\n");

        QCOMPARE(entries(out), (QStringList{"2026-0042.xml", "2026-0043.xml"}));
        QCOMPARE(readFile(out + "/2026-0042.xml"), readFile(kExampleXml));
        const QString fromWord = QString::fromUtf8(readFile(out + "/2026-0043.xml"));
        QVERIFY(fromWord.contains("<cbc:ID>2026-0043</cbc:ID>"));
        QVERIFY(
            fromWord.contains("<cbc:PayableAmount currencyID=\"EUR\">270.35</cbc:PayableAmount>"));
        // The invoice carries the PDF made from the Word document.
        const QByteArray madePdf = embeddedPdf(fromWord);
        QVERIFY(madePdf.startsWith("%PDF-"));
        QVERIFY(madePdf != readFile(kExamplePdf));
        // No work copy of an invoice outlives the run.
        QCOMPARE(entries(home.dataFolder()), QStringList{"main.sqlite"});
        QCOMPARE(entries(in),
                 (QStringList{"a factuur.pdf", "b factuur.docx", "c notities.txt", "d sub"}));

        QCOMPARE(
            logRows(),
            errorRows({"No text from PDF / file 3 / c notities.txt: " + kNoPdf,
                       "No text from PDF / file 4 / d sub: the PDF cannot be read: a folder"}));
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
        // Without arguments the window would open; here there is no display for it.
        QTest::newRow("no arguments")
            << QStringList{} << "brunvelt: no display to open the window on";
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

    // Without arguments the window opens as any other start does: the program becomes the window
    // program, in the same process, which runs until it is told to end, converts nothing and logs
    // nothing. (That the window shows and stays until it is closed, test_window_smoke_xvfb finds
    // under a real X server.)
    void commandLineWithoutRequestOpensWindow_data() {
        QTest::addColumn<QStringList>("arguments"); // "@" stands for the home folder
        QTest::newRow("no arguments") << QStringList{};
    }
    void commandLineWithoutRequestOpensWindow() {
        QFETCH(QStringList, arguments);
        Home home;
        prepareHome(home);
        QVERIFY(QFile::copy(kExamplePdf, home.path() + "/in.pdf"));
        for (QString& a : arguments)
            a.replace("@", home.path());
        QProcess p;
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(kProgram, arguments);
        QVERIFY(p.waitForStarted());
        const qint64 pid = p.processId();
        // The window program's ending on a signal is in place before its start-up.
        const auto isWindow = [pid] {
            QFile comm(QString("/proc/%1/comm").arg(pid));
            return comm.open(QIODevice::ReadOnly) &&
                   comm.readAll().trimmed() == "brunvelt-window" &&
                   testsupport::catches(pid, SIGTERM);
        };
        QVERIFY(
            QTest::qWaitFor([&] { return isWindow() || p.state() != QProcess::Running; }, 120000));
        QVERIFY2(p.state() == QProcess::Running && isWindow(),
                 qPrintable(p.readAllStandardError()));
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY2(p.waitForFinished(60000), "the window program did not end");
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(p.exitCode(), SIGTERM);
        QVERIFY2(err.contains("brunvelt-window: stopped by signal 15 (SIGTERM)"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(home.path() + "/out.xml"));
        QCOMPARE(logRows(), QStringList());
    }

    // The window is a program of its own beside "brunvelt"; without it the start says so and
    // fails instead of doing nothing.
    void windowProgramMissing() {
        Home home;
        prepareHome(home);
        const QString alone = home.path() + "/bin/brunvelt";
        QVERIFY(QDir().mkpath(home.path() + "/bin"));
        QVERIFY(QFile::copy(kProgram, alone));
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const Run r = run(alone, {}, home, 30000, {}, env);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QCOMPARE(r.err, "brunvelt: cannot start the window program " + home.path() +
                            "/bin/brunvelt-window: No such file or directory\n");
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
        QTest::newRow("output is a file")
            << "in"
            << "in/factuur.pdf"
            << "brunvelt: the output is a file, not a folder: @/in/factuur.pdf (-f writes one XML "
               "file per item into an output folder; one file is converted with -o <output file>)";
        QTest::newRow("input is a file")
            << "in/factuur.pdf"
            << "out"
            << "brunvelt: the input is a file, not a folder: @/in/factuur.pdf (-f converts every "
               "item of an input folder; one file is converted with -o <output file>)";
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

    // A conversion to a file never needs the network: libcurl and the libraries behind it are
    // neither linked into the program nor loaded while it runs, even with mail settings stored.
    // The dynamic loader's own trace lists every library the run maps.
    void fileFormLoadsNoCurl() {
        Home home;
        prepareHome(home);
        Functies::SetALGEMEEN("MAILsmtp", "127.0.0.1:9");
        Functies::SetALGEMEEN("PDFaan", "true");
        QProcessEnvironment env = home.environment();
        env.insert("LD_DEBUG", "files");
        env.remove("LD_DEBUG_OUTPUT");
        const QString output = home.path() + "/out.xml";
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", output}, home, 120000, {}, env);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readFile(output), readFile(kExampleXml));
        QVERIFY2(r.err.contains("file=libQt6Core.so.6"), "no loader trace to judge by");
        QVERIFY2(!r.err.contains("libcurl", Qt::CaseInsensitive), qPrintable(r.err));
    }

    // Two runs at once in one home, each on an invoice of its own: neither ever reads the
    // other's text, and no work file is left behind.
    void parallelRunsStayApart() {
        Home home;
        prepareHome(home);
        // The example's text numbered 2026-0043, as LibreOffice made it into a PDF.
        const QString other = home.path() + "/factuur-2026-0043.pdf";
        QVERIFY(QFile::copy(variedfolder::kOffice + "factuur-2026-0043.pdf", other));
        const QStringList numbers{"2026-0042", "2026-0043"};
        const QStringList inputs{kExamplePdf, other};
        for (int round = 0; round < 20; ++round) {
            const bool folderForm = round % 4 == 3;
            QList<QProcess*> processes;
            QStringList outputs;
            for (int k = 0; k < 2; ++k) {
                auto* p = new QProcess(this);
                p->setProcessEnvironment(home.environment());
                const QString base = home.path() + QString("/r%1-%2").arg(round).arg(k);
                QVERIFY(QDir().mkpath(base + "/in"));
                QVERIFY(QDir().mkpath(base + "/out"));
                if (folderForm) {
                    // Two copies, so that each run goes through its work files twice.
                    QVERIFY(QFile::copy(inputs[k], base + "/in/a.pdf"));
                    QVERIFY(QFile::copy(inputs[k], base + "/in/b.pdf"));
                    p->start(kProgram, {base + "/in", "-m", "HOUT01", "-f", base + "/out"});
                    outputs << base + "/out/" + numbers[k] + ".xml";
                } else {
                    p->start(kProgram, {inputs[k], "-m", "HOUT01", "-o", base + "/out/result.xml"});
                    outputs << base + "/out/result.xml";
                }
                processes << p;
            }
            for (int k = 0; k < 2; ++k) {
                QProcess* p = processes[k];
                QVERIFY(p->waitForFinished(120000));
                QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
                QCOMPARE(invoiceId(readFile(outputs[k])), numbers[k]);
                QCOMPARE(entries(QFileInfo(outputs[k]).absolutePath()).size(), 1);
                delete p;
            }
        }
        QCOMPARE(entries(home.dataFolder()), QStringList{"main.sqlite"});
        QCOMPARE(logRows(), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestBatchMode)
#include "test_batchmode.moc"
