// The cut of a multi-invoice PDF into page files, without a window: every page its own file,
// private to the user, named so that the run meets them in page order, whatever an earlier cut
// left is gone first, a stop ends it between pages, a PDF that cannot be split writes nothing,
// and the pages go when the run is done with them.

#include "app/folderwalk.h"
#include "app/pagecut.h"
#include "core/Declaraties.h"
#include "core/inputfile.h"
#include "core/workfolder.h"
#include "descriptorsleft.h"
#include "pdfsplit/PDFTOOLS.h"
#include "smalltmpfs.h"
#include "testsupport.h"
#include "tools/pdffixture.h"

#include <QDir>
#include <QProcess>
#include <cerrno>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QFile::Permissions privateFile() {
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

} // namespace

class TestPageCut : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(pdffixture::write(path("twaalf.pdf"), pdffixture::sheets(12)));
        QVERIFY(pdffixture::write(path("veel.pdf"), pdffixture::sheets(3000)));
    }

    void everyPageItsOwnPrivateFile() {
        const QString folder = path("pages");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile(folder + "/Pagina0099.pdf").open(QIODevice::WriteOnly)); // an earlier cut's
        QVERIFY(QFile(folder + "/notities.txt").open(QIODevice::WriteOnly));
        pagecut::Progress progress;
        QList<qint64> failed;
        const pagecut::Outcome outcome =
            pagecut::cut(path("twaalf.pdf"), folder, std::stop_token(), progress,
                         [&](qint64 page, const pagefiles::PageResult&) { failed << page; });
        QVERIFY2(outcome.read.ok(), qPrintable(outcome.read.reason));
        QCOMPARE(outcome.pages, 12);
        QCOMPARE(outcome.written, 12);
        QVERIFY(!outcome.stopped);
        QCOMPARE(failed, QList<qint64>());
        QCOMPARE(progress.pages.load(), 12);
        QCOMPARE(progress.done.load(), 12);

        QStringList expected;
        for (int i = 1; i <= 12; ++i)
            expected << QString("Pagina%1.pdf").arg(i, 4, 10, QChar('0'));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name),
                 expected);
        QCOMPARE(QFile::permissions(folder), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadUser |
                                                 QFile::WriteUser | QFile::ExeUser);
        for (int i = 1; i <= 12; ++i) {
            const QString file = QDir(folder).filePath(expected[i - 1]);
            QCOMPARE(QFile::permissions(file), privateFile());
            QCOMPARE(run("qpdf", {"--show-npages", file}), QString("1"));
            QCOMPARE(run("pdftotext", {file, "-"}), QString("Blad %1").arg(i));
        }
    }

    // A cut numbers its pages to the width of its page count (at least four digits), so that the
    // folder's name order is page order; the split command keeps its own names.
    void pageNames_data() {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("split");
        QTest::newRow("1 of 3") << qint64(1) << qint64(3) << "Pagina0001.pdf"
                                << "Pagina0001.pdf";
        QTest::newRow("12 of 9999") << qint64(12) << qint64(9999) << "Pagina0012.pdf"
                                    << "Pagina0012.pdf";
        QTest::newRow("9999 of 9999") << qint64(9999) << qint64(9999) << "Pagina9999.pdf"
                                      << "Pagina9999.pdf";
        QTest::newRow("1 of 10000") << qint64(1) << qint64(10000) << "Pagina00001.pdf"
                                    << "Pagina0001.pdf";
        QTest::newRow("1001 of 10050") << qint64(1001) << qint64(10050) << "Pagina01001.pdf"
                                       << "Pagina1001.pdf";
        QTest::newRow("10000 of 10000") << qint64(10000) << qint64(10000) << "Pagina10000.pdf"
                                        << "Pagina10000.pdf";
        QTest::newRow("7 of 100000") << qint64(7) << qint64(100000) << "Pagina000007.pdf"
                                     << "Pagina0007.pdf";
        QTest::newRow("no count") << qint64(5) << qint64(0) << "Pagina0005.pdf"
                                  << "Pagina0005.pdf";
    }
    void pageNames() {
        QFETCH(qint64, page);
        QFETCH(qint64, pages);
        QFETCH(QString, cut);
        QFETCH(QString, split);
        QCOMPARE(pagefiles::pageFileName(page, pages), cut);
        QCOMPARE(pagefiles::pageFileName(page), split);
    }

    void namesSortInPageOrder_data() {
        QTest::addColumn<qint64>("pages");
        for (const qint64 pages : {9, 9999, 10000, 10050, 99999, 100000, 1234567})
            QTest::newRow(qPrintable(QString::number(pages))) << pages;
    }
    void namesSortInPageOrder() {
        QFETCH(qint64, pages);
        QString previous;
        for (qint64 page = 1; page <= pages; ++page) {
            const QString name = pagefiles::pageFileName(page, pages);
            QVERIFY2(previous < name, qPrintable(previous + " " + name));
            previous = name;
        }
    }

    // A PDF of more than 9,999 pages: the run goes through its pages by name and meets them in
    // page order, so item n is page n.
    void runMeetsPagesInPageOrder() {
        const int pages = 10050;
        QVERIFY(pdffixture::write(path("ruim.pdf"), pdffixture::sheets(pages)));
        const QString folder = path("ruim");
        pagecut::Progress progress;
        const pagecut::Outcome outcome =
            pagecut::cut(path("ruim.pdf"), folder, std::stop_token(), progress, {});
        QVERIFY2(outcome.read.ok(), qPrintable(outcome.read.reason));
        QCOMPARE(outcome.written, pages);
        FolderWalk walk(folder);
        for (qint64 item = 1; item <= pages; ++item) {
            const std::optional<conversion::FolderItem> entry = walk.next();
            QVERIFY(entry);
            const QString name = QFileInfo(entry->path).fileName();
            QCOMPARE(name, pagefiles::pageFileName(item, pages));
            // The walk's path leads through this process's own descriptors: pdftotext gets the
            // page by its name.
            if (item == 1 || item == 1001 || item == 9999 || item == 10000 || item == pages)
                QCOMPARE(run("pdftotext", {QDir(folder).filePath(name), "-"}),
                         QString("Blad %1").arg(item));
        }
        QVERIFY(!walk.next());
    }

    // The page folder of a process lives in its own work folder, apart from the folder the Word
    // conversion empties for every document.
    void pagesFolderIsPrivate() {
        Declaraties::fappDATA = path("data");
        QVERIFY(QDir().mkpath(Declaraties::fappDATA));
        const QString pages = pagecut::pagesFolder();
        QCOMPARE(pages, workfolder::path() + "/pages");
        QVERIFY(pages.startsWith(Declaraties::fappDATA + "/work-"));
        workfolder::remove();
    }

    // A stop ends the cut between pages; what it wrote is there, nothing more.
    void stopsBetweenPages() {
        const QString folder = path("gestopt");
        pagecut::Progress progress;
        pagecut::Outcome outcome;
        std::jthread worker([&](std::stop_token stop) {
            outcome = pagecut::cut(path("veel.pdf"), folder, stop, progress, {});
        });
        QTRY_VERIFY_WITH_TIMEOUT(progress.done.load() >= 5, 60000);
        worker.request_stop();
        worker.join();
        QVERIFY(outcome.read.ok());
        QVERIFY(outcome.stopped);
        QCOMPARE(outcome.pages, 3000);
        QVERIFY(outcome.written < 3000);
        QCOMPARE(progress.done.load(), outcome.written);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), int(outcome.written));
    }

    // A PDF of many invoices may be far larger than one invoice may be: it is cut all the same,
    // and only a file beyond the cutter's own cap is refused, by its size, before it is read.
    void largerThanAnInvoice() {
        QList<pdffixture::Page> pages;
        for (int i = 1; i <= 70; ++i)
            pages << pdffixture::Page{{72, 760, "Blad " + QByteArray::number(i)},
                                      {72, 700, QByteArray(1 << 20, 'x')}};
        const QByteArray pdf = pdffixture::make(pages);
        QVERIFY(pdf.size() > inputfile::kMaxInputBytes);
        QVERIFY(pdffixture::write(path("groot.pdf"), pdf));
        pagecut::Progress progress;
        const pagecut::Outcome outcome =
            pagecut::cut(path("groot.pdf"), path("groot"), std::stop_token(), progress, {});
        QVERIFY2(outcome.read.ok(), qPrintable(outcome.read.reason));
        QCOMPARE(outcome.written, 70);
        QCOMPARE(run("pdftotext", {path("groot/Pagina0070.pdf"), "-"}).left(7), QString("Blad 70"));

        QFile huge(path("te groot.pdf"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(PDFTOOLS::kMaxSourceBytes + 1)); // sparse: nothing is written
        huge.close();
        const pagecut::Outcome refused =
            pagecut::cut(huge.fileName(), path("te groot"), std::stop_token(), progress, {});
        QVERIFY(!refused.read.ok());
        QVERIFY2(refused.read.reason.contains(
                     QString("%1 bytes, more than").arg(PDFTOOLS::kMaxSourceBytes + 1)),
                 qPrintable(refused.read.reason));
        QCOMPARE(QDir(path("te groot")).entryList(QDir::Files), QStringList());
    }

    // The run's end removes its pages; stopped by the program's end it leaves them to a remover
    // of their own and returns at once.
    void pagesRemoved_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("run done") << false;
        QTest::newRow("program ending") << true;
    }
    void pagesRemoved() {
        QFETCH(bool, stopped);
        Declaraties::fappDATA = path("data");
        QVERIFY(QDir().mkpath(Declaraties::fappDATA));
        const QString folder = pagecut::pagesFolder();
        pagecut::Progress progress;
        const pagecut::Outcome cut =
            pagecut::cut(path("veel.pdf"), folder, std::stop_token(), progress, {});
        QVERIFY(cut.read.ok());
        QVERIFY(cut.folder);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3000);
        std::stop_source stop;
        if (stopped)
            stop.request_stop();
        QVERIFY(cut.folder->remove(stop.get_token()));
        QVERIFY(!QFileInfo::exists(folder));
        const QString work = QFileInfo(workfolder::path()).fileName();
        if (!stopped)
            QCOMPARE(QDir(Declaraties::fappDATA).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                     QStringList{work});
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(Declaraties::fappDATA).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{work}, 60000);
        workfolder::remove();
    }

    // The work folder's name swapped for a link to a folder outside the data folder, before the
    // cut or the removal of its pages or at the very moment of it (by the recorder loaded into
    // this test): nothing outside is removed or written. Where the name no longer leads to the
    // work folder the cut says it cannot work; the removal takes the pages from the folder held
    // since the cut, wherever that is by now.
    void onlyInOwnWorkFolder_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("atTheMoment");
        QTest::newRow("cut, link before") << "cut" << false;
        QTest::newRow("cut, link at its first removal") << "cut" << true;
        QTest::newRow("removal, link before") << "remove" << false;
        QTest::newRow("removal, link at its first removal") << "remove" << true;
    }
    void onlyInOwnWorkFolder() {
        QFETCH(QString, operation);
        QFETCH(bool, atTheMoment);
        if (atTheMoment && qEnvironmentVariableIsEmpty("LD_PRELOAD"))
            QSKIP("needs the recorder loaded with LD_PRELOAD");
        QTemporaryDir outside;
        QVERIFY(QDir().mkpath(outside.filePath("pages")));
        const QStringList precious{"Pagina01.pdf", "notities.txt"};
        for (const QString& name : precious) {
            QFile file(outside.filePath("pages/" + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("kostbaar"), 8);
        }

        Declaraties::fappDATA = path("data");
        QVERIFY(QDir().mkpath(Declaraties::fappDATA));
        const QString pages = pagecut::pagesFolder();
        const QString work = QFileInfo(pages).absolutePath();
        const QString moved = work + ".moved";
        pagecut::Progress progress;
        pagecut::Outcome made;
        if (operation == "remove") {
            made = pagecut::cut(path("twaalf.pdf"), pages, {}, progress, {});
            QVERIFY(made.read.ok());
        }
        const QByteArray workPath = QFile::encodeName(work);
        const QByteArray outsidePath = QFile::encodeName(outside.path());
        if (atTheMoment) {
            qputenv("BRUNVELT_SWAP_FOLDER", workPath);
            qputenv("BRUNVELT_SWAP_LINK", outsidePath);
        } else {
            QCOMPARE(::rename(workPath.constData(), QFile::encodeName(moved).constData()), 0);
            QCOMPARE(::symlink(outsidePath.constData(), workPath.constData()), 0);
        }
        bool done = false;
        QString why;
        if (operation == "cut") {
            const pagecut::Outcome outcome =
                pagecut::cut(path("twaalf.pdf"), pages, {}, progress, {});
            done = outcome.read.ok();
            why = outcome.read.reason;
            if (done)
                QCOMPARE(outcome.written, 12);
        } else {
            done = made.folder->remove({}, &why);
        }
        qunsetenv("BRUNVELT_SWAP_FOLDER");
        qunsetenv("BRUNVELT_SWAP_LINK");
        QVERIFY2(QFileInfo(work).isSymLink(), "the swap was made");

        // A cut caught before is refused with why. Made at the moment, the work goes on in the
        // folder opened before the swap; the removal works in the folder held since the cut.
        QCOMPARE(done, atTheMoment || operation == "remove");
        if (!done)
            QVERIFY2(why.contains("is no longer this program's own"), qPrintable(why));
        QCOMPARE(QDir(outside.filePath("pages")).entryList(QDir::Files, QDir::Name),
                 (QStringList{"Pagina01.pdf", "notities.txt"}));
        for (const QString& name : precious) {
            QFile file(outside.filePath("pages/" + name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("kostbaar"));
        }
        // Where the pages are is the folder the work was done in (or left, where refused).
        const int left = QDir(moved + "/pages").entryList(QDir::Files).size();
        if (operation == "cut") {
            QCOMPARE(left, done ? 12 : 0);
        } else {
            QCOMPARE(left, 0);
            QVERIFY(!QFileInfo::exists(moved + "/pages"));
        }

        // The holder lets go of a name that is no longer its folder without following it.
        workfolder::remove();
        QCOMPARE(QDir(outside.filePath("pages")).entryList(QDir::Files).size(), 2);
        QVERIFY(QFile::remove(work));
        QVERIFY(QDir(moved).removeRecursively());
    }

    // The work folder or its page folder swapped for a link or for another folder after the cut:
    // the folder held since the cut still lists and reads its own pages, lost() says that the
    // name no longer leads there, and the removal takes the pages held and nothing of what was
    // put in their place.
    void heldAfterASwap_data() {
        QTest::addColumn<QString>("swapped"); // "work" or "pages"
        QTest::addColumn<bool>("link");       // a link put in its place, else a folder
        QTest::newRow("work folder for a link") << "work" << true;
        QTest::newRow("work folder for a folder") << "work" << false;
        QTest::newRow("page folder for a link") << "pages" << true;
        QTest::newRow("page folder for a folder") << "pages" << false;
    }
    void heldAfterASwap() {
        QFETCH(QString, swapped);
        QFETCH(bool, link);
        Declaraties::fappDATA = path("data");
        QVERIFY(QDir().mkpath(Declaraties::fappDATA));
        const QString pages = pagecut::pagesFolder();
        const QString work = QFileInfo(pages).absolutePath();
        pagecut::Progress progress;
        const pagecut::Outcome cut = pagecut::cut(path("twaalf.pdf"), pages, {}, progress, {});
        QVERIFY(cut.read.ok());
        QCOMPARE(cut.folder->lost(), QString());

        const QString target = swapped == "work" ? work : pages;
        const QString moved = target + ".moved";
        QCOMPARE(
            ::rename(QFile::encodeName(target).constData(), QFile::encodeName(moved).constData()),
            0);
        QTemporaryDir outside;
        const QString decoyRoot = link ? outside.path() : target;
        const QString decoyPages = swapped == "work" ? decoyRoot + "/pages" : decoyRoot;
        QVERIFY(QDir().mkpath(decoyPages + "/sub"));
        const QStringList decoys{"Pagina0001.pdf", "Pagina0013.pdf", "sub/Pagina0002.pdf"};
        for (const QString& name : decoys) {
            QFile file(decoyPages + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("lokaas"), 6);
        }
        if (link)
            QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(),
                               QFile::encodeName(target).constData()),
                     0);

        const QString lost = cut.folder->lost();
        QVERIFY2(lost.contains(swapped == "work" ? "the work folder " + work
                                                 : "the folder of the pages " + pages),
                 qPrintable(lost));
        QVERIFY2(lost.contains("can no longer be reached"), qPrintable(lost));
        // Listed and read through the folder held, wherever it is now.
        const QString held = swapped == "work" ? moved + "/pages" : moved;
        const QList<conversion::FolderItem> items = FolderWalk::listNow(cut.folder->path());
        QCOMPARE(items.size(), 12);
        QCOMPARE(QFileInfo(items.first().path).fileName(), QString("Pagina0001.pdf"));
        QCOMPARE(QFileInfo(items.last().path).fileName(), QString("Pagina0012.pdf"));
        const inputfile::ReadResult page = inputfile::readRegular(items.first().path);
        QVERIFY2(page.ok, qPrintable(page.error));
        QFile original(held + "/Pagina0001.pdf");
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(page.data, original.readAll());

        QVERIFY(cut.folder->remove({}));
        QCOMPARE(QDir(held).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The folder's own name goes with it; a name it no longer has stays.
        QCOMPARE(QFileInfo::exists(held), swapped == "pages");
        for (const QString& name : decoys) {
            QFile file(decoyPages + "/" + name);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QCOMPARE(file.readAll(), QByteArray("lokaas"));
        }

        workfolder::remove();
        if (swapped == "work") {
            QVERIFY(link ? QFile::remove(work) : QDir(work).removeRecursively());
            QVERIFY(QDir(moved).removeRecursively());
        }
        QCOMPARE(QDir(Declaraties::fappDATA).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Out of descriptors (a tight "ulimit -n"): the work folder is not taken for one replaced.
    // The run's look at whether its pages can still be reached finds them, and a cut that cannot
    // open the work folder says the system's reason.
    void shortOfDescriptors() {
        Declaraties::fappDATA = path("data");
        QVERIFY(QDir().mkpath(Declaraties::fappDATA));
        const QString pages = pagecut::pagesFolder();
        const QString work = QFileInfo(pages).absolutePath();
        pagecut::Progress progress;
        const pagecut::Outcome cut = pagecut::cut(path("twaalf.pdf"), pages, {}, progress, {});
        QVERIFY(cut.read.ok());
        QString lost;
        pagecut::Outcome refused;
        {
            const DescriptorsLeft none(0);
            QVERIFY(none.ok());
            lost = cut.folder->lost();
            refused = pagecut::cut(path("twaalf.pdf"), work + "/more", {}, progress, {});
        }
        QCOMPARE(lost, QString());
        QVERIFY(!refused.read.ok());
        QVERIFY2(refused.read.reason.endsWith(work + ": " + inputfile::errorText(EMFILE)),
                 qPrintable(refused.read.reason));
        QCOMPARE(QDir(pages).entryList(QDir::Files).size(), 12);
        QVERIFY(cut.folder->remove({}));
        workfolder::remove();
        QCOMPARE(QDir(Declaraties::fappDATA).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A page the folder refuses as it would every page (a full disk) ends the cut there, and is
    // not handed to the caller as one page among others; what was written before it stays. A
    // page that fails on its own (an I/O error) does not end the cut.
    void unwrittenPages_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("full disk") << "full";
        QTest::newRow("each page fails") << "each";
    }
    void unwrittenPages() {
        QFETCH(QString, situation);
        const QString holder = path("klein-" + situation);
        QVERIFY(QDir().mkpath(holder));
        const QString folder = holder + "/pages";
        qint64 written = 0;
        std::unique_ptr<testsupport::SmallTmpfs> disk;
        if (situation == "full") {
            disk = std::make_unique<testsupport::SmallTmpfs>(holder, 256);
            if (disk->mounted()) {
                // Room for three pages of a memory page each, and no more.
                const QByteArray room(3 * ::sysconf(_SC_PAGESIZE), 'r');
                QFile f(holder + "/ruimte");
                QVERIFY(f.open(QIODevice::WriteOnly));
                QCOMPARE(f.write(room), room.size());
                f.close();
                QVERIFY(testsupport::SmallTmpfs::fill(holder + "/vol"));
                QVERIFY(QFile::remove(holder + "/ruimte"));
                written = 3;
            } else {
                if (qEnvironmentVariableIsEmpty("LD_PRELOAD"))
                    QSKIP("needs a file system of its own, or the recorder loaded with LD_PRELOAD");
                qInfo("no file system can be mounted here: the writes fail as on a full disk");
                qputenv("BRUNVELT_WRITE_FAIL", QFile::encodeName(folder));
            }
        } else {
            if (qEnvironmentVariableIsEmpty("LD_PRELOAD"))
                QSKIP("needs the recorder loaded with LD_PRELOAD");
            qputenv("BRUNVELT_WRITE_FAIL", QFile::encodeName(folder));
            qputenv("BRUNVELT_WRITE_FAIL_CODE", QByteArray::number(EIO));
        }
        pagecut::Progress progress;
        QList<qint64> failed;
        const pagecut::Outcome outcome =
            pagecut::cut(path("twaalf.pdf"), folder, std::stop_token(), progress,
                         [&](qint64 page, const pagefiles::PageResult& result) {
                             QCOMPARE(result.status, pagefiles::PageResult::Status::WriteFailed);
                             QCOMPARE(result.written.code, EIO);
                             failed << page;
                         });
        qunsetenv("BRUNVELT_WRITE_FAIL");
        qunsetenv("BRUNVELT_WRITE_FAIL_CODE");
        QVERIFY2(outcome.read.ok(), qPrintable(outcome.read.reason));
        QVERIFY(!outcome.stopped);
        QCOMPARE(outcome.pages, 12);
        QCOMPARE(outcome.written, written);
        QStringList names;
        for (int i = 1; i <= written; ++i)
            names << QString("Pagina%1.pdf").arg(i, 4, 10, QChar('0'));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), names);
        if (situation == "full") {
            QVERIFY(outcome.folderRefused);
            QCOMPARE(outcome.folderRefused->page, written + 1);
            QCOMPARE(outcome.folderRefused->result.written.code, ENOSPC);
            QCOMPARE(QFileInfo(outcome.folderRefused->result.file).fileName(),
                     QString("Pagina%1.pdf").arg(written + 1, 4, 10, QChar('0')));
            QCOMPARE(failed, QList<qint64>());
            QCOMPARE(progress.done.load(), written + 1);
        } else {
            QVERIFY(!outcome.folderRefused);
            QCOMPARE(failed, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
            QCOMPARE(progress.done.load(), 12);
        }
    }

    void unsplittableWritesNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a PDF") << QByteArray("dit is geen PDF\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << pdffixture::sheets(3).left(200);
    }
    void unsplittableWritesNothing() {
        QFETCH(QByteArray, content);
        QVERIFY(pdffixture::write(path("kapot.pdf"), content));
        const QString folder = path("kapot");
        pagecut::Progress progress;
        const pagecut::Outcome outcome =
            pagecut::cut(path("kapot.pdf"), folder, std::stop_token(), progress, {});
        QVERIFY(!outcome.read.ok());
        QVERIFY(!outcome.read.reason.isEmpty());
        QCOMPARE(outcome.written, 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestPageCut)
#include "test_pagecut.moc"
