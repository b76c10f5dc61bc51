// A multi-invoice run from the main window whose work folder or page folder is swapped for a link
// to a decoy folder while it runs: by a stand-in pdftotext, first on PATH, that makes the swap at
// its first start and then does the real work. The run reads, counts and removes its own pages
// only, through the folder it holds since the cut; it never reads or removes anything of the
// decoy, ends with a row that says why, and counts every page it did not convert.

#include "app/folderconversion.h"
#include "app/pagecut.h"
#include "batch/batchfixture.h"
#include "core/Declaraties.h"
#include "core/workfolder.h"
#include "runtest.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QMap>
#include <QStandardPaths>

using namespace batchfixture;

namespace {

// Every entry under folder (links not followed) with its content; folders as "<folder>".
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        all[name] = it.fileInfo().isDir() ? QByteArray("<folder>") : readFile(path);
    }
    return all;
}

QString quoted(const QString& path) {
    return "'" + path + "'";
}

} // namespace

class TestHeldPages : public RunTest {
    Q_OBJECT

    // Starts a multi-invoice run of the twelve pages into out.
    void runTwelvePages(const QString& out) {
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << path("twaalf.pdf");
        m_dialogs->folders << out;
        m_window->PBmeerdere_Action();
    }

private Q_SLOTS:
    void swappedDuringTheRun_data() {
        QTest::addColumn<QString>("swapped"); // "work" or "pages"
        QTest::addColumn<int>("workers");     // read ahead on as many (0: each item at its turn)
        QTest::newRow("work folder, each page at its turn") << "work" << 0;
        QTest::newRow("work folder, read ahead") << "work" << 4;
        QTest::newRow("page folder, each page at its turn") << "pages" << 0;
        QTest::newRow("page folder, read ahead") << "pages" << 4;
    }
    void swappedDuringTheRun() {
        QFETCH(QString, swapped);
        QFETCH(int, workers);
        const QString realTool = QStandardPaths::findExecutable("pdftotext");
        QVERIFY(!realTool.isEmpty());
        const QString pages = pagecut::pagesFolder();
        const QString work = workfolder::path();
        QCOMPARE(QFileInfo(pages).absolutePath(), work);

        // The decoy: invoices that would each give an output, where a work folder has its copy of
        // the PDF and its pages, and a folder inside its pages.
        QTemporaryDir decoy;
        QVERIFY(QDir().mkpath(decoy.filePath("pages/sub")));
        QStringList invoices{"test.pdf", "factuur.pdf", "pages/sub/Pagina0001.pdf"};
        for (int page = 1; page <= 12; ++page)
            invoices << QString("pages/Pagina%1.pdf").arg(page, 4, 10, QChar('0'));
        for (const QString& name : std::as_const(invoices))
            QVERIFY(QFile::copy(kExamplePdf, decoy.filePath(name)));
        const QMap<QString, QByteArray> decoyBefore = snapshot(decoy.path());

        const QString target = swapped == "work" ? work : pages;
        const QString linkTo = swapped == "work" ? decoy.path() : decoy.filePath("pages");
        QTemporaryDir bin;
        QVERIFY(writeFile(bin.filePath("pdftotext"),
                          QFile::encodeName("#!/bin/sh\n"
                                            "if mkdir " +
                                            quoted(bin.filePath("swapped")) +
                                            " 2>/dev/null; then\n"
                                            "    mv " +
                                            quoted(target) + " " + quoted(target + ".moved") +
                                            " && ln -s " + quoted(linkTo) + " " + quoted(target) +
                                            "\n"
                                            "fi\n"
                                            "exec " +
                                            quoted(realTool) + " \"$@\"\n")));
        QVERIFY(QFile::setPermissions(bin.filePath("pdftotext"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray searchPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + searchPath);

        QTemporaryDir out;
        folderconversion::setReadAheadWorkersForTesting(workers);
        runTwelvePages(out.path());
        waitForRunEnd();
        qputenv("PATH", searchPath);
        QVERIFY2(QFileInfo(target).isSymLink(), "the swap was made");

        // Nothing of the decoy was read, converted or removed.
        QCOMPARE(entries(out.path()), QStringList());
        QCOMPARE(snapshot(decoy.path()), decoyBefore);

        // The pages converted before the swap was seen, then one row for the rest, each counted.
        QCOMPARE(Declaraties::iTRtotal, qint64(12));
        const QStringList rows = logRows();
        QVERIFY2(rows.size() >= 3, qPrintable(rows.join('\n')));
        const qint64 left = 12 - (rows.size() - 2); // pages not converted
        if (workers == 0)
            QCOMPARE(left, qint64(11));
        // The swap comes with the first pdftotext, which reads one of the first pages: each
        // worker starts a second page only once its first has passed the swap.
        QVERIFY2(left >= 12 - std::max(1, workers) && left <= 11, qPrintable(rows.join('\n')));
        for (qint64 item = 1; item <= 12 - left; ++item)
            QCOMPARE(rows[item - 1],
                     QString("ERROR|HOUT01|No invoicenumber / file %1 / Pagina%2.pdf")
                         .arg(item)
                         .arg(item, 4, 10, QChar('0')));
        const QString unreachable =
            swapped == "work" ? "the work folder " + work : "the folder of the pages " + pages;
        QCOMPARE(rows[rows.size() - 2],
                 QString("ERROR|HOUT01|Cannot read page / files %1-12 / twaalf.pdf: not "
                         "converted, %2 can no longer be reached (replaced or removed meanwhile)")
                     .arg(13 - left)
                     .arg(unreachable));
        QCOMPARE(rows.last(), finish("12 files / 12 errors"));
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Er zijn 12 fouten geconstateerd. Raadpleeg logboek voor details!"});

        // The run's own pages are gone from where the swap moved them, and the folder that held
        // them with them where it still had its own name.
        if (swapped == "work")
            QVERIFY(!QFileInfo::exists(target + ".moved/pages"));
        else
            QVERIFY2(entries(target + ".moved").isEmpty(),
                     qPrintable(entries(target + ".moved").join(", ")));

        QVERIFY(QFile::remove(target));
        QVERIFY(QDir(target + ".moved").removeRecursively());
        workfolder::remove();
    }

    // Pages that leave the folder while the run goes on (removed by someone else) are invoices
    // not converted either: counted, in one row, so that the FINISH row still counts every page
    // the cut made; the counter shows the four taken of the twelve.
    void pagesGoneDuringTheRun() {
        const QString pages = pagecut::pagesFolder();
        folderconversion::setReadAheadWorkersForTesting(0);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done != 4)
                return;
            for (int page = 5; page <= 12; ++page)
                QFile::remove(pages + QString("/Pagina%1.pdf").arg(page, 4, 10, QChar('0')));
        });
        QTemporaryDir out;
        runTwelvePages(out.path());
        waitForRunEnd();
        folderconversion::setBetweenItemsForTesting({});

        QStringList expected;
        for (int item = 1; item <= 4; ++item)
            expected << QString("ERROR|HOUT01|No invoicenumber / file %1 / Pagina%2.pdf")
                            .arg(item)
                            .arg(item, 4, 10, QChar('0'));
        expected << "ERROR|HOUT01|Cannot read page / files 5-12 / twaalf.pdf: not converted, gone "
                    "from the folder of the pages"
                 << finish("12 files / 12 errors");
        QCOMPARE(logRows(), expected);
        QCOMPARE(m_window->LBvoortgang()->text(), QString("4 / 12"));
        QVERIFY(!QFileInfo::exists(pages));
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestHeldPages)
#include "test_heldpages.moc"
