// The batch mode end to end: the real program, started as a child process without a display, in
// a home of its own whose encrypted database holds the example mask, on real PDFs.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "app/readahead.h"
#include "batchfixture.h"
#include "core/inputfile.h"
#include "core/settingsstore.h"
#include "core/workfolder.h"
#include "costlyfindings.h"
#include "lockholder.h"
#include "testsupport.h"
#include "tools/pdffixture.h"
#include "variedfolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;
using namespace std::chrono_literals;

namespace {

const QString kProgram = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt");
// What the text import says of a file that is no PDF at all.
const QString kNoPdf =
    QStringLiteral("pdfinfo failed with exit code 1: Syntax Error: Couldn't read xref table");
const QString kPrepare = QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt-prepare-example");

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments, const Home& home,
        int timeoutMs = 120000, const std::function<void()>& inChild = {},
        const QProcessEnvironment& environment = {}) {
    QProcess p;
    p.setProcessEnvironment(environment.isEmpty() ? home.environment() : environment);
    p.setWorkingDirectory(home.path());
    if (inChild)
        p.setChildProcessModifier(inChild);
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

// The arguments that make /bin/sh start program with variable set to folder followed by a byte
// that is not UTF-8 and "x": a name no QString can hand over.
QStringList withUnreadableName(const QString& variable, const QString& folder,
                               const QString& program, const QStringList& arguments) {
    return QStringList{"-c",   "v=\"$2$(printf '\\377')x\"; export \"$1=$v\"; shift 2; exec \"$@\"",
                       "sh",   variable,
                       folder, program} +
           arguments;
}

// The error lines a run is expected to have left, in this home's log.
QStringList errorRows(const QStringList& infos, const QString& mask = "HOUT01") {
    QStringList rows;
    for (const QString& info : infos)
        rows << "ERROR|" + mask + "|" + info;
    return rows;
}

// A Word document kept with the tests (tests/fixtures/office), copied into folder as name; false
// when LibreOffice, which the program converts it with, is not installed.
bool wordDocument(const QString& fixture, const QString& folder, const QString& name,
                  QString* docx) {
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        return false;
    *docx = QDir(folder).filePath(name);
    return QFile::copy(variedfolder::kOffice + fixture, *docx);
}

// The invoice number a UBL document carries: its first cbc:ID.
QString invoiceId(const QByteArray& xml) {
    const QString text = QString::fromUtf8(xml);
    const qsizetype start = text.indexOf("<cbc:ID>");
    const qsizetype end = text.indexOf("</cbc:ID>", start);
    return start < 0 || end < 0 ? QString() : text.mid(start + 8, end - start - 8);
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

    QTemporaryDir m_varied; // the varied invoices, made once
    bool m_variedMade = false;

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

    // The output folder is the input folder, which has not changed for a while before the run:
    // the invoice written during the run sorts after the PDF and is seen, as the run's own output.
    void itemsWrittenDuringTheRunAreSeen() {
        Home home;
        prepareHome(home);
        const QString folder = home.path() + "/in en uit";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(kExamplePdf, folder + "/0 factuur.pdf"));
        QTest::qWait(2300); // long enough for the folder's times to count as settled

        const Run r = run(kProgram, {folder, "-m", "HOUT01", "-f", folder}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(entries(folder), (QStringList{"0 factuur.pdf", "2026-0042.xml"}));
        QCOMPARE(logRows(), QStringList());
    }

    // An archiving job moves finished invoices out of the input folder while the run goes on:
    // every entry still there is converted, none is skipped. (In this process, so that the
    // entries leave between two items for certain.)
    void entriesRemovedDuringTheRun() {
        Home home;
        prepareHome(home);
        QString in, out;
        QVERIFY(sixCopies(home, &in, &out));
        QStringList gone;
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            // The items done so far leave the folder.
            if (done == 2 || done == 4)
                gone << removeEntriesBefore(in, done == 2 ? "c" : "e");
        });
        const batchmode::Outcome o = runFolderHere(in, out);
        folderconversion::setBetweenItemsForTesting({});
        QCOMPARE(gone, (QStringList{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.items, qint64(6));
        QCOMPARE(o.converted, qint64(6));
        QCOMPARE(entries(in), (QStringList{"e.pdf", "f.pdf"}));
        QCOMPARE(logRows(), QStringList());
    }

    // The text of the next items is read ahead on several workers while one converts: the
    // outputs are byte for byte and the rows in content and order what a run that reads each
    // item at its turn gives, copy-protection rows and the later invoice of one number included;
    // no work file is left.
    void readAheadGivesTheSameResults() {
        if (!m_varied.isValid() ||
            (!m_variedMade && !(m_variedMade = variedfolder::make(m_varied.filePath("bron")))))
            QSKIP("qpdf is not at hand to make the invoices");
        Home home;
        prepareHome(home);
        struct Variant {
            const char* name;
            int workers; // -1: the real program with its own number of workers
        };
        QMap<QString, QByteArray> first;
        for (const Variant v : {Variant{"each at its turn", 0}, Variant{"one worker", 1},
                                Variant{"four workers", 4}, Variant{"the program", -1}}) {
            const QString in = home.path() + "/in " + v.name;
            const QString out = home.path() + "/out " + v.name;
            QVERIFY(variedfolder::copy(m_varied.filePath("bron"), in));
            QVERIFY(QDir().mkpath(out));
            clearLog();
            if (v.workers < 0) {
                const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home);
                QVERIFY(r.finished);
                QCOMPARE(r.exitCode, 1);
                QVERIFY2(r.err.startsWith("brunvelt: 5 of 15 items not converted"),
                         qPrintable(r.err));
            } else {
                folderconversion::setReadAheadWorkersForTesting(v.workers);
                const batchmode::Outcome o = runFolderHere(in, out);
                folderconversion::setReadAheadWorkersForTesting(-1);
                QCOMPARE(o.items, qint64(15));
                QCOMPARE(o.converted, qint64(10));
                QStringList left = entries(workfolder::path());
                left.removeOne("lock");
                QCOMPARE(left, QStringList());
            }
            QCOMPARE(logRows(), variedfolder::rows());
            const QMap<QString, QByteArray> made = variedfolder::contents(out);
            QCOMPARE(made.keys(), (QStringList{"2026-0042.xml", "2026-0101.xml", "2026-0102.xml",
                                               "2026-0103.xml"}));
            QVERIFY(made["2026-0101.xml"].contains("Slagerij Van Dam"));
            QCOMPARE(made["2026-0042.xml"], readFile(kExampleXml));
            if (first.isEmpty())
                first = made;
            else
                QVERIFY2(made == first, v.name);
        }
    }

    // Items whose files change after their text was read ahead are read again at their turn; an
    // item removed meanwhile is left out as without reading ahead; nothing read ahead is left.
    void changedAfterReadingAhead() {
        Home home;
        prepareHome(home);
        QString in, out;
        QVERIFY(sixCopies(home, &in, &out));
        const QString locked = home.path() + "/locked.pdf";
        QVERIFY(pdffixture::runTool("qpdf", {"--encrypt", "", "eigenaar", "256", "--extract=n",
                                             "--", kExamplePdf, locked}));
        ReadAheadWatch watch;
        bool allRead = false;
        folderconversion::setReadAheadWorkersForTesting(4);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done != 1)
                return;
            allRead = watch.waitFor({"c.pdf", "d.pdf", "e.pdf"}, 240s);
            // c: replaced by a rename (another file); d: rewritten in place; e: removed.
            QFile::copy(locked, in + "/c.new");
            ::rename(QFile::encodeName(in + "/c.new").constData(),
                     QFile::encodeName(in + "/c.pdf").constData());
            QFile d(in + "/d.pdf");
            if (d.open(QIODevice::WriteOnly | QIODevice::Truncate))
                d.write("geen PDF meer\n");
            d.close();
            QFile::remove(in + "/e.pdf");
        });
        const batchmode::Outcome o = runFolderHere(in, out);
        folderconversion::setBetweenItemsForTesting({});
        folderconversion::setReadAheadWorkersForTesting(-1);
        QVERIFY(allRead);
        QCOMPARE(o.items, qint64(5));
        QCOMPARE(o.converted, qint64(3));
        QCOMPARE(logRows(), errorRows({"No textcopy permission PDF  c.pdf",
                                       "No invoicenumber / file 3 / c.pdf",
                                       "No text from PDF / file 4 / d.pdf: pdfinfo failed with "
                                       "exit code 1: Syntax Error: Couldn't read xref table"}));
        QCOMPARE(entries(out), QStringList{"2026-0042.xml"});
        QStringList left = entries(workfolder::path());
        left.removeOne("lock");
        QCOMPARE(left, QStringList());
    }

    // A file removed and written anew with the size and time of the old one may get the old
    // one's inode number back, as file systems hand out a freed number again: it is another file
    // all the same and is read again at its turn.
    void replacedUnderTheSameNumberAfterReadingAhead() {
        Home home;
        prepareHome(home);
        QString in, out;
        QVERIFY(sixCopies(home, &in, &out));
        ReadAheadWatch watch;
        bool allRead = false;
        bool replaced = false;
        folderconversion::setReadAheadWorkersForTesting(4);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done != 1)
                return;
            allRead = watch.waitFor({"b.pdf", "c.pdf"}, 240s);
            const QByteArray path = QFile::encodeName(in + "/c.pdf");
            struct stat before;
            if (::stat(path.constData(), &before) != 0 || ::unlink(path.constData()) != 0)
                return;
            QByteArray other = "geen PDF meer\n";
            other += QByteArray(qsizetype(before.st_size) - other.size(), 'x');
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0)
                return;
            const bool written = inputfile::writeAll(fd, other);
            ::close(fd);
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            replaced = written && ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
        });
        const batchmode::Outcome o = runFolderHere(in, out);
        folderconversion::setBetweenItemsForTesting({});
        folderconversion::setReadAheadWorkersForTesting(-1);
        QVERIFY(allRead);
        QVERIFY(replaced);
        QCOMPARE(o.items, qint64(6));
        QCOMPARE(o.converted, qint64(5));
        QCOMPARE(logRows(), errorRows({"No text from PDF / file 3 / c.pdf: pdfinfo failed with "
                                       "exit code 1: Syntax Error: Couldn't read xref table"}));
    }

    // A work folder with room for one item's files at a time (a small file system mounted on
    // it): reading ahead must not make an item fail that succeeds when read at its turn, nor pass
    // off a text cut short by the full disk as the invoice's.
    void readAheadOnANearlyFullDisk() {
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        QVERIFY(QDir().mkpath(in));
        // The example, made larger by a comment after its end, so that a few copies fill the disk.
        const QByteArray pdf = readFile(kExamplePdf) + "\n%" + QByteArray(300 * 1024, 'x') + "\n";
        for (int i = 1; i <= 10; ++i)
            QVERIFY(
                batchfixture::writeFile(in + QString("/f%1.pdf").arg(i, 2, 10, QChar('0')), pdf));
        const QString work = workfolder::path();
        QVERIFY(!work.isEmpty());
        if (::geteuid() != 0 ||
            QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=640k", "tmpfs", work}) != 0)
            QSKIP("a small file system cannot be mounted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {work}); });
        QMap<QString, QByteArray> first;
        QStringList firstRows;
        for (const int workers : {0, 4}) {
            const QString out = home.path() + QString("/out%1").arg(workers);
            QVERIFY(QDir().mkpath(out));
            clearLog();
            folderconversion::setReadAheadWorkersForTesting(workers);
            const batchmode::Outcome o = runFolderHere(in, out);
            folderconversion::setReadAheadWorkersForTesting(-1);
            QCOMPARE(o.items, qint64(10));
            if (workers == 0) {
                first = variedfolder::contents(out);
                firstRows = logRows();
                QCOMPARE(o.converted, qint64(10));
                QCOMPARE(first.value("2026-0042.xml").isEmpty(), false);
            } else {
                QCOMPARE(logRows(), firstRows);
                QCOMPARE(o.converted, qint64(10));
                QVERIFY(variedfolder::contents(out) == first);
            }
        }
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

    // Without arguments the window opens as any other start does: the program keeps running
    // (offscreen here), converts nothing and logs nothing.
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
        QVERIFY2(!p.waitForFinished(3000), qPrintable(p.readAllStandardError()));
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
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
        const QString in = home.path() + "/in";
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a goed.pdf"));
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
        QElapsedTimer clock;
        clock.start();
        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home, 60000);
        QVERIFY(r.finished);
        QVERIFY(clock.elapsed() < 30000);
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
        QElapsedTimer clock;
        clock.start();
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/out.xml"}, home);
        QVERIFY(r.finished);
        QVERIFY(clock.elapsed() < 60000);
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
        QElapsedTimer clock;
        clock.start();
        const Run r = run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", output}, home);
        QVERIFY(r.finished);
        // Only a guard against a run of minutes: a loaded machine may be several times slower.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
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
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(home.path() + "/in"));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QFile::copy(kExamplePdf, home.path() + "/in/factuur.pdf"));
        const Run r = run(kProgram, {home.path() + "/in", "-m", "HOUT01", "-f", out}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(entries(out), QStringList());
        const QString row = "Invalid file name / file 1 / factuur.pdf: output file name \"   "
                            ".xml\" holds no invoice number";
        QCOMPARE(logRows(), errorRows({row}));
    }

    // Start-up that cannot open the settings database: exit code 4 and the real cause, and the
    // key file is never replaced.
    void startupNamesTheCause_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // "@" stands for the home
        QTest::newRow("wrong key from the environment")
            << "wrongEnv"
            << "brunvelt: the database key does not open @/data/Brunvelt/main.sqlite (file is "
               "encrypted or is not a database): a wrong key, or the file is damaged";
        QTest::newRow("wrong key in the key file")
            << "wrongFile"
            << "brunvelt: the database key does not open @/data/Brunvelt/main.sqlite (file is "
               "encrypted or is not a database): a wrong key, or the file is damaged";
        QTest::newRow("key file missing")
            << "missing"
            << "brunvelt: the key file @/config/Brunvelt/main.key is missing while the database "
               "@/data/Brunvelt/main.sqlite exists";
        QTest::newRow("key file unreadable")
            << "unreadable"
            << "brunvelt: cannot read key file @/config/Brunvelt/main.key: ";
        QTest::newRow("key file empty")
            << "empty"
            << "brunvelt: key file @/config/Brunvelt/main.key is empty while the database "
               "@/data/Brunvelt/main.sqlite exists";
        QTest::newRow("unencrypted database")
            << "plain"
            << "brunvelt: the database @/data/Brunvelt/main.sqlite is not encrypted";
        QTest::newRow("locked by another process")
            << "locked"
            << "brunvelt: the database @/data/Brunvelt/main.sqlite is locked by another process";
    }
    void startupNamesTheCause() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Home home;
        prepareHome(home);
        message.replace("@", home.path());
        const QString keyFile = home.configHome() + "/Brunvelt/main.key";
        const QString database = home.dataFolder() + "/main.sqlite";
        QProcessEnvironment env = home.environment();
        if (kind == "wrongEnv") {
            env.insert("BRUNVELT_DB_KEY", "NotTheRightKey1234");
        } else if (kind == "wrongFile") {
            QVERIFY(writeFile(keyFile, "NotTheRightKey1234\n"));
        } else if (kind == "missing") {
            QVERIFY(QFile::remove(keyFile));
        } else if (kind == "unreadable") {
            // A folder in its place cannot be read, by root neither.
            QVERIFY(QFile::remove(keyFile));
            QVERIFY(QDir().mkpath(keyFile));
        } else if (kind == "empty") {
            QVERIFY(writeFile(keyFile, "\n"));
        } else if (kind == "plain") {
            QVERIFY(QFile::remove(database));
            db::Connection c = db::Connection::open(database, QString(), db::OpenMode::Create);
            QVERIFY(c.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
        }
        const QByteArray keyBefore = readFile(keyFile);
        const QByteArray databaseBefore = readFile(database);
        std::optional<testsupport::LockHolder> lock;
        if (kind == "locked") {
            lock.emplace(database, QString::fromUtf8(keyBefore).trimmed());
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
        }
        const Run r = run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"},
                          home, 120000, {}, env);
        lock.reset();
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(!QFileInfo::exists(home.path() + "/x.xml"));
        QCOMPARE(readFile(keyFile), keyBefore);
        QCOMPARE(QFileInfo::exists(keyFile), kind != "missing");
        QCOMPARE(readFile(database), databaseBefore);
    }

    // A lock another process takes after start-up, when the mask is read on the run's connection,
    // is named as a lock, not as damage.
    void lockTakenBeforeTheMaskIsRead() {
        Home home;
        const settingsdb::RunConnection runConnection;
        prepareHome(home);
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        commandline::BatchRequest request;
        request.form = commandline::BatchForm::File;
        request.input = kExamplePdf;
        request.maskId = "HOUT01";
        request.target = home.path() + "/x.xml";
        const batchmode::Outcome o = batchmode::run(request);
        QVERIFY(o.handled);
        QCOMPARE(o.exitCode, int(batchmode::kStartupFailed));
        QCOMPARE(o.message,
                 "the database " + home.dataFolder() + "/main.sqlite is locked by another process");
        QVERIFY(!QFileInfo::exists(request.target));
    }

    // A damaged page in the mask's command lines is reported as damage, not as a missing mask.
    void damagedDatabase() {
        Home home;
        QStringList many;
        for (int i = 0; i < 400; ++i)
            many << QString("SET|FILLER%1|%2").arg(i).arg(QString(40, u'x'));
        prepareHome(home, many);
        const QString database = home.dataFolder() + "/main.sqlite";
        QByteArray bytes = readFile(database);
        QVERIFY(bytes.size() > 8 * 1024);
        // Spoil every page but the first: the cipher's check fails on each of them.
        for (qsizetype at = 2048; at < bytes.size(); at += 1024)
            bytes[at + 100] = char(bytes[at + 100] ^ 0x55);
        QVERIFY(writeFile(database, bytes));
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.startsWith("brunvelt: the database " + database + " is damaged: "),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(home.path() + "/x.xml"));
    }

    // Eight processes starting together on a fresh home: all find one database and one key.
    void simultaneousFirstStarts() {
        for (int round = 0; round < 10; ++round) {
            Home home;
            QList<QProcess*> processes;
            for (int k = 0; k < 8; ++k) {
                auto* p = new QProcess(this);
                p->setProcessEnvironment(home.environment());
                p->start(kProgram, {kExamplePdf, "-m", "NOPE01", "-o", home.path() + "/x.xml"});
                processes << p;
            }
            for (QProcess* p : processes) {
                QVERIFY(p->waitForFinished(120000));
                const QString err = QString::fromUtf8(p->readAllStandardError());
                // Start-up succeeded: the request fails only for want of the mask.
                QCOMPARE(p->exitCode(), 2);
                QVERIFY2(err.contains("no stored mask with command lines has the ID"),
                         qPrintable(err));
                delete p;
            }
            QCOMPARE(entries(home.dataFolder()), QStringList{"main.sqlite"});
            QCOMPARE(entries(home.configHome() + "/Brunvelt"), QStringList{"main.key"});
        }
    }

    // Failures that belong to no item: an outputs' folder that cannot be synced is counted and
    // logged as a failure like any other, beside the items that failed; a data or config folder
    // named in bytes that are not UTF-8 stops the start before anything is made.
    void failuresBesideTheItems_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // "@" stands for the home, "#" for the outputs
        QTest::addColumn<QStringList>("rows");
        const QString why = "#: Input/output error";
        const QString notPdf = "No text from PDF / file 2 / b.txt: " + kNoPdf;
        QTest::newRow("outputs' folder not synced")
            << "sync" << 1
            << "brunvelt: 1 of 2 items not converted, the first: " + notPdf +
                   "; the output folder cannot be synced: " + why
            << errorRows({notPdf, "Cannot sync folder / " + why});
        QTest::newRow("data folder name not UTF-8")
            << "XDG_DATA_HOME" << 4
            << "brunvelt: the name of the data folder in XDG_DATA_HOME is not valid UTF-8: "
               "@/unnamed\uFFFDx"
            << QStringList();
        QTest::newRow("config folder name not UTF-8")
            << "XDG_CONFIG_HOME" << 4
            << "brunvelt: the name of the config folder in XDG_CONFIG_HOME is not valid UTF-8: "
               "@/unnamed\uFFFDx"
            << QStringList();
        QTest::newRow("home folder name not UTF-8, no XDG folders")
            << "HOME" << 4
            << "brunvelt: the name of the data folder in HOME is not valid UTF-8: @/unnamed\uFFFDx"
            << QStringList();
    }
    void failuresBesideTheItems() {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a.pdf"));
        QVERIFY(writeFile(in + "/b.txt", "geen PDF\n"));
        const QString outputs = QFileInfo(out).canonicalFilePath();
        const QStringList homeBefore = entries(home.path());
        const QByteArray databaseBefore = readFile(home.dataFolder() + "/main.sqlite");
        const QStringList request{in, "-m", "HOUT01", "-f", out};
        QProcessEnvironment env = home.environment();
        Run r;
        if (kind == "sync") {
            env.insert("LD_PRELOAD", QStringLiteral(BRUNVELT_SYNC_RECORDER));
            env.insert("BRUNVELT_SYNC_FAIL", outputs);
            r = run(kProgram, request, home, 120000, {}, env);
        } else {
            if (kind == "HOME") {
                env.remove("XDG_DATA_HOME");
                env.remove("XDG_CONFIG_HOME");
            }
            r = run("/bin/sh",
                    withUnreadableName(kind, home.path() + "/unnamed", kProgram, request), home,
                    120000, {}, env);
        }
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, message.replace("@", home.path()).replace("#", outputs) + "\n");
        for (QString& row : rows)
            row.replace("#", outputs);
        QCOMPARE(logRows(), rows);
        // Nothing made beside the home's own folders, and the settings left as they were.
        QCOMPARE(entries(home.path()), homeBefore);
        QCOMPARE(entries(out), kind == "sync" ? QStringList{"2026-0042.xml"} : QStringList());
        if (kind != "sync")
            QCOMPARE(readFile(home.dataFolder() + "/main.sqlite"), databaseBefore);
    }

    // The window program refuses such a folder name too: it says why and opens no window on a
    // folder of another name. Its message waits for the user; the test ends it once it is said.
    void windowRefusesUnreadableFolderName_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("folder");
        QTest::newRow("data") << "XDG_DATA_HOME"
                              << "data";
        QTest::newRow("config") << "XDG_CONFIG_HOME"
                                << "config";
    }
    void windowRefusesUnreadableFolderName() {
        QFETCH(QString, variable);
        QFETCH(QString, folder);
        Home home;
        prepareHome(home);
        const QStringList homeBefore = entries(home.path());
        QProcess p;
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.start("/bin/sh",
                withUnreadableName(variable, home.path() + "/unnamed", kProgram, QStringList()));
        QVERIFY(p.waitForStarted());
        const QString expected = "brunvelt-window: the name of the " + folder + " folder in " +
                                 variable + " is not valid UTF-8: " + home.path() +
                                 "/unnamed\uFFFDx\n";
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!QString::fromUtf8(err).contains(expected) && clock.elapsed() < 120000 &&
               p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            err += p.readAllStandardError();
        }
        const bool stillShowing = p.state() == QProcess::Running;
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
        err += p.readAllStandardError();
        QVERIFY2(stillShowing || p.exitCode() == 4, err.constData());
        // The platform may say things of its own before.
        QVERIFY2(QString::fromUtf8(err).contains(expected), err.constData());
        QCOMPARE(entries(home.path()), homeBefore);
        QCOMPARE(logRows(), QStringList());
    }

    // Eight folder runs at once on one database, every item failing: every row reaches the log,
    // however long the others keep the lock, as long as they get on with their writes.
    void logRowsOfRunsAtOnce() {
        Home home;
        prepareHome(home);
        constexpr int kRuns = 8;
        constexpr int kItems = 300;
        // Ended with the test, also when a check fails half-way.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int k = 0; k < kRuns; ++k) {
            const QString base = home.path() + QString("/r%1").arg(k);
            QVERIFY(QDir().mkpath(base + "/in"));
            QVERIFY(QDir().mkpath(base + "/out"));
            // Links to nothing: refused at once, so the runs do little but write their rows.
            for (int i = 0; i < kItems; ++i)
                QVERIFY(QFile::link(base + "/gone.pdf",
                                    base + QString("/in/%1.pdf").arg(i, 4, 10, QChar('0'))));
        }
        for (int k = 0; k < kRuns; ++k) {
            const QString base = home.path() + QString("/r%1").arg(k);
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(home.environment());
            p->start(kProgram, {base + "/in", "-m", "HOUT01", "-f", base + "/out"});
            processes.push_back(std::move(p));
        }
        for (const std::unique_ptr<QProcess>& p : processes) {
            QVERIFY(p->waitForFinished(600000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            QCOMPARE(p->exitCode(), 1);
            QVERIFY2(!err.contains("not written"), qPrintable(err));
            QVERIFY2(err.startsWith(QString("brunvelt: %1 of %1 items not converted").arg(kItems)),
                     qPrintable(err));
        }
        QCOMPARE(logRows().size(), kRuns * kItems);
    }

    // A lock held by a program that writes nothing: the row is given up after the usual wait and
    // said, as before; the run does not wait for ever.
    void logRowBehindAStuckLock() {
        Home home;
        const settingsdb::RunConnection runConnection;
        prepareHome(home);
        QStringList said;
        Functies::setLogFailureHandler(
            [&said](const QString& row, const QString& why) { said << why + ": " + row; });
        Functies::LostLogRows lost;
        bool written;
        {
            testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
            QVERIFY2(lock.holds(), qPrintable(lock.error()));
            QElapsedTimer clock;
            clock.start();
            written = Functies::ADDlog("ERROR", "HOUT01", "achter het slot");
            // Only a hang fails here: the wait itself is the busy time-out of a few seconds.
            QVERIFY(clock.elapsed() < 120000);
        }
        Functies::setLogFailureHandler({});
        QVERIFY(!written);
        QCOMPARE(said, QStringList{"database is locked: ERROR|HOUT01|achter het slot"});
        QCOMPARE(lost.count(), qint64(1));
        QCOMPARE(logRows(), QStringList());
    }

    // A log row that cannot be written is said on stderr, and the run still fails.
    void lostLogRowOnStderr() {
        Home home;
        prepareHome(home);
        {
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.exec("CREATE TRIGGER full BEFORE INSERT ON Logboek BEGIN "
                           "SELECT RAISE(ABORT, 'log is full'); END"));
        }
        QVERIFY(writeFile(home.path() + "/factuur.txt", "geen PDF\n"));
        const Run r =
            run(kProgram,
                {home.path() + "/factuur.txt", "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "No text from PDF / file 1 / factuur.txt: " + kNoPdf;
        QCOMPARE(r.err, "brunvelt: log row not written (log is full): ERROR|HOUT01|" + row +
                            "\nbrunvelt: not converted: " + row + "\n");
    }

    // A data folder made wider by hand is narrowed again.
    void dataFolderMadePrivate() {
        Home home;
        prepareHome(home);
        QVERIFY(::chmod(QFile::encodeName(home.dataFolder()).constData(), 0755) == 0);
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(home.dataFolder()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
    }

    // A data folder that cannot be made: its cause in English, and start-up's own exit code.
    void startupFails() {
        Home home;
        const QString folder = home.dataHome() + "/Brunvelt";
        QVERIFY(writeFile(folder, "a file where the folder belongs"));
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QCOMPARE(r.err, "brunvelt: cannot create the database " + folder +
                            "/main.sqlite: cannot create the data folder: " + folder +
                            " exists and is not a folder\n");
        QVERIFY(!QFileInfo::exists(home.path() + "/x.xml"));
    }
};

BRUNVELT_TEST_MAIN(TestBatchMode)
#include "test_batchmode.moc"
