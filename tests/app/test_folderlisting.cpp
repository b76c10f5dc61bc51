// The folder run's listing against a fresh look at the folder after every kind of change between
// two items, on real folders: the run must see exactly what a new listing would, while an
// unchanged folder is not read again. And a window-free folder run that meets an item written
// into its folder meanwhile.

#include "app/folderlisting.h"
#include "app/folderrun.h"
#include "batch/batchfixture.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace batchfixture;

namespace {

bool touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

bool fifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A name that is not valid UTF-8 cannot be spelled in a QString.
bool touchRaw(const QString& folder, const QByteArray& name) {
    const int fd = ::open((QFile::encodeName(folder) + "/" + name).constData(),
                          O_WRONLY | O_CREAT | O_EXCL, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

// The replacement character as UTF-8: how Qt spells a name byte that is not valid UTF-8.
const QString kLookalike = QString(QChar(0xFFFD)) + ".pdf";

} // namespace

class TestFolderListing : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    const QStringList m_cases{"nothing",
                              "file written",
                              "file added",
                              "file removed",
                              "file renamed",
                              "file replaced by a pipe",
                              "sub-folder added",
                              "link added",
                              "link target removed",
                              "link target replaced by a pipe",
                              "link target appears",
                              "link retargeted to a folder",
                              "name not UTF-8 added",
                              "look-alike link target removed"};

    QString folder(const QString& name) const { return m_dir.filePath("cases/" + name); }
    QString runFolder() const { return m_dir.filePath("run"); }
    QString outside(const QString& name) const { return m_dir.filePath("outside/" + name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDir().mkpath(m_dir.filePath("outside")));
        for (const QString& name : m_cases) {
            const QString dir = folder(name);
            const QString target = outside(name);
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(touch(dir + "/a.pdf"));
            QVERIFY(touch(dir + "/b.pdf"));
            QVERIFY(touch(dir + "/.verborgen.pdf"));
            QVERIFY(QDir().mkpath(dir + "/map"));
            QVERIFY(fifo(dir + "/pijp"));
            QVERIFY(QFile::link(outside("nergens"), dir + "/dangling.pdf"));
            QVERIFY(touch(target));
            if (name == "link target appears")
                QVERIFY(QFile::remove(target));
            QVERIFY(QFile::link(target, dir + "/link.pdf"));
            if (name == "look-alike link target removed") {
                // Both names come out of Qt's listing as the same path: the link's.
                QVERIFY(touchRaw(dir, "\xff.pdf"));
                QVERIFY(QFile::link(target, dir + "/" + kLookalike));
            }
        }
        QVERIFY(QDir().mkpath(runFolder()));
        QVERIFY(QFile::copy(kExamplePdf, runFolder() + "/1.pdf"));
        // Folders changed just now are never taken as settled; these must be.
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    }

    void sameAsAFreshListing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("listings"); // after the second look
        for (const QString& name : m_cases) {
            const bool folderChanged = !name.startsWith("link target") &&
                                       name != "look-alike link target removed" &&
                                       name != "link retargeted to a folder" && name != "nothing" &&
                                       name != "file written";
            QTest::newRow(qPrintable(name)) << name << qint64(folderChanged ? 2 : 1);
        }
    }
    void sameAsAFreshListing() {
        QFETCH(QString, change);
        QFETCH(qint64, listings);
        const QString dir = folder(change);
        const QString target = outside(change);
        FolderListing listing(dir);
        const QStringList before = listing.items();
        QCOMPARE(before, FolderRun::folderItems(dir));
        QVERIFY(before.contains(dir + "/a.pdf") && before.contains(dir + "/map"));
        QVERIFY(!before.contains(dir + "/pijp") && !before.contains(dir + "/dangling.pdf"));

        if (change == "file written") {
            QFile f(dir + "/a.pdf");
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.write("%PDF-1.4\n") > 0);
        } else if (change == "file added") {
            QVERIFY(touch(dir + "/ab.pdf"));
        } else if (change == "file removed") {
            QVERIFY(QFile::remove(dir + "/b.pdf"));
        } else if (change == "file renamed") {
            QVERIFY(QFile::rename(dir + "/a.pdf", dir + "/z.pdf"));
        } else if (change == "file replaced by a pipe") {
            // rename() over an entry: the entry's type changes along with the folder's times.
            QVERIFY(fifo(target + ".pijp"));
            QVERIFY(::rename(QFile::encodeName(target + ".pijp").constData(),
                             QFile::encodeName(dir + "/b.pdf").constData()) == 0);
        } else if (change == "sub-folder added") {
            QVERIFY(QDir().mkpath(dir + "/nieuw"));
        } else if (change == "link added") {
            QVERIFY(QFile::link(target, dir + "/c.pdf"));
        } else if (change == "link target removed" || change == "look-alike link target removed") {
            QVERIFY(QFile::remove(target));
        } else if (change == "link target replaced by a pipe") {
            QVERIFY(QFile::remove(target));
            QVERIFY(fifo(target));
        } else if (change == "link target appears") {
            QVERIFY(touch(target));
        } else if (change == "link retargeted to a folder") {
            QVERIFY(QFile::remove(target));
            QVERIFY(QDir().mkpath(target));
        } else if (change == "name not UTF-8 added") {
            QVERIFY(touchRaw(dir, "c\xff.pdf"));
        }

        const QStringList after = listing.items();
        QCOMPARE(after, FolderRun::folderItems(dir));
        QCOMPARE(listing.listings(), listings);
        // Nothing goes unnoticed when it happens right after the look either.
        QCOMPARE(listing.items(), FolderRun::folderItems(dir));
        if (change != "nothing" && change != "file written" &&
            change != "link retargeted to a folder" && change != "name not UTF-8 added")
            QVERIFY(after != before);
    }

    // A folder whose times are as recent as the listing could change again without new times:
    // it is read before every item until it has settled.
    void recentFolderIsListedEveryTime() {
        QTemporaryDir fresh;
        QVERIFY(touch(fresh.filePath("a.pdf")));
        FolderListing listing(fresh.path());
        QCOMPARE(listing.items(), QStringList{fresh.filePath("a.pdf")});
        QCOMPARE(listing.items(), QStringList{fresh.filePath("a.pdf")});
        QCOMPARE(listing.listings(), qint64(2));
        QVERIFY(touch(fresh.filePath("b.pdf")));
        QCOMPARE(listing.items(), QStringList({fresh.filePath("a.pdf"), fresh.filePath("b.pdf")}));

        FolderListing missing(fresh.filePath("weg"));
        QCOMPARE(missing.items(), QStringList());
        QVERIFY(QDir().mkpath(fresh.filePath("weg")));
        QVERIFY(touch(fresh.filePath("weg/a.pdf")));
        QCOMPARE(missing.items(), QStringList{fresh.filePath("weg/a.pdf")});
    }

    // The output folder is the input folder: the XML written for the first item sorts after it
    // and is the run's second item, although the folder had settled when the run began.
    void runTakesAlongWhatAppears() {
        const Home home;
        QVERIFY(home.activate());
        QCOMPARE(home.importMask(readFile(kExampleMask)), QString("HOUT01"));
        const QString in = runFolder();
        Declaraties::iCOUNTfouten = 0;
        Declaraties::iTRcount = 0;
        Declaraties::bTRklaar.store(false);
        FolderRunInput input;
        input.snapshot.commands = maskfile::decode(readFile(kExampleMask)).mask.Commando;
        input.snapshot.maskId = "HOUT01";
        input.snapshot.target = in;
        input.inputFolder = in;
        std::optional<busy::BusyToken> token = busy::tryAcquire("a folder run");
        QVERIFY(token);
        FolderRun run;
        run.start(std::move(input), std::move(*token));
        QTRY_VERIFY_WITH_TIMEOUT(Declaraties::bTRklaar.load(), 60000);
        run.finish();
        QVERIFY(!busy::isBusy());

        QCOMPARE(entries(in), QStringList({"1.pdf", "2026-0042.xml"}));
        QCOMPARE(Declaraties::iTRcount.load(), qint64(2));
        QCOMPARE(Declaraties::iCOUNTfouten.load(), qint64(1));
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].startsWith("ERROR|HOUT01|") && rows[0].contains(" / 2026-0042.xml: "),
                 qPrintable(rows[0]));
    }
};

BRUNVELT_TEST_MAIN(TestFolderListing)
#include "test_folderlisting.moc"
