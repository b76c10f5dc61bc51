// The cut of a multi-invoice PDF into page files, without a window: every page its own file,
// private to the user, whatever an earlier cut left is gone first, a stop ends it between pages,
// and a PDF that cannot be split writes nothing.

#include "app/pagecut.h"
#include "core/Declaraties.h"
#include "core/workfolder.h"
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
