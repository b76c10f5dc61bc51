// Hostile and unlucky files around the program: links planted where an output goes, pipes and
// devices where a file is read, invoice numbers that show nothing, and a power cut right after a
// run, which must not take back names the run reported. The real program in batch mode as a
// child process with a home of its own, and the shared code the window uses, on real files.

#include "app/maskexchange.h"
#include "batch/batchfixture.h"
#include "batch/programrun.h"
#include "pdfsplit/PDFTOOLS.h"
#include "pdfsplit/pagefiles.h"
#include "smalltmpfs.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <memory>
#include <sys/stat.h>

using namespace batchfixture;
using programrun::errorRows;
using programrun::invoiceId;
using programrun::prepareHome;
using programrun::Run;

namespace {

// The program with arguments in home; extra is added to its environment.
Run run(const QStringList& arguments, const Home& home,
        const QList<QPair<QString, QString>>& extra = {}) {
    QProcessEnvironment env = home.environment();
    for (const auto& [name, value] : extra)
        env.insert(name, value);
    // Generous: the machine may be busy. A run that blocks on a pipe never ends at all.
    return programrun::run(programrun::kProgram, arguments, home, 120000, {}, env);
}

QString databaseOf(const Home& home) {
    return home.dataFolder() + "/main.sqlite";
}

// Puts a link to the kind's target at path: the user's settings database of home, or another file
// of the user's, made here.
QString plantLink(const QString& kind, const QString& path, const Home& home) {
    QString target = databaseOf(home);
    if (kind == "another file") {
        target = home.path() + "/precious.txt";
        if (!writeFile(target, "the user's own text"))
            return {};
    }
    return QFile::link(target, path) ? target : QString();
}

// Puts something that is no regular file at path: a FIFO, a link to one, or a link to /dev/zero.
bool plantSpecial(const QString& kind, const QString& path) {
    QFile::remove(path);
    if (kind == "FIFO")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "link to a FIFO")
        return ::mkfifo(QFile::encodeName(path + ".fifo").constData(), 0600) == 0 &&
               QFile::link(path + ".fifo", path);
    return QFile::link("/dev/zero", path);
}

void specialKinds() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("FIFO") << "FIFO"
                          << "a FIFO";
    QTest::newRow("link to a FIFO") << "link to a FIFO"
                                    << "a FIFO";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero"
                                       << "a character device";
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

    // After a run that wrote into home: the settings database still opens and holds the mask
    // and exactly these error rows; a planted link's other target still holds its text.
    static void checkUntouched(const Home& home, const QString& target, const QStringList& rows) {
        QCOMPARE(QFileInfo(databaseOf(home)).isSymLink(), false);
        QCOMPARE(logRows(), errorRows(rows));
        QCOMPARE(maskexchange::composeExport("HOUT01").status, maskexchange::Status::Ok);
        if (target != databaseOf(home))
            QCOMPARE(readFile(target), QByteArray("the user's own text"));
    }

private Q_SLOTS:
    void plantedLinkInFileForm_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to the settings database") << "settings database";
        QTest::newRow("link to another file") << "another file";
    }
    void plantedLinkInFileForm() {
        QFETCH(QString, kind);
        Home home;
        prepareHome(home);
        const QString output = home.path() + "/out.xml";
        const QString target = plantLink(kind, output, home);
        QVERIFY(!target.isEmpty());
        const Run r = run({kExamplePdf, "-m", "HOUT01", "-o", output}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row =
            "Cannot write file / file 1 / factuur-2026-0042.pdf: " + output + " is a link";
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QVERIFY(QFileInfo(output).isSymLink());
        checkUntouched(home, target, {row});
    }

    // The output name is the invoice number, printed on the invoice: it can be guessed.
    void plantedLinkInFolderForm_data() { plantedLinkInFileForm_data(); }
    void plantedLinkInFolderForm() {
        QFETCH(QString, kind);
        Home home;
        prepareHome(home);
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"factuur.pdf"}, &in, &out));
        const QString target = plantLink(kind, out + "/2026-0042.xml", home);
        QVERIFY(!target.isEmpty());
        const Run r = run({in, "-m", "HOUT01", "-f", out}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row =
            "Cannot write file / file 1 / factuur.pdf: " + out + "/2026-0042.xml is a link";
        QVERIFY2(r.err.contains(row), qPrintable(r.err));
        QCOMPARE(entries(out), QStringList{"2026-0042.xml"});
        QVERIFY(QFileInfo(out + "/2026-0042.xml").isSymLink());
        checkUntouched(home, target, {row});
    }

    // "Split PDF" writes page files with names anyone can tell in advance.
    void plantedLinkAmongSplitPages() {
        QTemporaryDir dir;
        const QString precious = dir.filePath("precious.txt");
        QVERIFY(writeFile(precious, "the user's own text"));
        const QString folder = dir.filePath("pages");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(precious, folder + "/Pagina0001.pdf"));
        PDFTOOLS tools;
        tools.OpenPDF(kExamplePdf);
        QVERIFY(tools.read().ok());
        const pagefiles::PageResult page =
            pagefiles::writePage(tools, 0, folder, identityOf(kExamplePdf));
        QCOMPARE(page.status, pagefiles::PageResult::Status::WriteFailed);
        QCOMPARE(page.reason, folder + "/Pagina0001.pdf is a link");
        QCOMPARE(readFile(precious), QByteArray("the user's own text"));
        QVERIFY(QFileInfo(folder + "/Pagina0001.pdf").isSymLink());
        QCOMPARE(entries(folder), QStringList{"Pagina0001.pdf"});
    }

    void plantedLinkAtMaskExport() {
        Home home;
        prepareHome(home);
        const QString file = home.path() + "/Masker.mask";
        const QString target = plantLink("another file", file, home);
        QVERIFY(!target.isEmpty());
        const maskexchange::ExportData r = maskexchange::exportMask("HOUT01", file);
        QCOMPARE(r.status, maskexchange::Status::FileError);
        QVERIFY2(r.detail.endsWith("is a link"), qPrintable(r.detail));
        QCOMPARE(readFile(target), QByteArray("the user's own text"));
    }

    // A settings database that is no file: the start fails at once with its cause.
    void databaseThatIsNoFile_data() { specialKinds(); }
    void databaseThatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        Home home;
        prepareHome(home);
        QVERIFY(plantSpecial(kind, databaseOf(home)));
        const Run r = run({kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY2(r.finished, "the start blocked");
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.startsWith("brunvelt: ") && r.err.contains(databaseOf(home)) &&
                     r.err.contains(what) && r.err.count('\n') == 1,
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(home.path() + "/x.xml"));
    }

    void keyFileThatIsNoFile_data() { specialKinds(); }
    void keyFileThatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        Home home;
        prepareHome(home);
        const QString keyFile = home.configHome() + "/Brunvelt/main.key";
        QVERIFY(plantSpecial(kind, keyFile));
        const Run r = run({kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY2(r.finished, "the start blocked");
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.startsWith("brunvelt: ") && r.err.contains(keyFile) && r.err.contains(what),
                 qPrintable(r.err));
    }

    // The mask import answers at once, naming the file and what it is.
    void maskFileThatIsNoFile_data() { specialKinds(); }
    void maskFileThatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        Home home;
        prepareHome(home);
        const QString file = home.path() + "/Masker.mask";
        QVERIFY(plantSpecial(kind, file));
        const maskexchange::ImportResult r = maskexchange::importMask(file);
        QCOMPARE(r.status, maskexchange::Status::FileError);
        QCOMPARE(r.detail, "the file \"" + file + "\" cannot be read: " + what);
        QCOMPARE(maskexchange::composeExport("HOUT02").status, maskexchange::Status::MaskNotFound);
    }

    void maskFileTooLarge() {
        Home home;
        prepareHome(home);
        const QString file = home.path() + "/Masker.mask";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(maskfile::kMaxFileBytes + 1)); // sparse: no real disk space
        f.close();
        const maskexchange::ImportResult r = maskexchange::importMask(file);
        QCOMPARE(r.status, maskexchange::Status::FileError);
        QVERIFY2(r.detail.contains("more than"), qPrintable(r.detail));
    }

    // The PDF that "Split PDF" or a multi-invoice run cuts up.
    void pdfToSplitThatIsNoFile_data() { specialKinds(); }
    void pdfToSplitThatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("facturen.pdf");
        QVERIFY(plantSpecial(kind, pdf));
        PDFTOOLS tools;
        tools.OpenPDF(pdf);
        const PdfResult read = tools.read();
        QVERIFY(!read.ok());
        QVERIFY2(read.reason.contains(what), qPrintable(read.reason));
    }

    // Invoice numbers that show nothing, or show something else than they are, in a file name.
    void invisibleInvoiceNumbers_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("fileName"); // "" when no file may be written
        QTest::newRow("zero-width space and byte-order mark")
            << QString::fromUtf8("\u200b\ufeff") << "";
        QTest::newRow("combining marks alone") << QString::fromUtf8("\u0301\u0308") << "";
        QTest::newRow("right-to-left override")
            << QString::fromUtf8("INV\u202efdp.exe") << "INVfdp.exe.xml";
        QTest::newRow("accented number kept")
            << QString::fromUtf8("Fa\u0308k-1") << "Fa\u0308k-1.xml";
    }
    void invisibleInvoiceNumbers() {
        QFETCH(QString, number);
        QFETCH(QString, fileName);
        Home home;
        prepareHome(home, {"SET|INVNR|" + number});
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"factuur.pdf"}, &in, &out));
        const Run r = run({in, "-m", "HOUT01", "-f", out}, home);
        QVERIFY(r.finished);
        if (fileName.isEmpty()) {
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(entries(out), QStringList());
            const QStringList rows = logRows();
            QCOMPARE(rows.size(), 1);
            QVERIFY2(rows.first().startsWith("ERROR|HOUT01|Invalid file name / file 1 / "
                                             "factuur.pdf: output file name \".xml\""),
                     qPrintable(rows.first()));
        } else {
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(entries(out), QStringList{fileName});
            // The document itself keeps the number as the invoice prints it.
            QCOMPARE(invoiceId(readFile(out + "/" + fileName)), number);
        }
    }

    // Once the output has its name, the name is on disk before the run reports: the folder is
    // synced after the last rename into it, once per run, and every file before its rename.
    void newNamesAreSynced_data() {
        QTest::addColumn<bool>("folderForm");
        QTest::newRow("file form") << false;
        QTest::newRow("folder form") << true;
    }
    void newNamesAreSynced() {
        QFETCH(bool, folderForm);
        Home home;
        prepareHome(home);
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(out));
        const QString record = home.path() + "/record.txt";
        const QList<QPair<QString, QString>> recorder{
            {"LD_PRELOAD", QStringLiteral(BRUNVELT_SYNC_RECORDER)},
            {"BRUNVELT_SYNC_RECORD", record},
            {"BRUNVELT_SYNC_RECORD_INODES", "1"}};
        QStringList arguments{kExamplePdf, "-m", "HOUT01", "-o", out + "/x.xml"};
        if (folderForm) {
            QVERIFY(QDir().mkpath(home.path() + "/in"));
            for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
                QVERIFY(QFile::copy(kExamplePdf, home.path() + "/in/" + name));
            arguments = QStringList{home.path() + "/in", "-m", "HOUT01", "-f", out};
        }
        const Run r = run(arguments, home, recorder);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        const QString folder = QFileInfo(out).canonicalFilePath();
        const QString output = folder + (folderForm ? "/2026-0042.xml" : "/x.xml");
        // Each line as its call and path, and the inode of the file it concerns.
        QStringList lines;
        QList<QString> inodes;
        for (const QString& line : QString::fromUtf8(readFile(record)).split(u'\n')) {
            const qsizetype at = line.lastIndexOf(" inode ");
            lines << (at < 0 ? line : line.left(at));
            inodes << (at < 0 ? QString() : line.mid(at + 7));
        }
        QList<qsizetype> named; // the lines that gave the output its name
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i] == "rename " + output || lines[i] == "link " + output)
                named << i;
        }
        QCOMPARE(named.size(), folderForm ? 3 : 1);
        // The folder is synced after the last name was put in place, and once per run.
        QCOMPARE(lines.mid(named.last() + 1).count("fsync " + folder), 1);
        QCOMPARE(lines.count("fsync " + folder), 1);
        // Each file was synced before it took the output's name, while it had none or a hidden
        // temporary one of its own (from which it was linked in or renamed); in a folder run
        // perhaps long before, on the worker that wrote it ahead.
        const QString temporary =
            QRegularExpression::escape(folder) + R"(/\.brunvelt-[A-Za-z0-9]{10}\.tmp)";
        const QRegularExpression syncedAside("^fsync (" + temporary + "|" +
                                             QRegularExpression::escape(folder) +
                                             R"(/#\d+ \(deleted\)))" + "$");
        for (const qsizetype i : named) {
            qsizetype synced = i - 1;
            while (synced >= 0 &&
                   !(inodes[synced] == inodes[i] && lines[synced].startsWith("fsync ")))
                --synced;
            QVERIFY2(synced >= 0 && syncedAside.match(lines[synced]).hasMatch(),
                     qPrintable(lines.mid(0, i + 1).join(u'\n')));
        }
        QCOMPARE(entries(out), QStringList{folderForm ? "2026-0042.xml" : "x.xml"});
    }

    // A disk that fails to keep the output's folder: the new name could be lost in a power cut,
    // so the run does not report the invoice as done.
    void outputFolderThatCannotBeSynced_data() {
        QTest::addColumn<bool>("folderForm");
        QTest::newRow("file form") << false;
        QTest::newRow("folder form") << true;
    }
    void outputFolderThatCannotBeSynced() {
        QFETCH(bool, folderForm);
        Home home;
        prepareHome(home);
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(out));
        const QString folder = QFileInfo(out).canonicalFilePath();
        QStringList arguments{kExamplePdf, "-m", "HOUT01", "-o", out + "/x.xml"};
        if (folderForm) {
            QVERIFY(QDir().mkpath(home.path() + "/in"));
            QVERIFY(QFile::copy(kExamplePdf, home.path() + "/in/a.pdf"));
            arguments = QStringList{home.path() + "/in", "-m", "HOUT01", "-f", out};
        }
        const Run r = run(arguments, home,
                          {{"LD_PRELOAD", QStringLiteral(BRUNVELT_SYNC_RECORDER)},
                           {"BRUNVELT_SYNC_FAIL", folder}});
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString said =
            folderForm ? "the output folder cannot be synced: " + folder + ": Input/output error"
                       : out + "/x.xml was written, but its folder cannot be synced: "
                               "Input/output error";
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QCOMPARE(entries(out), QStringList{folderForm ? "2026-0042.xml" : "x.xml"});
    }

    // A write that fails says why, in the row and on stderr, in the system's English words
    // whatever the locale. A full disk is a small file system of its own where the test may
    // mount one, else the recorder fails the writes into the folder as a full disk does.
    void failedWriteSaysWhy_data() {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("folderForm");
        QTest::addColumn<QString>("locale");
        QTest::newRow("parent is a file") << "parent is a file" << false << "";
        QTest::newRow("parent is a file, Dutch locale")
            << "parent is a file" << false << "nl_NL.UTF-8";
        QTest::newRow("full disk, file form") << "full disk" << false << "";
        QTest::newRow("full disk, folder form") << "full disk" << true << "";
        QTest::newRow("full disk, Dutch locale") << "full disk" << true << "nl_NL.UTF-8";
    }
    void failedWriteSaysWhy() {
        QFETCH(QString, problem);
        QFETCH(bool, folderForm);
        QFETCH(QString, locale);
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QFile::copy(kExamplePdf, in + "/factuur.pdf"));
        const QString target = out + (folderForm ? "/2026-0042.xml" : "/x.xml");
        QList<QPair<QString, QString>> extra;
        if (!locale.isEmpty())
            extra << qMakePair(QString("LC_ALL"), locale);
        std::unique_ptr<testsupport::SmallTmpfs> disk;
        QString cause = "No space left on device";
        if (problem == "parent is a file") {
            QVERIFY(writeFile(out, "a file, not a folder"));
            cause = "Not a directory";
        } else {
            QVERIFY(QDir().mkpath(out));
            disk = std::make_unique<testsupport::SmallTmpfs>(out, 64);
            QVERIFY(writeFile(target, "old content"));
            if (disk->mounted()) {
                QVERIFY(testsupport::SmallTmpfs::fill(out + "/filler"));
            } else {
                qInfo("no file system can be mounted here: the writes fail as on a full disk");
                extra << qMakePair(QString("LD_PRELOAD"), QString(BRUNVELT_SYNC_RECORDER))
                      << qMakePair(QString("BRUNVELT_WRITE_FAIL"),
                                   QFileInfo(out).canonicalFilePath());
            }
        }
        const QStringList before = QFileInfo(out).isDir() ? entries(out) : QStringList();
        const Run r = folderForm ? run({in, "-m", "HOUT01", "-f", out}, home, extra)
                                 : run({kExamplePdf, "-m", "HOUT01", "-o", target}, home, extra);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row =
            QString("Cannot write file / file 1 / %1: %2: %3")
                .arg(folderForm ? "factuur.pdf" : "factuur-2026-0042.pdf", target, cause);
        if (folderForm)
            QVERIFY2(r.err.startsWith("brunvelt: ") && r.err.endsWith(row + "\n"),
                     qPrintable(r.err));
        else
            QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        if (QFileInfo(out).isDir()) {
            QCOMPARE(readFile(target), QByteArray("old content"));
            QCOMPARE(entries(out), before);
        }
    }

    // Every name the file system takes is written: 255 bytes, the longest, and as long with the
    // output already there.
    void longestOutputName_data() {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new") << false;
        QTest::newRow("replacing") << true;
    }
    void longestOutputName() {
        QFETCH(bool, replacing);
        Home home;
        prepareHome(home);
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(out));
        const QString name = QString(251, u'a') + ".xml";
        if (replacing)
            QVERIFY(writeFile(out + "/" + name, "old content"));
        const Run r = run({kExamplePdf, "-m", "HOUT01", "-o", "out/" + name}, home);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(entries(out), QStringList{name});
        QCOMPARE(invoiceId(readFile(out + "/" + name)), QString("2026-0042"));
    }
};

BRUNVELT_TEST_MAIN(TestHostileFiles)
#include "test_hostilefiles.moc"
