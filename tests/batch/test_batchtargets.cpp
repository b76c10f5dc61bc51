// What the batch mode writes to, with the real program on real PDFs: never over its input, by
// whatever name the output leads to it; never its own outputs taken for invoices where the
// output folder is the input folder; output names that are not UTF-8 refused, not written under
// another name; and invoice numbers too long for a name never sharing one.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "app/outputname.h"
#include "batchfixture.h"
#include "programrun.h"
#include "testsupport.h"
#include "variedfolder.h"

#include <QProcess>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;
using namespace programrun;
using variedfolder::kFiveOutputs;
using variedfolder::kSixInvoices;
using variedfolder::sixInvoices;

namespace {

const QString kIsTheInput = QStringLiteral(" is the input file, under this or another name");

// The real program with arguments handed over as bytes, the way a shell hands them over (a
// QString could not hold a name that is not UTF-8), in home.
Run runWithBytes(const QList<QByteArray>& arguments, const Home& home,
                 const QProcessEnvironment& environment = {}) {
    // Every byte written as printf's octal escape: the script itself stays ASCII.
    QByteArray script = "exec \"$0\"";
    for (const QByteArray& argument : arguments) {
        QByteArray octal;
        for (const char c : argument)
            octal += "\\" + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        script += " \"$(printf '" + octal + "')\"";
    }
    return run("/bin/sh", {"-c", QString::fromLatin1(script), kProgram}, home, 240000, {},
               environment);
}

QList<QByteArray> encoded(const QStringList& arguments) {
    QList<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes << QFile::encodeName(a);
    return bytes;
}

// The names in folder (its name as bytes) as the system holds them, bytes and all, sorted.
QList<QByteArray> rawEntries(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return {"(cannot be read)"};
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class TestBatchTargets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { folderconversion::setBetweenItemsForTesting({}); }

    // -o naming the input itself, by any path or link: refused, the input as it was, exit 1, a
    // row in the log. A hard link is another name of the same file and is refused as well.
    void outputIsTheInput_data() {
        QTest::addColumn<QString>("output"); // @ is the home folder
        QTest::newRow("the same name") << "@/in/a.pdf";
        QTest::newRow("another spelling") << "@/in/../in/./a.pdf";
        QTest::newRow("relative to the working folder") << "in/a.pdf";
        QTest::newRow("through a linked folder") << "@/in-link/a.pdf";
        QTest::newRow("a symbolic link to the input") << "@/in/link.pdf";
        QTest::newRow("a hard link to the input") << "@/in/hard.pdf";
    }
    void outputIsTheInput() {
        QFETCH(QString, output);
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a.pdf"));
        QCOMPARE(::symlink("in", QFile::encodeName(home.path() + "/in-link").constData()), 0);
        QCOMPARE(::symlink("a.pdf", QFile::encodeName(in + "/link.pdf").constData()), 0);
        QCOMPARE(::link(QFile::encodeName(in + "/a.pdf").constData(),
                        QFile::encodeName(in + "/hard.pdf").constData()),
                 0);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(in + "/a.pdf").constData(), &before), 0);
        output.replace("@", home.path());

        const Run r = runWithBytes(encoded({in + "/a.pdf", "-m", "HOUT01", "-o", output}), home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "Cannot write file / file 1 / a.pdf: " + output + kIsTheInput;
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(readFile(in + "/a.pdf"), readFile(kExamplePdf));
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(in + "/a.pdf").constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2)); // a.pdf and hard.pdf, nothing made or taken away
        QCOMPARE(QFileInfo(in + "/link.pdf").symLinkTarget(), in + "/a.pdf");
        QCOMPARE(entries(in), (QStringList{"a.pdf", "hard.pdf", "link.pdf"}));
    }

    // The input comes under the output's name after the writer looked at the name and before its
    // new file takes it (another process moves it there): the move is seen right before the
    // name is taken, the output is refused and the input stays whole under its new name. On a
    // file system with and without unnamed files, onto a name that held a file and one that did
    // not.
    void inputMovedUnderTheOutputMeanwhile_data() {
        QTest::addColumn<bool>("unnamedFiles");
        QTest::addColumn<bool>("outputExists");
        QTest::newRow("unnamed file, new name") << true << false;
        QTest::newRow("unnamed file, name in use") << true << true;
        QTest::newRow("named file, new name") << false << false;
        QTest::newRow("named file, name in use") << false << true;
    }
    void inputMovedUnderTheOutputMeanwhile() {
        QFETCH(bool, unnamedFiles);
        QFETCH(bool, outputExists);
        Home home;
        prepareHome(home);
        const QString input = home.path() + "/a.pdf";
        const QString out = home.path() + "/out";
        const QString output = out + "/result.xml";
        QVERIFY(QFile::copy(kExamplePdf, input));
        QVERIFY(QDir().mkpath(out));
        if (outputExists)
            QVERIFY(writeFile(output, "old content"));

        QProcessEnvironment env = home.environment();
        env.insert("LD_PRELOAD", QStringLiteral(BRUNVELT_SYNC_RECORDER));
        env.insert("BRUNVELT_MOVE_FROM", input);
        env.insert("BRUNVELT_MOVE_TO", output);
        if (!unnamedFiles)
            env.insert("BRUNVELT_NO_TMPFILE", "1");
        const Run r = runWithBytes(encoded({input, "-m", "HOUT01", "-o", output}), home, env);
        QVERIFY(r.finished);
        QVERIFY2(!QFileInfo::exists(input), "the move did not happen");
        QCOMPARE(r.exitCode, 1);
        const QString row = "Cannot write file / file 1 / a.pdf: " + output + kIsTheInput;
        QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(readFile(output), readFile(kExamplePdf));
        QCOMPARE(entries(out), QStringList{"result.xml"}); // no temporary file left
    }

    // -f into the folder it reads, by its own name, another spelling or a link to it: every
    // invoice is converted once, and none of the files the run writes is taken as an item.
    void outputFolderIsTheInputFolder_data() {
        QTest::addColumn<QString>("output"); // @ is the input folder
        QTest::newRow("the same folder") << "@";
        QTest::newRow("another spelling") << "@/../map/.";
        QTest::newRow("a link to it") << "@-link";
    }
    void outputFolderIsTheInputFolder() {
        QFETCH(QString, output);
        Home home;
        prepareHome(home);
        const QString folder = home.path() + "/map";
        QVERIFY(sixInvoices(folder));
        QCOMPARE(::symlink("map", QFile::encodeName(folder + "-link").constData()), 0);
        QMap<QString, QByteArray> invoices;
        for (const QString& name : kSixInvoices)
            invoices.insert(name, readFile(folder + "/" + name));

        const Run r = runWithBytes(
            encoded({folder, "-m", "HOUT01", "-f", output.replace("@", folder)}), home);
        QVERIFY(r.finished);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(logRows(), QStringList());
        QCOMPARE(entries(folder), kSixInvoices + kFiveOutputs);
        for (const QString& name : kSixInvoices)
            QCOMPARE(readFile(folder + "/" + name), invoices[name]);
        QCOMPARE(readFile(folder + "/2026-0042.xml"), readFile(kExampleXml));
        // The later invoice of one number wins, as in any other output folder.
        QVERIFY(readFile(folder + "/2026-0101.xml").contains("Slagerij"));
    }

    // Files that others put into the folder while the run writes into it are still taken along,
    // whatever they are called: an invoice, and a copy of one of the run's outputs (a file of its
    // own, not an invoice). An output whose permissions a tool changes meanwhile is still the
    // run's own. (In this process, so that all this happens between two items for certain.)
    void filesOthersAddAreTakenAlong() {
        Home home;
        prepareHome(home);
        const QString folder = home.path() + "/map";
        QVERIFY(sixInvoices(folder));
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done == 2) {
                QFile::copy(kExamplePdf, folder + "/9 nieuw.pdf");
                QFile::copy(folder + "/2026-0043.xml", folder + "/3 kopie.xml");
                ::chmod(QFile::encodeName(folder + "/2026-0042.xml").constData(), 0600);
            }
        });
        const batchmode::Outcome o = runFolderHere(folder, folder);
        folderconversion::setBetweenItemsForTesting({});
        QCOMPARE(o.items, qint64(8));
        QCOMPARE(o.converted, qint64(7));
        QCOMPARE(o.exitCode, 1);
        const QString row = "No text from PDF / file 7 / 3 kopie.xml: " + kNoPdf;
        QCOMPARE(o.message, "1 of 8 items not converted, the first: " + row);
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(entries(folder),
                 (kSixInvoices + kFiveOutputs + QStringList{"3 kopie.xml", "9 nieuw.pdf"}));
    }

    // An item whose output would take its own name (a PDF named after its invoice number, with
    // ".xml"): refused with its row, the item kept.
    void itemItsOutputWouldReplace() {
        Home home;
        prepareHome(home);
        const QString folder = home.path() + "/map";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(kExamplePdf, folder + "/2026-0042.xml"));
        const Run r = runWithBytes(encoded({folder, "-m", "HOUT01", "-f", folder}), home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        const QString row = "Cannot write file / file 1 / 2026-0042.xml: " + folder +
                            "/2026-0042.xml" + kIsTheInput;
        QCOMPARE(r.err, "brunvelt: 1 of 1 items not converted, the first: " + row + "\n");
        QCOMPARE(logRows(), errorRows({row}));
        QCOMPARE(readFile(folder + "/2026-0042.xml"), readFile(kExamplePdf));
        QCOMPARE(entries(folder), QStringList{"2026-0042.xml"});
    }

    // Invoice numbers that share their first 272 bytes, longer than a name may be: each number
    // its own file, named by the part that fits and digits of the whole number, the XML holding
    // the number as printed; the two invoices of one number still share one file, the later one
    // winning.
    void longNumbersStayApart() {
        const QString prefix = QString::fromUtf8("Lange-factuurnummer-ÆØÅ-é-€-").repeated(8);
        QCOMPARE(prefix.toUtf8().size(), 272);
        Home home;
        prepareHome(home, {"SET|INVNR|" + prefix + "[INVNR]"});
        const QString in = home.path() + "/in";
        const QString out = home.path() + "/out";
        QVERIFY(sixInvoices(in));
        QVERIFY(QDir().mkpath(out));

        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home, 240000);
        QVERIFY(r.finished);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(logRows(), QStringList());
        QStringList expected;
        for (const QString& output : kFiveOutputs) {
            const QString number = prefix + output.chopped(4);
            const QString name = outputname::safeXmlFileName(number).fileName;
            QVERIFY(name.toUtf8().size() <= outputname::kMaxNameBytes);
            QCOMPARE(invoiceId(readFile(out + "/" + name)), number);
            expected << name;
        }
        expected.sort();
        QCOMPARE(entries(out), expected);
        QVERIFY(readFile(out + "/" + outputname::safeXmlFileName(prefix + "2026-0101").fileName)
                    .contains("Slagerij"));
    }

    // An output named in bytes that are not UTF-8 cannot be written under its own name: refused
    // before anything is read or written, as an input so named is, with the input's exit code of
    // the same form. Two such names can therefore never write one file.
    void outputNameNotUtf8_data() {
        QTest::addColumn<bool>("folderForm");
        QTest::addColumn<QByteArray>("target"); // below the home folder
        QTest::newRow("output file") << false << QByteArray("out/caf\xe9.xml");
        QTest::newRow("output file, other byte") << false << QByteArray("out/caf\xe8.xml");
        QTest::newRow("output file in such a folder") << false << QByteArray("out/d\xe9/a.xml");
        QTest::newRow("output folder") << true << QByteArray("out/d\xe9");
        QTest::newRow("output folder ending in a lead byte") << true << QByteArray("out/d\xc3");
    }
    void outputNameNotUtf8() {
        QFETCH(bool, folderForm);
        QFETCH(QByteArray, target);
        Home home;
        prepareHome(home);
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"factuur.pdf"}, &in, &out));
        const QByteArray home8 = QFile::encodeName(home.path());
        const QByteArray targetPath = home8 + "/" + target;
        // The folders the target names exist, so nothing but the name can stand in the way.
        const QByteArray folder =
            folderForm ? targetPath : targetPath.left(targetPath.lastIndexOf('/'));
        QCOMPARE(::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST, true);
        // A name the temporary folder's cleanup cannot spell.
        const auto removeFolder = qScopeGuard([&] { ::rmdir(folder.constData()); });
        const QList<QByteArray> outBefore = rawEntries(QFile::encodeName(out));

        const QByteArray input = QFile::encodeName(folderForm ? in : in + "/factuur.pdf");
        const Run r =
            runWithBytes({input, "-m", "HOUT01", folderForm ? "-f" : "-o", targetPath}, home);
        QVERIFY(r.finished);
        const QString shown = QString::fromUtf8(targetPath); // as far as it can be spelled
        if (folderForm) {
            QCOMPARE(r.exitCode, 3);
            QCOMPARE(r.err, "brunvelt: output folder name is not valid UTF-8: " + shown + "\n");
            QCOMPARE(logRows(), QStringList());
            QCOMPARE(rawEntries(folder), QList<QByteArray>());
        } else {
            QCOMPARE(r.exitCode, 1);
            const QString row = "Invalid file name / file 1 / factuur.pdf: output file name is "
                                "not valid UTF-8: " +
                                shown;
            QCOMPARE(r.err, "brunvelt: not converted: " + row + "\n");
            QCOMPARE(logRows(), errorRows({row}));
            QCOMPARE(rawEntries(folder),
                     folder == QFile::encodeName(out) ? outBefore : QList<QByteArray>());
        }
        // Nothing written under the name Qt would make of it either.
        QCOMPARE(rawEntries(QFile::encodeName(out)), outBefore);
        QCOMPARE(entries(in), QStringList{"factuur.pdf"});
        QCOMPARE(readFile(in + "/factuur.pdf"), readFile(kExamplePdf));
    }
};

BRUNVELT_TEST_MAIN(TestBatchTargets)
#include "test_batchtargets.moc"
