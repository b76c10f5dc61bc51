// The batch mode's folder run while its folder changes, and the text of the next items read ahead
// while one converts: what such a run gives is what a run that reads each item at its turn gives.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "batchfixture.h"
#include "core/inputfile.h"
#include "core/workfolder.h"
#include "programrun.h"
#include "testsupport.h"
#include "tools/pdffixture.h"
#include "variedfolder.h"

#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;
using namespace programrun;
using namespace std::chrono_literals;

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

    // The documents of the next items are made ahead as well, while the run delivers one: the
    // outputs are byte for byte and the rows in content and order what a run that converts each
    // item at its turn gives, with items that fail, copy-protected PDFs, a mask that reaches its
    // limit, and items changed after their documents were made, which are converted anew. With
    // no room for documents the text alone is read ahead, with the same results. No work file is
    // left.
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
        struct Variant {
            const char* name;
            int workers;
            qint64 documentBytes;
        };
        QMap<QString, QByteArray> first;
        for (const Variant v : {Variant{"each at its turn", 0, ReadAhead::kDocumentBytes},
                                Variant{"two workers", 2, ReadAhead::kDocumentBytes},
                                Variant{"four workers", 4, ReadAhead::kDocumentBytes},
                                Variant{"four workers, the text alone", 4, 0}}) {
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
            const batchmode::Outcome o = runFolderHere(in, out);
            folderconversion::setBetweenItemsForTesting({});
            folderconversion::setReadAheadWorkersForTesting(-1);
            ReadAhead::setDocumentBytesForTesting(ReadAhead::kDocumentBytes);
            QVERIFY2(allRead, v.name);
            QVERIFY(changesMade);
            if (v.workers > 0) {
                const QStringList documents = watch.documents();
                for (const QString& name : changed)
                    QVERIFY2(documents.contains(name) == (v.documentBytes > 0), v.name);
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

    // A run stopped while the workers run masks that take long over the items ahead: the masks
    // are cut short rather than waited for, none of their documents is made, and no work file is
    // left.
    void stopCutsTheMasksAhead() {
        Home home;
        // Long for the invoices numbered 2026-0043 alone: the mask works until its limit.
        const QStringList costly{"IF|INVNR|EQUAL|2026-0043",
                                 "LOOP",
                                 "LOOP",
                                 "LOOP",
                                 "SET|X|y",
                                 "ENDLOOP|X|EQUAL|z",
                                 "ENDLOOP|X|EQUAL|z",
                                 "ENDLOOP|X|EQUAL|z",
                                 "ENDIF"};
        prepareHome(home, costly);
        const QString in = home.path() + "/in";
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a.pdf"));
        for (const char* name : {"b.pdf", "c.pdf", "d.pdf", "e.pdf"})
            QVERIFY(QFile::copy(variedfolder::kOffice + "factuur-2026-0043.pdf", in + "/" + name));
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
        folderconversion::Request request;
        request.folder = in;
        request.snapshot.commands = maskfile::decode(exampleMaskWith(costly)).mask.Commando;
        request.snapshot.maskId = "HOUT01";
        request.snapshot.target = home.path() + "/out";
        QVERIFY(QDir().mkpath(request.snapshot.target));
        request.bBatch = true;
        request.bNaarmap = true;
        const folderconversion::Summary summary = folderconversion::run(request, stop.get_token());
        QVERIFY(summary.stopped);
        QCOMPARE(summary.items, qint64(1));
        QCOMPARE(summary.converted, qint64(1));
        QCOMPARE(watch.documents(), QStringList{"a.pdf"});
        QCOMPARE(entries(request.snapshot.target), QStringList{"2026-0042.xml"});
        QStringList left = entries(workfolder::path());
        left.removeOne("lock");
        QCOMPARE(left, QStringList());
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
