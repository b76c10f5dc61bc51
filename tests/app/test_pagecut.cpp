// The cut of a multi-invoice PDF into page files, without a window: every page its own file,
// private to the user, whatever an earlier cut left is gone first, a stop ends it between pages,
// and a PDF that cannot be split writes nothing.

#include "app/pagecut.h"
#include "core/Declaraties.h"
#include "core/inputfile.h"
#include "core/workfolder.h"
#include "pdfsplit/PDFTOOLS.h"
#include "testsupport.h"
#include "tools/pdffixture.h"

#include <QDir>
#include <QProcess>
#include <thread>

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
