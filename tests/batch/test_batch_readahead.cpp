// The batch mode's folder run while its folder changes, and the text of the next items read ahead
// while one converts: what such a run gives is what a run that reads each item at its turn gives.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "batchfixture.h"
#include "core/inputfile.h"
#include "core/outputfolder.h"
#include "core/threadstart.h"
#include "core/workfolder.h"
#include "programrun.h"
#include "smalltmpfs.h"
#include "testsupport.h"
#include "tools/pdffixture.h"
#include "variedfolder.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;
using namespace programrun;
using namespace std::chrono_literals;

namespace {

bool recorderLoaded() {
    return qgetenv("LD_PRELOAD").contains("syncrecorder");
}

// The descriptors this process holds open on folder or on anything in it, and on anything whose
// path begins as folder's does (the folder moved to "<folder> elders", or removed: "<folder>
// (deleted)"; a file without a name in it: "<folder>/#<inode> (deleted)" to the system).
qsizetype descriptorsInto(const QString& folder) {
    const QString path = QFileInfo(QFileInfo(folder).absolutePath()).canonicalFilePath() + "/" +
                         QFileInfo(folder).fileName();
    qsizetype open = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::Files))
        open += QFile::symLinkTarget("/proc/self/fd/" + fd).startsWith(path) ? 1 : 0;
    return open;
}

// A folder run of in into the folder "out" of home (made here), as the batch mode asks for one,
// with commands.
folderconversion::Request folderRequest(const Home& home, const QString& in,
                                        const QStringList& commands) {
    folderconversion::Request request;
    request.folder = in;
    request.snapshot.commands = commands;
    request.snapshot.maskId = "HOUT01";
    request.snapshot.target = home.path() + "/out";
    QDir().mkpath(request.snapshot.target);
    request.bBatch = true;
    request.bNaarmap = true;
    return request;
}

// A folder run whose mask takes long for the invoices numbered 2026-0043 alone (it works until
// its limit), over a folder "in" of home: the example (2026-0042) as a.pdf, then a copy of
// 2026-0043 under each of costly.
bool costlyRun(const Home& home, const QStringList& costly, folderconversion::Request* request) {
    const QStringList lines{"IF|INVNR|EQUAL|2026-0043",
                            "LOOP",
                            "LOOP",
                            "LOOP",
                            "SET|X|y",
                            "ENDLOOP|X|EQUAL|z",
                            "ENDLOOP|X|EQUAL|z",
                            "ENDLOOP|X|EQUAL|z",
                            "ENDIF"};
    prepareHome(home, lines);
    const QString in = home.path() + "/in";
    if (!QDir().mkpath(in) || !QFile::copy(kExamplePdf, in + "/a.pdf"))
        return false;
    for (const QString& name : costly) {
        if (!QFile::copy(variedfolder::kOffice + "factuur-2026-0043.pdf", in + "/" + name))
            return false;
    }
    *request = folderRequest(home, in, maskfile::decode(exampleMaskWith(lines)).mask.Commando);
    return true;
}

// The work folder's entries but its lock: what a run left there.
QStringList workLeft() {
    QStringList left = entries(workfolder::path());
    left.removeOne("lock");
    return left;
}

// The threads of this process.
qsizetype threadCount() {
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

class TestBatchReadAhead : public QObject {
    Q_OBJECT

    QTemporaryDir m_varied; // the varied invoices, made once
    bool m_variedMade = false;

private Q_SLOTS:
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

    // The documents of the next items are made ahead as well, and their outputs written ahead
    // without a name, while the run delivers one: the outputs are byte for byte and the rows in
    // content and order what a run that converts each item at its turn gives, with items that
    // fail, copy-protected PDFs, a mask that reaches its limit, two invoices of one number, and
    // items changed after their documents were made, which are converted anew. With no room for
    // documents the text alone is read ahead, and on a file system that makes no file without a
    // name no output is written ahead, with the same results. No work file, no other file in the
    // output folder and no descriptor is left.
    void documentsMadeAheadGiveTheSameResults() {
        if (!m_varied.isValid() ||
            (!m_variedMade && !(m_variedMade = variedfolder::make(m_varied.filePath("bron")))))
            QSKIP("qpdf is not at hand to make the invoices");
        Home home;
        // The mask reaches a limit on the invoices numbered 2026-0101 alone.
        prepareHome(home, {"IF|INVNR|EQUAL|2026-0101", "SET|V|ab", "LOOP", "SET|V|[V][V]",
                           "ENDLOOP|V|EQUAL|z", "ENDIF"});
        const QString locked = home.path() + "/locked.pdf";
        QVERIFY(pdffixture::runTool("qpdf", {"--encrypt", "", "eigenaar", "256", "--extract=n",
                                             "--", kExamplePdf, locked}));
        const QByteArray other = readFile(variedfolder::kOffice + "factuur-2026-0043.pdf");
        QVERIFY(!other.isEmpty());
        const QString limit = "a value of more than 4194304 characters";
        const QStringList expectedRows = errorRows({
            "Mask stopped / file 1 / a 0101.pdf: " + limit,
            "No textcopy permission PDF  b 0102.pdf",
            "No invoicenumber / file 2 / b 0102.pdf",
            "No textcopy permission PDF  d beveiligd.pdf",
            "No invoicenumber / file 4 / d beveiligd.pdf",
            "No text from PDF / file 5 / e notities.txt: pdfinfo failed with exit code 1: Syntax "
            "Error: Couldn't read xref table",
            "Mask stopped / file 6 / f 0101 tweede.pdf: " + limit,
            "No text from PDF / file 7 / g map: the PDF cannot be read: a folder",
            "Not a regular file / file 15 / o pijp: a FIFO",
        });
        const QStringList changed{"b 0102.pdf", "c zonder datum.pdf"};
        // The invoices whose outputs are written ahead, where they are: b's for the invoice it
        // was before it changed, which is never named; c's for the one it became, read again at
        // its turn.
        const QStringList written{"b 0102.pdf",  "c zonder datum.pdf", "h 0103.pdf",
                                  "i1 0042.pdf", "i2 0042.pdf",        "i3 0042.pdf",
                                  "i4 0042.pdf", "i5 0042.pdf",        "i6 0042.pdf"};
        struct Variant {
            const char* name;
            int workers;
            qint64 documentBytes;
            bool unnamedFiles = true;
        };
        QMap<QString, QByteArray> first;
        for (const Variant v : {Variant{"each at its turn", 0, ReadAhead::kDocumentBytes},
                                Variant{"two workers", 2, ReadAhead::kDocumentBytes},
                                Variant{"four workers", 4, ReadAhead::kDocumentBytes},
                                Variant{"four workers, the text alone", 4, 0},
                                Variant{"four workers, no file without a name", 4,
                                        ReadAhead::kDocumentBytes, false}}) {
            if (!v.unnamedFiles && !recorderLoaded())
                continue; // the recorder refuses unnamed files, as such a file system does
            const QString in = home.path() + "/in " + v.name;
            const QString out = home.path() + "/out " + v.name;
            QVERIFY(variedfolder::copy(m_varied.filePath("bron"), in));
            QVERIFY(QDir().mkpath(out));
            clearLog();
            ReadAheadWatch watch;
            bool allRead = true;
            bool changesMade = false;
            folderconversion::setReadAheadWorkersForTesting(v.workers);
            ReadAhead::setDocumentBytesForTesting(v.documentBytes);
            folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
                if (done != 1)
                    return;
                if (v.workers > 0)
                    allRead = watch.waitFor(changed, 240s);
                // b: another file put in its place; c: written over in place.
                QFile::copy(locked, in + "/b.new");
                const bool renamed =
                    ::rename(QFile::encodeName(in + "/b.new").constData(),
                             QFile::encodeName(in + "/b 0102.pdf").constData()) == 0;
                changesMade = renamed && writeFile(in + "/c zonder datum.pdf", other);
            });
            if (!v.unnamedFiles)
                qputenv("BRUNVELT_NO_TMPFILE", "1");
            const batchmode::Outcome o = runFolderHere(in, out);
            qunsetenv("BRUNVELT_NO_TMPFILE");
            folderconversion::setBetweenItemsForTesting({});
            folderconversion::setReadAheadWorkersForTesting(-1);
            ReadAhead::setDocumentBytesForTesting(ReadAhead::kDocumentBytes);
            QVERIFY2(allRead, v.name);
            QVERIFY(changesMade);
            QCOMPARE(descriptorsInto(out), 0);
            if (v.workers > 0) {
                const QStringList documents = watch.documents();
                for (const QString& name : changed)
                    QVERIFY2(documents.contains(name) == (v.documentBytes > 0), v.name);
                const bool ahead = v.documentBytes > 0 && v.unnamedFiles;
                const QStringList outputs = watch.outputs();
                for (const QString& name : written)
                    QVERIFY2(outputs.contains(name) == ahead, qPrintable(name));
                // The invoices whose answers are no output: nothing is written ahead for them.
                for (const QString& name : outputs)
                    QVERIFY2(written.contains(name), qPrintable(name));
            }
            QCOMPARE(o.items, qint64(15));
            QCOMPARE(o.converted, qint64(8));
            QCOMPARE(logRows(), expectedRows);
            QStringList left = entries(workfolder::path());
            left.removeOne("lock");
            QCOMPARE(left, QStringList());
            const QMap<QString, QByteArray> made = variedfolder::contents(out);
            QCOMPARE(made.keys(), (QStringList{"2026-0042.xml", "2026-0043.xml", "2026-0103.xml"}));
            QCOMPARE(made["2026-0042.xml"], readFile(kExampleXml));
            if (first.isEmpty())
                first = made;
            else
                QVERIFY2(made == first, v.name);
        }
    }

    // The output of an item is written ahead, and its name changes before the item's turn: at
    // the turn the name is looked at again and the output takes it only as a save at that moment
    // would. A link, a folder or the input at the name is refused with the row a save gives (the
    // link stays, the input is never replaced); a file put there, or whose permissions changed,
    // is replaced and its permissions kept; an old output removed meanwhile leaves a new file
    // with the permissions of one. The other items are converted, and nothing else is left.
    void outputAheadMeetsItsNameChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("intoInput"); // the output folder is the input folder
        QTest::addColumn<int>("oldMode");    // of an output there before the run; 0: none
        QTest::addColumn<QString>("row");    // "" when the item is converted
        QTest::addColumn<int>("mode");       // of the output then; -1: that of a new file
        const QString at = "Cannot write file / file 2 / 1b.pdf: @/2026-0043.xml";
        const QString input = " is the input file, under this or another name";
        QTest::newRow("a link put at the name") << "link" << false << 0 << at + " is a link" << 0;
        QTest::newRow("a folder put at the name")
            << "folder" << false << 0 << at + ": Is a directory" << 0;
        QTest::newRow("a link to the input put at the name")
            << "input link" << false << 0 << at + input << 0;
        QTest::newRow("the input moved to the name, in the input folder")
            << "move" << true << 0
            << "Cannot write file / file 6 / 2026-0043.xml: @/2026-0043.xml" + input << 0;
        QTest::newRow("the input moved to the name in the output folder")
            << "move" << false << 0 << "" << 0;
        QTest::newRow("a file of other permissions put at the name")
            << "file 0600" << false << 0 << "" << 0600;
        QTest::newRow("the old output's permissions changed")
            << "chmod 0604" << false << 0640 << "" << 0604;
        QTest::newRow("the old output removed") << "remove" << false << 0640 << "" << -1;
    }
    void outputAheadMeetsItsNameChanged() {
        QFETCH(QString, change);
        QFETCH(bool, intoInput);
        QFETCH(int, oldMode);
        QFETCH(QString, row);
        QFETCH(int, mode);
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        const QString out = intoInput ? in : home.path() + "/out";
        QVERIFY(variedfolder::sixInvoices(in));
        QVERIFY(QDir().mkpath(out));
        const QString output = out + "/2026-0043.xml";
        const QByteArray name = QFile::encodeName(output);
        const QByteArray invoice = readFile(in + "/1b.pdf");
        if (oldMode != 0) {
            QVERIFY(writeFile(output, "old"));
            QCOMPARE(::chmod(name.constData(), mode_t(oldMode)), 0);
        }
        const QString elsewhere = home.path() + "/elders.xml";
        QVERIFY(writeFile(elsewhere, "not an output"));
        ReadAheadWatch watch;
        bool ahead = false;
        bool changed = false;
        folderconversion::setReadAheadWorkersForTesting(4);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done != 1)
                return;
            ahead = watch.waitForOutputs({"1b.pdf"}, 240s);
            if (change == "link")
                changed =
                    ::symlink(QFile::encodeName(elsewhere).constData(), name.constData()) == 0;
            else if (change == "folder")
                changed = QDir().mkpath(output);
            else if (change == "input link")
                changed =
                    ::symlink(QFile::encodeName(in + "/1b.pdf").constData(), name.constData()) == 0;
            else if (change == "move")
                changed = QFile::rename(in + "/1b.pdf", output);
            else if (change.startsWith("file "))
                changed = writeFile(output, "put there") &&
                          ::chmod(name.constData(), mode_t(change.mid(5).toInt(nullptr, 8))) == 0;
            else if (change.startsWith("chmod "))
                changed = ::chmod(name.constData(), mode_t(change.mid(6).toInt(nullptr, 8))) == 0;
            else if (change == "remove")
                changed = QFile::remove(output);
        });
        const batchmode::Outcome o = runFolderHere(in, out);
        folderconversion::setBetweenItemsForTesting({});
        folderconversion::setReadAheadWorkersForTesting(-1);
        QVERIFY2(ahead, "the output was not written ahead");
        QVERIFY(changed);
        QCOMPARE(descriptorsInto(out), 0);
        QCOMPARE(logRows(), row.isEmpty() ? QStringList() : errorRows({row.replace("@", out)}));
        // The input moved out of the input folder is no item any more.
        const qint64 items = change == "move" && !intoInput ? 5 : 6;
        QCOMPARE(o.items, items);
        QCOMPARE(o.converted, items - (row.isEmpty() ? 0 : 1));
        QStringList outputs{"2026-0042.xml", "2026-0043.xml", "2026-0101.xml", "2026-0102.xml",
                            "2026-0103.xml"};
        if (intoInput)
            outputs =
                variedfolder::kSixInvoices.mid(0, 1) + variedfolder::kSixInvoices.mid(2) + outputs;
        QCOMPARE(entries(out), outputs);
        if (change == "move") {
            QCOMPARE(readFile(output), invoice);
        } else if (change == "link" || change == "input link") {
            QVERIFY(QFileInfo(output).isSymLink());
            QCOMPARE(readFile(elsewhere), QByteArray("not an output"));
            QCOMPARE(readFile(in + "/1b.pdf"), invoice);
        } else if (change == "folder") {
            QCOMPARE(entries(output), QStringList());
        } else {
            QCOMPARE(invoiceId(readFile(output)), QString("2026-0043"));
            struct stat st;
            QCOMPARE(::lstat(name.constData(), &st), 0);
            const mode_t mask = ::umask(0);
            ::umask(mask);
            QCOMPARE(mode_t(st.st_mode & 07777), mode < 0 ? mode_t(0666 & ~mask) : mode_t(mode));
        }
        QCOMPARE(workLeft(), QStringList());
    }

    // The output folder removed, moved away or replaced by another while outputs are written
    // ahead into it: what a run gives is what it gave before outputs were written ahead. Removed
    // (and made again or not), the run ends at the next item with one row and nothing is left
    // anywhere; moved away or replaced, every output goes into the folder the run began with, and
    // the other folder keeps what it had.
    void outputFolderChangedWhileOutputsAreAhead_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("removed") << "removed";
        QTest::newRow("removed and made again") << "made again";
        QTest::newRow("moved away") << "moved";
        QTest::newRow("replaced by another folder") << "replaced";
    }
    void outputFolderChangedWhileOutputsAreAhead() {
        QFETCH(QString, change);
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        const QString out = home.path() + "/out";
        const QString away = home.path() + "/out elders";
        QVERIFY(variedfolder::sixInvoices(in));
        QVERIFY(QDir().mkpath(out));
        ReadAheadWatch watch;
        bool ahead = false;
        bool changed = false;
        folderconversion::setReadAheadWorkersForTesting(4);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done != 1)
                return;
            ahead = watch.waitForOutputs({"1b.pdf", "1c.pdf"}, 240s);
            if (change == "removed" || change == "made again")
                changed =
                    QDir(out).removeRecursively() && (change == "removed" || QDir().mkpath(out));
            else
                changed = QDir().rename(out, away) &&
                          (change == "moved" ||
                           (QDir().mkpath(out) && writeFile(out + "/2026-0043.xml", "other")));
        });
        const batchmode::Outcome o = runFolderHere(in, out);
        folderconversion::setBetweenItemsForTesting({});
        folderconversion::setReadAheadWorkersForTesting(-1);
        QVERIFY2(ahead, "the outputs were not written ahead");
        QVERIFY(changed);
        QCOMPARE(descriptorsInto(out), 0);
        QCOMPARE(workLeft(), QStringList());
        const QStringList outputs{"2026-0042.xml", "2026-0043.xml", "2026-0101.xml",
                                  "2026-0102.xml", "2026-0103.xml"};
        if (change == "removed" || change == "made again") {
            QCOMPARE(o.exitCode, int(batchmode::kNotAllConverted));
            QCOMPARE(o.items, qint64(1));
            QCOMPARE(o.converted, qint64(1));
            QCOMPARE(logRows(), errorRows({"Cannot write folder / " + out +
                                           ": the folder was removed; 5 items not converted"}));
            QCOMPARE(QFileInfo(out).isDir(), change == "made again");
            QCOMPARE(entries(out), QStringList());
        } else {
            QCOMPARE(o.exitCode, 0);
            QCOMPARE(o.items, qint64(6));
            QCOMPARE(o.converted, qint64(6));
            QCOMPARE(logRows(), QStringList());
            QCOMPARE(entries(away), outputs);
            QCOMPARE(invoiceId(readFile(away + "/2026-0043.xml")), QString("2026-0043"));
            if (change == "replaced") {
                QCOMPARE(entries(out), QStringList{"2026-0043.xml"});
                QCOMPARE(readFile(out + "/2026-0043.xml"), QByteArray("other"));
            } else {
                QVERIFY(!QFileInfo::exists(out));
            }
        }
    }

    // An output folder on a small disk, with room for a few outputs or none: what fails on a
    // worker is written by the run at its turn, and outputs written ahead free their room for a
    // save that found none, so the rows, the outputs and what is left are those of a run that
    // writes every output at its turn, "No space left on device" and all.
    void outputsAheadOnAFullDisk_data() {
        QTest::addColumn<int>("room"); // KiB free on the output folder's disk
        QTest::newRow("none") << 0;
        QTest::newRow("a few outputs") << 100;
    }
    void outputsAheadOnAFullDisk() {
        QFETCH(int, room);
        if (::geteuid() != 0)
            QSKIP("a small file system cannot be mounted here");
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        QVERIFY(variedfolder::sixInvoices(in));
        QStringList firstRows;
        QMap<QString, QByteArray> first;
        const QString out = home.path() + "/out";
        QVERIFY(QDir().mkpath(out));
        for (const int workers : {0, 4, 4}) {
            testsupport::SmallTmpfs disk(out, 512);
            if (!disk.mounted())
                QSKIP("a small file system cannot be mounted here");
            // Filled, then as much freed as the case wants.
            QVERIFY(testsupport::SmallTmpfs::fill(out + "/filler"));
            QCOMPARE(::truncate(QFile::encodeName(out + "/filler").constData(),
                                QFileInfo(out + "/filler").size() - room * 1024),
                     0);
            clearLog();
            ReadAheadWatch watch;
            folderconversion::setReadAheadWorkersForTesting(workers);
            const batchmode::Outcome o = runFolderHere(in, out);
            folderconversion::setReadAheadWorkersForTesting(-1);
            QCOMPARE(o.items, qint64(6));
            QMap<QString, QByteArray> made = variedfolder::contents(out);
            made.remove("filler");
            if (workers == 0) {
                firstRows = logRows();
                first = made;
                QVERIFY(o.converted < 6);
                QVERIFY2(firstRows.first().contains("No space left on device"),
                         qPrintable(firstRows.first()));
                QCOMPARE(first.isEmpty(), room == 0);
            } else {
                QCOMPARE(logRows(), firstRows);
                QVERIFY(made == first);
            }
            QCOMPARE(workLeft(), QStringList());
        }
    }

    // An output folder with no room at all: each item fails once, with its row, and is read once.
    // A save that finds no room frees the outputs written ahead, which hold room there, not the
    // texts and documents read ahead, which would only be read again for the next item's save.
    void fullOutputFolderReadsEachItemOnce_data() {
        QTest::addColumn<bool>("realDisk");
        QTest::newRow("a full file system") << true;
        QTest::newRow("every write refused") << false;
    }
    void fullOutputFolderReadsEachItemOnce() {
        QFETCH(bool, realDisk);
        if (!recorderLoaded())
            QSKIP("the recorder is not loaded");
        constexpr int kItems = 60;
        Home home;
        prepareHome(home);
        QStringList names;
        for (int i = 1; i <= kItems; ++i)
            names << QStringLiteral("item-%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, names, &in, &out));
        QProcessEnvironment environment = home.environment();
        std::optional<testsupport::SmallTmpfs> disk;
        if (realDisk) {
            if (::geteuid() == 0)
                disk.emplace(out, 256);
            if (!disk || !disk->mounted())
                QSKIP("a small file system cannot be mounted here");
            QVERIFY(testsupport::SmallTmpfs::fill(out + "/filler"));
        } else {
            environment.insert("BRUNVELT_WRITE_FAIL", out);
        }
        QTemporaryDir records;
        const QString execs = records.filePath("execs");
        environment.insert("BRUNVELT_EXEC_RECORD", execs);
        const Run r = run(kProgram, {in, "-m", "HOUT01", "-f", out}, home, 600000, {}, environment);
        QVERIFY2(r.finished, qPrintable(r.err));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("%1 of %1 items not converted").arg(kItems)),
                 qPrintable(r.err));
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), kItems);
        QCOMPARE(rows.filter("Cannot write file").size(), kItems);
        QVERIFY2(rows.first().contains("No space left on device"), qPrintable(rows.first()));
        const qsizetype starts = readFile(execs).count("pdftotext\n");
        QVERIFY2(
            starts >= kItems && starts <= kItems + kItems / 10,
            qPrintable(
                QStringLiteral("%1 starts of pdftotext for %2 items").arg(starts).arg(kItems)));
    }

    // A save that finds no room lets go of the work files kept for the items read ahead, which
    // hold room on the output folder's file system, once: those items are read again, and a save
    // that finds no room after that lets go of nothing more until a save has succeeded (on a
    // full disk every save fails, and each would have every item read again).
    void workFilesLetGoOnceUntilASaveSucceeds() {
        Home home;
        prepareHome(home);
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"a.pdf", "b.pdf", "c.pdf"}, &in, &out));
        std::mutex mutex;
        std::condition_variable changed;
        int reads = 0;
        ReadAhead::setImportedForTesting([&](const QString&, bool, bool) {
            std::lock_guard lock(mutex);
            ++reads;
            changed.notify_all();
        });
        // No document is made ahead: the work files wait for the item's turn.
        ReadAhead::setDocumentBytesForTesting(0);
        const auto noHooks = qScopeGuard([] {
            ReadAhead::setImportedForTesting({});
            ReadAhead::setDocumentBytesForTesting(ReadAhead::kDocumentBytes);
        });
        const auto readTo = [&](int count) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, 240s, [&] { return reads >= count; });
        };
        const QList<conversion::FolderItem> items{
            {in + "/a.pdf"}, {in + "/b.pdf"}, {in + "/c.pdf"}};
        {
            ReadAhead ahead(2, {maskfile::decode(readFile(kExampleMask)).mask.Commando, false,
                                OutputFolder(out)});
            QCOMPARE(ahead.workers(), 2);
            ahead.schedule(items[0], items.mid(1));
            QVERIFY(readTo(3));
            QCOMPARE(workLeft().size(), 3);
            QVERIFY(ahead.freeRoom());
            QCOMPARE(workLeft(), QStringList());

            ahead.schedule(items[0], items.mid(1));
            QVERIFY(readTo(6));
            QCOMPARE(workLeft().size(), 3);
            QVERIFY(!ahead.freeRoom());
            QCOMPARE(workLeft().size(), 3);

            ahead.saved();
            QVERIFY(ahead.freeRoom());
            QCOMPARE(workLeft(), QStringList());
        }
        QCOMPARE(reads, 6);
    }

    // A worker's thread refused (no room for its stack, the user's processes at their limit):
    // what refused it also bounds the tools and documents of the workers made, so half of them
    // are kept, and the others end at once. None where the first or second is refused.
    void refusedThreadHalvesTheWorkers_data() {
        QTest::addColumn<int>("made"); // threads made before one is refused; -1: none is
        QTest::addColumn<int>("kept");
        QTest::newRow("none refused") << -1 << 8;
        QTest::newRow("the first refused") << 0 << 0;
        QTest::newRow("the second refused") << 1 << 0;
        QTest::newRow("the fourth refused") << 3 << 1;
        QTest::newRow("the seventh refused") << 6 << 3;
    }
    void refusedThreadHalvesTheWorkers() {
        QFETCH(int, made);
        QFETCH(int, kept);
        Home home;
        prepareHome(home);
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"a.pdf", "b.pdf"}, &in, &out));
        const qsizetype threads = threadCount();
        threadstart::refuseAfterForTesting(made);
        const auto noHook = qScopeGuard([] { threadstart::refuseAfterForTesting(-1); });
        {
            ReadAhead ahead(8, {maskfile::decode(readFile(kExampleMask)).mask.Commando, false, {}});
            threadstart::refuseAfterForTesting(-1);
            QCOMPARE(ahead.workers(), kept);
            QCOMPARE(threadCount(), threads + kept);
            // Those kept read ahead; with none the run reads each item itself.
            const conversion::FolderItem a{in + "/a.pdf"};
            ahead.schedule(a, {{in + "/b.pdf"}});
            const std::optional<ReadAhead::Prepared> prepared = ahead.take(a);
            QCOMPARE(prepared.has_value(), kept > 0);
            if (prepared)
                QVERIFY(prepared->made().document);
        }
        QCOMPARE(threadCount(), threads);
        QCOMPARE(workLeft(), QStringList());
    }

    // A run stopped while outputs are written ahead: they never get a name, and nothing of them
    // is left in the output folder, nor a descriptor.
    void stopLeavesNoOutputAhead() {
        Home home;
        prepareHome(home);
        const QString in = home.path() + "/in";
        QVERIFY(variedfolder::sixInvoices(in));
        ReadAheadWatch watch;
        bool ahead = false;
        std::stop_source stop;
        folderconversion::setReadAheadWorkersForTesting(4);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done != 1)
                return;
            ahead = watch.waitForOutputs({"1b.pdf", "1c.pdf", "1d.pdf"}, 240s);
            stop.request_stop();
        });
        const auto noHooks = qScopeGuard([] {
            folderconversion::setBetweenItemsForTesting({});
            folderconversion::setReadAheadWorkersForTesting(-1);
        });
        const folderconversion::Request request =
            folderRequest(home, in, maskfile::decode(readFile(kExampleMask)).mask.Commando);
        const folderconversion::Summary summary = folderconversion::run(request, stop.get_token());
        QVERIFY2(ahead, "the outputs were not written ahead");
        QVERIFY(summary.stopped);
        QCOMPARE(summary.items, qint64(1));
        QCOMPARE(entries(request.snapshot.target), QStringList{"2026-0042.xml"});
        QCOMPARE(descriptorsInto(request.snapshot.target), 0);
        QCOMPARE(workLeft(), QStringList());
    }

    // The program killed while it holds outputs written ahead (the first item's mask takes long,
    // the others' outputs are written meanwhile): none of them is ever seen in the output folder,
    // under its name or any other.
    void killedRunLeavesNoOutputAhead() {
        Home home;
        // Long for the invoices numbered 2026-0043 alone: the mask works until its limit.
        prepareHome(home, {"IF|INVNR|EQUAL|2026-0043", "LOOP", "LOOP", "LOOP", "SET|X|y",
                           "ENDLOOP|X|EQUAL|z", "ENDLOOP|X|EQUAL|z", "ENDLOOP|X|EQUAL|z", "ENDIF"});
        const QString in = home.path() + "/in";
        const QString out = home.path() + "/out";
        QVERIFY(variedfolder::sixInvoices(in));
        QVERIFY(QFile::rename(in + "/1b.pdf", in + "/0 traag.pdf"));
        QVERIFY(QDir().mkpath(out));
        QProcess program;
        program.setProcessEnvironment(home.environment());
        program.setWorkingDirectory(home.path());
        program.start(kProgram, {in, "-m", "HOUT01", "-f", out});
        QVERIFY(program.waitForStarted(30000));
        // An output written ahead is open in the folder without a name: "<out>/#<inode>
        // (deleted)" to the system.
        const QString unnamed = QFileInfo(out).canonicalFilePath() + "/#";
        const QByteArray fds = "/proc/" + QByteArray::number(program.processId()) + "/fd";
        bool seen = false;
        QDeadlineTimer deadline(240000);
        while (!seen && !deadline.hasExpired() && program.state() == QProcess::Running) {
            for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System))
                seen = seen || QFile::symLinkTarget(fds + "/" + fd).startsWith(unnamed);
            if (!seen)
                QThread::usleep(200);
        }
        const bool firstItemDone = logRowCount() > 0 || !entries(out).isEmpty();
        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(30000));
        QVERIFY2(seen, "no output was written ahead");
        QVERIFY2(!firstItemDone, "the first item was done before the kill");
        QCOMPARE(entries(out), QStringList());
    }

    // A run stopped while the workers run masks that take long over the items ahead: the masks
    // are cut short rather than waited for, none of their documents is made, and no work file is
    // left.
    void stopCutsTheMasksAhead() {
        Home home;
        folderconversion::Request request;
        QVERIFY(costlyRun(home, {"b.pdf", "c.pdf", "d.pdf", "e.pdf"}, &request));
        ReadAheadWatch watch;
        std::stop_source stop;
        folderconversion::setReadAheadWorkersForTesting(3);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done == 1)
                stop.request_stop();
        });
        const auto noHooks = qScopeGuard([] {
            folderconversion::setBetweenItemsForTesting({});
            folderconversion::setReadAheadWorkersForTesting(-1);
        });
        const folderconversion::Summary summary = folderconversion::run(request, stop.get_token());
        QVERIFY(summary.stopped);
        QCOMPARE(summary.items, qint64(1));
        QCOMPARE(summary.converted, qint64(1));
        QCOMPARE(watch.documents(), QStringList{"a.pdf"});
        QCOMPARE(entries(request.snapshot.target), QStringList{"2026-0042.xml"});
        QCOMPARE(workLeft(), QStringList());
    }

    // A save that finds no room waits for the outputs being written ahead; a stop of the run
    // cuts that wait short, and the masks under way with it, rather than wait for them: none of
    // their documents is made, and the item whose save failed has its row.
    void stopCutsTheWaitAtAFullDisk() {
        if (::geteuid() != 0)
            QSKIP("a small file system cannot be mounted here");
        Home home;
        folderconversion::Request request;
        QVERIFY(costlyRun(home, {"b.pdf", "c.pdf", "d.pdf"}, &request));
        testsupport::SmallTmpfs disk(request.snapshot.target, 256);
        if (!disk.mounted())
            QSKIP("a small file system cannot be mounted here");
        QVERIFY(testsupport::SmallTmpfs::fill(request.snapshot.target + "/filler"));
        clearLog();
        ReadAheadWatch watch;
        std::stop_source stop;
        folderconversion::setReadAheadWorkersForTesting(3);
        const auto noHooks =
            qScopeGuard([] { folderconversion::setReadAheadWorkersForTesting(-1); });
        // Once the first item's document is made, its save is at hand while the masks of the
        // others go on.
        std::jthread stopper([&] {
            if (watch.waitFor({"a.pdf"}, 60s))
                QThread::msleep(200);
            stop.request_stop();
        });
        const folderconversion::Summary summary = folderconversion::run(request, stop.get_token());
        stopper.join();
        QVERIFY(summary.stopped);
        QCOMPARE(summary.items, qint64(1));
        QCOMPARE(summary.converted, qint64(0));
        QCOMPARE(watch.documents(), QStringList{"a.pdf"});
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows.first().contains("file 1 / a.pdf") &&
                     rows.first().contains("No space left on device"),
                 qPrintable(rows.first()));
        QCOMPARE(workLeft(), QStringList());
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
};

BRUNVELT_TEST_MAIN(TestBatchReadAhead)
#include "test_batch_readahead.moc"
