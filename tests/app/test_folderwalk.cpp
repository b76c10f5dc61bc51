// The folder walk the runs share, on real folders: after every kind of change between two items
// it meets exactly what a fresh listing would hold after the item taken last, while an unchanged
// folder is not read again; it continues by name, so entries that leave the folder never make it
// skip one. A folder that keeps changing is read at a bounded rate, never at every item, and the
// walk still takes every entry once and passes over what left. And a window-free folder run that
// meets an item put into its folder meanwhile.

#include "app/folderconversion.h"
#include "app/folderrun.h"
#include "app/folderwalk.h"
#include "app/maskfile.h"
#include "app/readahead.h"
#include "batch/batchfixture.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/fileidentity.h"
#include "core/stoprequest.h"
#include "nobirthtimes.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace batchfixture;

namespace {

bool touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// Empty files 0000.pdf, 0001.pdf, ... in folder, count of them.
bool numberedFiles(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        if (!touch(folder + QString("/%1.pdf").arg(i, 4, 10, QChar('0'))))
            return false;
    }
    return true;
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

// The replacement character as UTF-8: how a name byte that is not valid UTF-8 reads.
const QString kLookalike = QString(QChar(0xFFFD)) + ".pdf";

QString name(const std::optional<conversion::FolderItem>& item) {
    return item ? QFileInfo(item->path).fileName() : QStringLiteral("(none)");
}

QStringList names(const QList<conversion::FolderItem>& items) {
    QStringList n;
    for (const conversion::FolderItem& item : items)
        n << QFileInfo(item.path).fileName() + (item.nameValid ? "" : " (invalid)");
    return n;
}

// A clock that stands still: every listing seems to take no time, so the walk lists a changed
// folder at every look, and what it meets is what the folder holds at that moment.
FolderWalk::Clock listingCostsNothing() {
    return [] { return qint64(0); };
}

// A clock that goes one millisecond further every time it is read: a listing takes a millisecond
// and so does every look, so a folder that keeps changing is due to be listed again only after
// many looks.
FolderWalk::Clock tickingClock() {
    return [t = qint64(0)]() mutable { return t += 1'000'000; };
}

// Everything the walk still takes.
QList<conversion::FolderItem> rest(FolderWalk& walk) {
    QList<conversion::FolderItem> items;
    while (const std::optional<conversion::FolderItem> item = walk.next())
        items << *item;
    return items;
}

} // namespace

class TestFolderWalk : public QObject {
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
                              "link retargeted to a folder",
                              "name not UTF-8 added",
                              "look-alike link target removed"};

    // A file system that keeps no birth times, where this process can make one.
    std::unique_ptr<testsupport::NoBirthTimes> m_noBirthTimes;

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
            QVERIFY(QFile::link(target, dir + "/link.pdf"));
            if (name == "look-alike link target removed") {
                // Two names that read alike: both are entries of their own.
                QVERIFY(touchRaw(dir, "\xff.pdf"));
                QVERIFY(QFile::link(target, dir + "/" + kLookalike));
            }
        }
        QVERIFY(QDir().mkpath(runFolder()));
        QVERIFY(QFile::copy(kExamplePdf, runFolder() + "/1.pdf"));
        QVERIFY(QDir().mkpath(m_dir.filePath("no birth times")));
        m_noBirthTimes =
            std::make_unique<testsupport::NoBirthTimes>(m_dir.filePath("no birth times"));
        if (!m_noBirthTimes->ready())
            qInfo("No file system without birth times here (%s): the birth times of the build's "
                  "are hidden from the walk instead.",
                  qPrintable(m_noBirthTimes->why()));
        // Folders changed just now are never taken as settled; these must be.
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    }

    void sameAsAFreshListing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("listings"); // after the look that follows the change
        for (const QString& name : m_cases) {
            const bool folderChanged =
                name != "nothing" && name != "file written" && !name.startsWith("link target") &&
                name != "link retargeted to a folder" && name != "look-alike link target removed";
            QTest::newRow(qPrintable(name)) << name << qint64(folderChanged ? 2 : 1);
        }
    }
    void sameAsAFreshListing() {
        QFETCH(QString, change);
        QFETCH(qint64, listings);
        const QString dir = folder(change);
        const QString target = outside(change);
        FolderWalk walk(dir, listingCostsNothing());
        const std::optional<conversion::FolderItem> first = walk.next();
        QVERIFY(first);
        const QList<conversion::FolderItem> before = FolderWalk::listNow(dir);
        QCOMPARE(name(first), name(before.first()));
        QCOMPARE(names(walk.upcoming(100)), names(before.mid(1)));
        // Every kind of entry is an item: the conversion decides what becomes of it.
        for (const char* name : {"a.pdf", "map", "pijp", "dangling.pdf", "link.pdf"})
            QVERIFY2(names(before).contains(name), name);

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
            QVERIFY(fifo(target + ".pijp"));
            QVERIFY(::rename(QFile::encodeName(target + ".pijp").constData(),
                             QFile::encodeName(dir + "/b.pdf").constData()) == 0);
        } else if (change == "sub-folder added") {
            QVERIFY(QDir().mkpath(dir + "/nieuw"));
        } else if (change == "link added") {
            // To a file of its own: a link to a file the walk has met is no item of its own.
            QVERIFY(touch(target + ".neu"));
            QVERIFY(QFile::link(target + ".neu", dir + "/c.pdf"));
        } else if (change == "link target removed" || change == "look-alike link target removed") {
            QVERIFY(QFile::remove(target));
        } else if (change == "link target replaced by a pipe") {
            QVERIFY(QFile::remove(target));
            QVERIFY(fifo(target));
        } else if (change == "link retargeted to a folder") {
            QVERIFY(QFile::remove(target));
            QVERIFY(QDir().mkpath(target));
        } else if (change == "name not UTF-8 added") {
            QVERIFY(touchRaw(dir, "c\xff.pdf"));
        }

        const QList<conversion::FolderItem> now = FolderWalk::listNow(dir);
        const std::optional<conversion::FolderItem> second = walk.next();
        QVERIFY(second);
        QCOMPARE(walk.listings(), listings);
        QCOMPARE(name(second), name(now.at(1)));
        QCOMPARE(names(rest(walk)), names(now.mid(2)));
        if (change == "look-alike link target removed") {
            const QStringList n = names(now);
            QCOMPARE(n.count(kLookalike), 1);
            QCOMPARE(n.count(kLookalike + " (invalid)"), 1);
        }
    }

    // The walk goes on after the entry it took last, by name: what leaves the folder before it
    // never makes it skip one, what appears after it is taken along, what appears before it is not.
    void continuesByName_data() {
        QTest::addColumn<QStringList>("remove"); // after c.pdf was taken
        QTest::addColumn<QStringList>("add");
        QTest::addColumn<QStringList>("taken"); // after c.pdf
        QTest::newRow("earlier entries removed") << QStringList{"a.pdf", "b.pdf"} << QStringList{}
                                                 << QStringList{"d.pdf", "e.pdf", "f.pdf"};
        QTest::newRow("current entry removed")
            << QStringList{"c.pdf"} << QStringList{} << QStringList{"d.pdf", "e.pdf", "f.pdf"};
        QTest::newRow("next entry removed")
            << QStringList{"d.pdf"} << QStringList{} << QStringList{"e.pdf", "f.pdf"};
        QTest::newRow("all earlier removed, one added later")
            << QStringList{"a.pdf", "b.pdf", "c.pdf"} << QStringList{"ee.pdf"}
            << QStringList{"d.pdf", "e.pdf", "ee.pdf", "f.pdf"};
        QTest::newRow("added before the current one")
            << QStringList{} << QStringList{"aa.pdf", "c.pd"}
            << QStringList{"d.pdf", "e.pdf", "f.pdf"};
        QTest::newRow("added right after the current one")
            << QStringList{} << QStringList{"c.pdf.xml"}
            << QStringList{"c.pdf.xml", "d.pdf", "e.pdf", "f.pdf"};
        QTest::newRow("everything removed")
            << QStringList{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"} << QStringList{}
            << QStringList{};
    }
    void continuesByName() {
        QFETCH(QStringList, remove);
        QFETCH(QStringList, add);
        QFETCH(QStringList, taken);
        QTemporaryDir dir;
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"})
            QVERIFY(touch(dir.filePath(name)));
        FolderWalk walk(dir.path(), listingCostsNothing());
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
            QCOMPARE(::name(walk.next()), QString(name));
        }
        for (const QString& name : remove)
            QVERIFY(QFile::remove(dir.filePath(name)));
        for (const QString& name : add)
            QVERIFY(touch(dir.filePath(name)));
        QCOMPARE(names(rest(walk)), taken);
        QVERIFY(!walk.next());
    }

    // A folder whose times are as recent as the listing could change again without new times:
    // it is read before every item until it has settled.
    void recentFolderIsListedEveryTime() {
        QTemporaryDir fresh;
        QVERIFY(touch(fresh.filePath("a.pdf")));
        QVERIFY(touch(fresh.filePath("b.pdf")));
        FolderWalk walk(fresh.path(), listingCostsNothing());
        QCOMPARE(name(walk.next()), "a.pdf");
        QCOMPARE(name(walk.next()), "b.pdf");
        QCOMPARE(walk.listings(), qint64(2));
        QVERIFY(touch(fresh.filePath("c.pdf")));
        QCOMPARE(name(walk.next()), "c.pdf");
        QCOMPARE(name(walk.next()), "(none)");
        QVERIFY(walk.failure().isEmpty());
    }

    // Another program keeps writing into the folder while the walk goes through it: the walk
    // lists it again only once the time since its last listing is many times what that took, not
    // at every item, and still takes every entry once, in name order, those written meanwhile
    // after the ones it had taken included.
    void changingFolderIsListedAtABoundedRate() {
        QTemporaryDir dir;
        constexpr int kFirst = 100;
        for (int i = 0; i < kFirst; ++i)
            QVERIFY(touch(dir.filePath(QString("a%1.pdf").arg(i, 3, 10, QChar('0')))));
        FolderWalk walk(dir.path(), tickingClock());
        QStringList taken;
        int written = 0;
        while (const std::optional<conversion::FolderItem> item = walk.next()) {
            taken << QFileInfo(item->path).fileName();
            if (written < kFirst)
                QVERIFY(touch(dir.filePath(QString("b%1.pdf").arg(written++, 3, 10, QChar('0')))));
        }
        QStringList expected = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(expected.size(), 2 * kFirst);
        QCOMPARE(taken, expected);
        // Listed at every item, the walk would have read the folder 200 times.
        QVERIFY2(walk.listings() <= 2 * kFirst / 10, qPrintable(QString::number(walk.listings())));
    }

    // A folder whose status keeps changing while its entries stay as they were (moved away and
    // back at every item) is listed ever more rarely: each listing shows only what the walk held.
    // Every entry is still taken once, in order.
    void movedFolderIsListedEverMoreRarely() {
        QTemporaryDir root;
        const QString dir = root.filePath("in");
        const QString away = root.filePath("elders");
        QVERIFY(QDir().mkpath(dir));
        constexpr int kEntries = 400;
        QStringList expected;
        for (int i = 0; i < kEntries; ++i) {
            expected << QString("a%1.pdf").arg(i, 3, 10, QChar('0'));
            QVERIFY(touch(dir + "/" + expected.last()));
        }
        FolderWalk walk(dir, tickingClock());
        QStringList taken;
        while (const std::optional<conversion::FolderItem> item = walk.next()) {
            taken << name(item);
            QVERIFY(QDir().rename(dir, away));
            QVERIFY(QDir().rename(away, dir));
        }
        QCOMPARE(taken, expected);
        // At a fixed pace, the walk would have read the folder about every twentieth item.
        QVERIFY2(walk.listings() <= kEntries / 40, qPrintable(QString::number(walk.listings())));
    }

    // Between two listings the walk holds one that may be out of date: an entry that has left
    // the folder since is passed over, one added after all it holds is taken all the same (the
    // walk looks again before it says the folder is done), one added behind the walk's place is
    // taken when it looks, and the count of what follows is what it takes: without what has
    // left, with what was added.
    void oldListing_data() {
        QTest::addColumn<QStringList>("remove"); // after b.pdf was taken
        QTest::addColumn<QStringList>("add");
        QTest::addColumn<QStringList>("taken"); // after b.pdf
        // When the walk has ended: one more at every end of a listing that may be out of date.
        QTest::addColumn<qint64>("listings");
        QTest::newRow("next entry removed")
            << QStringList{"c.pdf"} << QStringList{} << QStringList{"d.pdf", "e.pdf"} << qint64(2);
        QTest::newRow("every later entry removed") << QStringList{"c.pdf", "d.pdf", "e.pdf"}
                                                   << QStringList{} << QStringList{} << qint64(2);
        QTest::newRow("added after the last")
            << QStringList{} << QStringList{"f.pdf"}
            << QStringList{"c.pdf", "d.pdf", "e.pdf", "f.pdf"} << qint64(3);
        // It may have come before the walk got past its name: it is taken once the walk looks.
        QTest::newRow("added just behind")
            << QStringList{} << QStringList{"b.pdf.xml"}
            << QStringList{"c.pdf", "d.pdf", "e.pdf", "b.pdf.xml"} << qint64(3);
        QTest::newRow("removed and added") << QStringList{"d.pdf"} << QStringList{"z.pdf"}
                                           << QStringList{"c.pdf", "e.pdf", "z.pdf"} << qint64(3);
    }
    void oldListing() {
        QFETCH(QStringList, remove);
        QFETCH(QStringList, add);
        QFETCH(QStringList, taken);
        QFETCH(qint64, listings);
        QTemporaryDir dir;
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"})
            QVERIFY(touch(dir.filePath(name)));
        FolderWalk walk(dir.path(), tickingClock());
        QCOMPARE(name(walk.next()), "a.pdf");
        QCOMPARE(name(walk.next()), "b.pdf");
        QCOMPARE(walk.listings(), qint64(1));
        for (const QString& name : remove)
            QVERIFY(QFile::remove(dir.filePath(name)));
        for (const QString& name : add)
            QVERIFY(touch(dir.filePath(name)));
        const auto none = [](const conversion::FolderItem&) { return false; };
        const auto never = [] { return false; };
        const FolderWalk::Count left = walk.countFollowing(none, never);
        QVERIFY(left.complete);
        // What the walk then takes: the folder as it is now, not the listing it holds.
        QCOMPARE(left.entries, qint64(taken.size()));
        QCOMPARE(walk.listings(), qint64(1));
        QCOMPARE(names(rest(walk)), taken);
        QCOMPARE(walk.listings(), listings);
    }

    // The count of the entries left leaves out those it is told to, and ends when it is told to
    // give up, saying it is incomplete; the walk goes on from the listing and the place it had.
    void countFollowing() {
        QTemporaryDir dir;
        constexpr int kEntries = 1000;
        QVERIFY(numberedFiles(dir.path(), kEntries));
        FolderWalk walk(dir.path(), tickingClock());
        QCOMPARE(name(walk.next()), "0000.pdf");
        const auto none = [](const conversion::FolderItem&) { return false; };
        const auto odd = [](const conversion::FolderItem& e) {
            return QFileInfo(e.path).baseName().toInt() % 2 == 1;
        };
        const FolderWalk::Count all = walk.countFollowing(none, [] { return false; });
        QCOMPARE(all.entries, qint64(kEntries - 1));
        QVERIFY(all.complete);
        // 0002.pdf, 0004.pdf, ..., 0998.pdf
        QCOMPARE(walk.countFollowing(odd, [] { return false; }).entries,
                 qint64((kEntries - 1) / 2));
        // Told to give up once it has gone through some of them.
        qint64 met = 0;
        const auto meet = [&met](const conversion::FolderItem&) {
            ++met;
            return false;
        };
        const FolderWalk::Count cut = walk.countFollowing(meet, [&met] { return met >= 100; });
        QVERIFY(!cut.complete);
        QVERIFY2(cut.entries >= 100 && cut.entries < kEntries - 1,
                 qPrintable(QString::number(cut.entries)));
        QCOMPARE(walk.listings(), qint64(1));
    }

    // A folder that changed since the walk listed it is read again for the count, and the count
    // is told to give up while it reads it, too: a large folder on a slow network share may take
    // longer to read than a stop has. Cut short there it has counted none, and says so; the row
    // of a stopped run then says the rest was not counted.
    void countGivenUpWhileReading() {
        QTemporaryDir dir;
        constexpr int kEntries = 1000;
        QVERIFY(numberedFiles(dir.path(), kEntries));
        FolderWalk walk(dir.path(), tickingClock());
        QCOMPARE(name(walk.next()), "0000.pdf");
        QVERIFY(touch(dir.filePath("added.pdf")));
        int asked = 0;
        qint64 met = 0;
        const FolderWalk::Count cut = walk.countFollowing(
            [&met](const conversion::FolderItem&) {
                ++met;
                return false;
            },
            [&asked] { return ++asked > 1; });
        QVERIFY(!cut.complete);
        QCOMPARE(cut.entries, qint64(0));
        QCOMPARE(met, qint64(0));
        QCOMPARE(FolderRun::stoppedRow(1, 1 + cut.entries, 0, "x", cut.complete),
                 QString("1 files taken, the rest not counted / 0 errors / stopped / x"));
        // The walk goes on as it was, and the whole count is still there to have.
        const FolderWalk::Count all = walk.countFollowing(
            [](const conversion::FolderItem&) { return false; }, [] { return false; });
        QVERIFY(all.complete);
        QCOMPARE(all.entries, qint64(kEntries));
        QCOMPARE(name(walk.next()), "0001.pdf");
    }

    // The count of what is left counts a file once, whatever names it has meanwhile, and is what
    // the walk then takes: a name added for a file still to take, or for one taken already, is
    // no entry left; a file renamed behind the walk's place since its last listing is left under
    // its new name; a link to a file still to take is no entry of its own, wherever it sorts,
    // also in a listing the count trusts without a look at each entry.
    void countLeavesOutNamesOfOneFile_data() {
        QTest::addColumn<QString>("change"); // after b.pdf was taken
        QTest::addColumn<qint64>("left");
        // Listed again for c.pdf: d.pdf (also as c2.pdf) and e.pdf.
        QTest::newRow("names added for files to take and a taken one")
            << "names added" << qint64(2);
        // The listing held has d.pdf ahead; the folder has it behind as 0.pdf: c.pdf, 0.pdf and
        // e.pdf.
        QTest::newRow("renamed behind since the last listing") << "renamed behind" << qint64(3);
        // The folder had settled when it was listed for b.pdf: c.pdf, d.pdf and e.pdf.
        QTest::newRow("links to files to take, before and after them") << "links" << qint64(3);
    }
    void countLeavesOutNamesOfOneFile() {
        QFETCH(QString, change);
        QFETCH(qint64, left);
        QTemporaryDir dir;
        for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"})
            QVERIFY(writeFile(dir.filePath(n), n));
        const auto path = [&dir](const char* n) { return QFile::encodeName(dir.filePath(n)); };
        FolderWalk walk(dir.path(),
                        change == "renamed behind" ? tickingClock() : listingCostsNothing());
        QCOMPARE(name(walk.next()), "a.pdf");
        if (change == "links") {
            QVERIFY(::symlink("d.pdf", path("bb.pdf")) == 0);
            QVERIFY(::symlink("c.pdf", path("z.pdf")) == 0);
            // Folders changed just now are never taken as settled; this one must be.
            std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        }
        QCOMPARE(name(walk.next()), "b.pdf");
        if (change == "names added") {
            QVERIFY(::link(path("d.pdf"), path("c2.pdf")) == 0);
            QVERIFY(::symlink("b.pdf", path("z.pdf")) == 0);
            QVERIFY(::symlink("e.pdf", path("e2.pdf")) == 0);
            QCOMPARE(name(walk.next()), "c.pdf");
        } else if (change == "renamed behind") {
            QVERIFY(::rename(path("d.pdf"), path("0.pdf")) == 0);
            QCOMPARE(walk.listings(), qint64(1));
        }
        const FolderWalk::Count count = walk.countFollowing(
            [](const conversion::FolderItem&) { return false; }, [] { return false; });
        QVERIFY(count.complete);
        QCOMPARE(count.entries, left);
        QCOMPARE(rest(walk).size(), left);
    }

    // The folder is moved away, moved back, or another put under its name while the walk goes
    // through it: the walk goes on through the folder it began with, to its end, and reads what
    // its items hold through it.
    void folderMovedOrReplaced_data() {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("ticking"); // the clock: listings held for a while, or none
        for (const char* move : {"moved away", "moved away and back", "replaced"}) {
            QTest::addRow("%s, every look", move) << QString(move) << false;
            QTest::addRow("%s, listing held", move) << QString(move) << true;
        }
    }
    void folderMovedOrReplaced() {
        QFETCH(QString, move);
        QFETCH(bool, ticking);
        QTemporaryDir root;
        const QString dir = root.filePath("in");
        const QString away = root.filePath("elders");
        QVERIFY(QDir().mkpath(dir));
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"})
            QVERIFY(writeFile(dir + "/" + name, name));
        FolderWalk walk(dir, ticking ? tickingClock() : listingCostsNothing());
        QCOMPARE(name(walk.next()), "a.pdf");
        QCOMPARE(name(walk.next()), "b.pdf");
        QVERIFY(QDir().rename(dir, away));
        if (move == "moved away and back") {
            QCOMPARE(name(walk.next()), "c.pdf");
            QVERIFY(QDir().rename(away, dir));
        } else if (move == "replaced") {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(writeFile(dir + "/b.pdf", "another b"));
            QVERIFY(writeFile(dir + "/z.pdf", "another z"));
        }
        QStringList read;
        for (;;) {
            const std::optional<conversion::FolderItem> item = walk.next();
            if (!item)
                break;
            read << name(item) + "=" + QString::fromUtf8(readFile(item->path));
        }
        QVERIFY2(walk.failure().isEmpty(), qPrintable(walk.failure()));
        const QStringList rest = move == "moved away and back"
                                     ? QStringList{"d.pdf", "e.pdf"}
                                     : QStringList{"c.pdf", "d.pdf", "e.pdf"};
        QStringList expected;
        for (const QString& n : rest)
            expected << n + "=" + n;
        QCOMPARE(read, expected);
    }

    // A look at the folder that fails is no end of it: the walk ends there, says why, and the
    // count of what it had still to take comes from the listing it held.
    void failingLook_data() {
        QTest::addColumn<QString>("folder"); // "" for one that is there
        QTest::addColumn<qint64>("failingListing");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<qint64>("unread");
        QTest::newRow("no such folder")
            << "weg" << qint64(0) << 0 << QStringList{} << "No such file or directory" << qint64(0);
        QTest::newRow("a file, not a folder")
            << "a.pdf" << qint64(0) << 0 << QStringList{} << "Not a directory" << qint64(0);
        QTest::newRow("first listing fails")
            << "" << qint64(1) << EACCES << QStringList{} << "Permission denied" << qint64(0);
        // A folder this new is listed at every look: after a.pdf and b.pdf were taken and
        // f.pdf added, the third look fails.
        QTest::newRow("a later listing fails")
            << "" << qint64(3) << EIO << QStringList{"a.pdf", "b.pdf"} << "Input/output error"
            << qint64(3);
    }
    void failingLook() {
        QFETCH(QString, folder);
        QFETCH(qint64, failingListing);
        QFETCH(int, error);
        QFETCH(QStringList, taken);
        QFETCH(QString, failure);
        QFETCH(qint64, unread);
        QTemporaryDir dir;
        for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"})
            QVERIFY(touch(dir.filePath(n)));
        FolderWalk::setListingFailureForTesting([failingListing, error](qint64 listing) {
            return listing == failingListing ? error : 0;
        });
        const auto noHook = qScopeGuard([] { FolderWalk::setListingFailureForTesting({}); });
        FolderWalk walk(folder.isEmpty() ? dir.path() : dir.filePath(folder),
                        listingCostsNothing());
        QStringList got;
        while (const std::optional<conversion::FolderItem> item = walk.next()) {
            got << name(item);
            if (got.size() == 2)
                QVERIFY(touch(dir.filePath("f.pdf")));
        }
        QCOMPARE(got, taken);
        QCOMPARE(walk.failure(), failure);
        QVERIFY(!walk.next());
        const FolderWalk::Count left = walk.countFollowing(
            [](const conversion::FolderItem&) { return false; }, [] { return false; });
        QCOMPARE(left.entries, unread);
        QVERIFY(left.complete);
    }

    // Each file is taken once, whatever name it has when its turn comes: one the walk has taken
    // is not taken again under another name, wherever that sorts, and one it has not taken yet is
    // taken under its new name, also behind the walk's place; a name added for a file (a hard or
    // symbolic link) is no item of its own. A file that changed meanwhile is another version and
    // is taken, and so is a new file on a freed inode that got the old file's size and
    // modification time. A new file that turns up behind the walk's place is left alone whatever
    // inode it lands on (the walk had passed there before it came), except just behind its place,
    // where it may have come first. Names the folder held for one file when the walk began are
    // items of their own. The order in which the walk meets them depends on when it lists the
    // folder again, so what it took is compared as a set of names. On a file system that keeps no
    // birth times the same holds, told by size and modification time: a file made anew on a freed
    // inode with another size or time is new, one with the same is taken for the old one.
    void fileTakenOnce_data() {
        QTest::addColumn<QString>("change"); // after b.pdf (or, "behind": d.pdf) was taken
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<bool>("withoutBirthTimes");
        // What the items held when they were taken: each file holds its first name.
        QTest::addColumn<QStringList>("taken");
        const QStringList each{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"};
        struct Case {
            const char* change;
            QStringList taken;
            // Where the walk holds its listing until its end, if that differs: a new file whose
            // name lies between the walk's place at its last listing and its place now is taken
            // at its next look. Looking every time, the walk has no such stretch.
            std::optional<QStringList> takenWhenHeld = std::nullopt;
            // Without birth times, if that differs (held or not): a new file of the same size and
            // modification time on the inode of one shown ahead is taken for it.
            std::optional<QStringList> takenWithoutBirthTimes = std::nullopt;
        };
        const QList<Case> cases{
            {"renamed behind", each},
            {"renamed ahead", each},
            {"renamed over a later name", {"a.pdf", "b.pdf", "c.pdf", "e.pdf"}},
            {"renamed ahead and written", each + QStringList{"b.pdf and more"}},
            {"linked ahead meanwhile", each},
            {"symlinked to a taken file", each},
            {"untaken renamed behind", each},
            {"untaken linked ahead of its name", each},
            {"untaken linked behind", each},
            {"untaken symlinked ahead of its name", each},
            {"inode reused with the same times", each + QStringList{"b.pdf"}, std::nullopt, each},
            {"linked from the start", each + QStringList{"b.pdf", "b.pdf"}},
            {"symlinked from the start", each + QStringList{"b.pdf"}},
            {"new file on a fresh inode renamed behind", each},
            {"new file on a taken file's inode renamed behind", each},
            {"new file on an untaken file's inode renamed behind",
             {"a.pdf", "b.pdf", "c.pdf", "e.pdf"},
             std::nullopt,
             each},
            {"taken file made again on its inode under its name", each, each + QStringList{"b.pdf"},
             each},
            {"taken file made again on its inode under its name, other size and time", each,
             each + QStringList{"b.pdf made again"}},
        };
        const auto sorted = [](QStringList names) {
            names.sort();
            return names;
        };
        for (const Case& c : cases) {
            QTest::addRow("%s, every look", c.change)
                << QString(c.change) << false << false << sorted(c.taken);
            QTest::addRow("%s, listing held", c.change)
                << QString(c.change) << true << false << sorted(c.takenWhenHeld.value_or(c.taken));
            QTest::addRow("%s, every look, no birth times", c.change)
                << QString(c.change) << false << true
                << sorted(c.takenWithoutBirthTimes.value_or(c.taken));
            QTest::addRow("%s, listing held, no birth times", c.change)
                << QString(c.change) << true << true
                << sorted(c.takenWithoutBirthTimes.value_or(c.takenWhenHeld.value_or(c.taken)));
        }
    }
    void fileTakenOnce() {
        QFETCH(QString, change);
        QFETCH(bool, ticking);
        QFETCH(bool, withoutBirthTimes);
        QFETCH(QStringList, taken);
        // Inodes are handed on where this file system does it: beside the build, not in a /tmp
        // that may be another kind of file system. Without a file system that keeps no birth
        // times, the walk is kept from seeing those of the build's.
        const bool noneHere = withoutBirthTimes && !m_noBirthTimes->ready();
        setBirthTimesHiddenForTesting(noneHere);
        const auto shown = qScopeGuard([] { setBirthTimesHiddenForTesting(false); });
        QTemporaryDir dir((withoutBirthTimes && !noneHere ? m_dir.filePath("no birth times")
                                                          : QDir::currentPath()) +
                          "/walk-XXXXXX");
        QVERIFY(dir.isValid());
        for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"})
            QVERIFY(writeFile(dir.filePath(n), n));
        const auto path = [&dir](const char* n) { return QFile::encodeName(dir.filePath(n)); };
        if (change == "linked from the start") {
            QVERIFY(::link(path("b.pdf"), path("b2.pdf")) == 0);
            QVERIFY(::link(path("b.pdf"), path("z.pdf")) == 0);
        } else if (change == "symlinked from the start") {
            QVERIFY(::symlink("b.pdf", path("b2.pdf")) == 0);
        }
        FolderWalk walk(dir.path(), ticking ? tickingClock() : listingCostsNothing());
        QStringList got;
        QString last;
        bool changed = false;
        while (const std::optional<conversion::FolderItem> item = walk.next()) {
            got << QString::fromUtf8(readFile(item->path));
            last = name(item);
            if (change == "renamed behind" && last == "d.pdf")
                QVERIFY(::rename(path("b.pdf"), path("b.pdf.done")) == 0);
            // Once: a b.pdf made again is taken under that name, too.
            if (last != "b.pdf" || std::exchange(changed, true))
                continue;
            if (change == "renamed ahead")
                QVERIFY(::rename(path("b.pdf"), path("z.pdf")) == 0);
            else if (change == "renamed over a later name")
                QVERIFY(::rename(path("b.pdf"), path("d.pdf")) == 0);
            else if (change == "renamed ahead and written") {
                QVERIFY(::rename(path("b.pdf"), path("z.pdf")) == 0);
                QFile f(dir.filePath("z.pdf"));
                QVERIFY(f.open(QIODevice::Append));
                QVERIFY(f.write(" and more") > 0);
            } else if (change == "linked ahead meanwhile")
                QVERIFY(::link(path("b.pdf"), path("z.pdf")) == 0);
            else if (change == "symlinked to a taken file")
                QVERIFY(::symlink("b.pdf", path("z.pdf")) == 0);
            else if (change == "untaken renamed behind")
                QVERIFY(::rename(path("d.pdf"), path("0.pdf")) == 0);
            else if (change == "untaken linked ahead of its name")
                QVERIFY(::link(path("d.pdf"), path("c2.pdf")) == 0);
            else if (change == "untaken linked behind")
                QVERIFY(::link(path("d.pdf"), path("0.pdf")) == 0);
            else if (change == "untaken symlinked ahead of its name")
                QVERIFY(::symlink("d.pdf", path("c2.pdf")) == 0);
            else if (change == "inode reused with the same times")
                reuseInode(dir, "b.pdf", "z.pdf");
            else if (change == "new file on a fresh inode renamed behind") {
                QVERIFY(writeFile(dir.filePath("y.pdf"), "y.pdf"));
                QVERIFY(::rename(path("y.pdf"), path("0.pdf")) == 0);
            } else if (change == "new file on a taken file's inode renamed behind")
                reuseInode(dir, "b.pdf", "0.pdf");
            else if (change == "new file on an untaken file's inode renamed behind")
                reuseInode(dir, "d.pdf", "0.pdf");
            else if (change == "taken file made again on its inode under its name")
                reuseInode(dir, "b.pdf", "b.pdf");
            else if (change ==
                     "taken file made again on its inode under its name, other size and time")
                reuseInode(dir, "b.pdf", "b.pdf", "b.pdf made again");
        }
        QVERIFY(walk.failure().isEmpty());
        got.sort();
        QCOMPARE(got, taken);
    }

    // In a large folder the looks at the entries a listing shows ahead are taken aside while the
    // walk hands out its items. Once they are done, a file shown ahead is known behind the walk as
    // in a small folder, and a new file on its freed inode is not taken for it. A count made while
    // they are still under way finishes them and counts what the walk then takes; a walk that ends
    // while they are under way stops them.
    void looksAsideInALargeFolder_data() {
        QTest::addColumn<QString>("change"); // after 0001.pdf was taken
        QTest::addColumn<QStringList>("leftOut");
        QTest::newRow("nothing") << "nothing" << QStringList{};
        QTest::newRow("untaken renamed behind") << "untaken renamed behind" << QStringList{};
        QTest::newRow("new file on an untaken file's inode renamed behind")
            << "new file on an untaken file's inode renamed behind" << QStringList{"2500.pdf"};
        QTest::newRow("counted while looking") << "counted while looking" << QStringList{};
        QTest::newRow("ended while looking") << "ended while looking" << QStringList{};
    }
    void looksAsideInALargeFolder() {
        QFETCH(QString, change);
        QFETCH(QStringList, leftOut);
        constexpr int kEntries = 3000;
        QTemporaryDir dir(QDir::currentPath() + "/walk-XXXXXX");
        QVERIFY(dir.isValid());
        QStringList expected;
        for (int i = 0; i < kEntries; ++i) {
            expected << QString("%1.pdf").arg(i, 4, 10, QChar('0'));
            QVERIFY(writeFile(dir.filePath(expected.last()), expected.last().toUtf8()));
        }
        const auto path = [&dir](const char* n) { return QFile::encodeName(dir.filePath(n)); };
        QStringList got;
        {
            FolderWalk walk(dir.path(), tickingClock());
            QCOMPARE(name(walk.next()), "0000.pdf");
            if (change == "ended while looking")
                return;
            if (change == "counted while looking") {
                QVERIFY(touch(dir.filePath("added.pdf")));
                expected << "";
                const FolderWalk::Count left = walk.countFollowing(
                    [](const conversion::FolderItem&) { return false; }, [] { return false; });
                QVERIFY(left.complete);
                QCOMPARE(left.entries, qint64(kEntries));
                QVERIFY(walk.lookedAhead());
            }
            QCOMPARE(name(walk.next()), "0001.pdf");
            QTRY_VERIFY(walk.lookedAhead());
            if (change == "untaken renamed behind")
                QVERIFY(::rename(path("2500.pdf"), path("0.pdf")) == 0);
            else if (change == "new file on an untaken file's inode renamed behind")
                reuseInode(dir, "2500.pdf", "0.pdf");
            got << "0000.pdf"
                << "0001.pdf";
            for (const conversion::FolderItem& item : rest(walk))
                got << QString::fromUtf8(readFile(item.path));
            QVERIFY(walk.failure().isEmpty());
        }
        for (const QString& n : leftOut)
            expected.removeOne(n);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // Gives the inode of file old (then removed) to a new file of that name, with old's size and
    // modification time, as a copy that keeps times does; or, with madeAgain, with that content
    // and a modification time a second later. Skips where the file system hands on no inode freed
    // just now.
    static void reuseInode(const QTemporaryDir& dir, const char* old, const char* name,
                           const QByteArray& madeAgain = {}) {
        const QByteArray from = QFile::encodeName(dir.filePath(old));
        struct stat before;
        QVERIFY(::stat(from.constData(), &before) == 0);
        const QByteArray content = madeAgain.isEmpty() ? readFile(dir.filePath(old)) : madeAgain;
        QVERIFY(::unlink(from.constData()) == 0);
        const QByteArray to = QFile::encodeName(dir.filePath(name));
        bool reused = false;
        QStringList tried;
        for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
            const QString scratch = dir.filePath(QString(".scratch-%1").arg(attempt));
            QVERIFY(writeFile(scratch, content));
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(scratch).constData(), &st) == 0);
            reused = st.st_ino == before.st_ino;
            if (reused)
                QVERIFY(::rename(QFile::encodeName(scratch).constData(), to.constData()) == 0);
            else
                tried << scratch;
        }
        for (const QString& scratch : tried)
            QVERIFY(QFile::remove(scratch));
        if (!reused)
            QSKIP("this file system hands on no inode freed just now");
        timespec times[2] = {before.st_atim, before.st_mtim};
        if (!madeAgain.isEmpty())
            ++times[1].tv_sec;
        QVERIFY(::utimensat(AT_FDCWD, to.constData(), times, 0) == 0);
        struct stat after;
        QVERIFY(::stat(to.constData(), &after) == 0);
        QCOMPARE(after.st_size == before.st_size, madeAgain.isEmpty());
        QCOMPARE(after.st_mtim.tv_sec == before.st_mtim.tv_sec, madeAgain.isEmpty());
    }

    // The output folder is the input folder: a file that someone else puts there after the first
    // item (a copy of its XML) is the run's second item, although the folder had settled when the
    // run began; the XML the run wrote itself is no item.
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
        folderconversion::setBetweenItemsForTesting([in](qint64 done, std::stop_token) {
            if (done == 1)
                QFile::copy(in + "/2026-0042.xml", in + "/2026-0042 kopie.xml");
        });
        FolderRun run;
        run.start(std::move(input), std::move(*token));
        QTRY_VERIFY_WITH_TIMEOUT(Declaraties::bTRklaar.load(), 60000);
        run.finish();
        folderconversion::setBetweenItemsForTesting({});
        QVERIFY(!busy::isBusy());

        QCOMPARE(entries(in), QStringList({"1.pdf", "2026-0042 kopie.xml", "2026-0042.xml"}));
        QCOMPARE(Declaraties::iTRcount.load(), qint64(2));
        QCOMPARE(Declaraties::iCOUNTfouten.load(), qint64(1));
        QCOMPARE(run.outcome().done, qint64(2));
        QVERIFY(!run.outcome().stopped);
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(
            rows[0].startsWith("ERROR|HOUT01|No text from PDF / file 2 / 2026-0042 kopie.xml: "),
            qPrintable(rows[0]));
    }

    // The window's run whose folder cannot be read to its end: the row says so and what was not
    // taken, and the run's closing row counts it failed, with the entries it did not take among
    // its files and its errors. A folder it could not read at all has no count of entries to
    // give: the row says only that and why.
    void windowRunOfAFolderThatCannotBeRead_data() {
        QTest::addColumn<qint64>("failingFrom"); // the first listing that fails
        QTest::addColumn<int>("error");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("errors");
        QTest::addColumn<QString>("row"); // after "Cannot read folder / <folder>"
        QTest::addColumn<QString>("finish");
        // A folder this new is looked at again before the second item: that look fails.
        QTest::newRow("a later listing")
            << qint64(2) << EIO << qint64(1) << qint64(3)
            << ": Input/output error; 3 entries of its last listing not taken"
            << "4 files / 3 errors";
        QTest::newRow("the first listing")
            << qint64(1) << EACCES << qint64(0) << qint64(1) << ": Permission denied"
            << "0 files / 1 errors";
    }
    void windowRunOfAFolderThatCannotBeRead() {
        QFETCH(qint64, failingFrom);
        QFETCH(int, error);
        QFETCH(qint64, done);
        QFETCH(qint64, errors);
        QFETCH(QString, row);
        QFETCH(QString, finish);
        const Home home;
        QVERIFY(home.activate());
        clearLog();
        QTemporaryDir in;
        for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
            QVERIFY(QFile::copy(kExamplePdf, in.filePath(n)));
        Declaraties::iCOUNTfouten = 0;
        Declaraties::iTRcount = 0;
        Declaraties::bTRklaar.store(false);
        FolderWalk::setListingFailureForTesting(
            [=](qint64 listing) { return listing >= failingFrom ? error : 0; });
        const auto noHook = qScopeGuard([] { FolderWalk::setListingFailureForTesting({}); });
        FolderRunInput input;
        input.snapshot.commands = maskfile::decode(readFile(kExampleMask)).mask.Commando;
        input.snapshot.maskId = "HOUT01";
        input.snapshot.target = home.path();
        input.inputFolder = in.path();
        input.rowTail = "from: a to: b / HOUT01";
        std::optional<busy::BusyToken> token = busy::tryAcquire("a folder run");
        QVERIFY(token);
        FolderRun run;
        run.start(std::move(input), std::move(*token));
        QTRY_VERIFY_WITH_TIMEOUT(Declaraties::bTRklaar.load(), 60000);
        run.finish();

        QCOMPARE(run.outcome().done, done);
        QCOMPARE(Declaraties::iCOUNTfouten.load(), errors);
        QCOMPARE(logRows(), QStringList({"ERROR|HOUT01|Cannot read folder / " + in.path() + row,
                                         "FINISH|HOUT01|" + finish + " / from: a to: b / HOUT01"}));
    }

    // A run told to end counts the items it had left from the listing it holds, within the
    // stop's budget: with the budget spent the count ends at once, and the row says the total is
    // only the least it can have been.
    void stoppedRunCountsWhatWasLeft_data() {
        QTest::addColumn<bool>("budgetSpent");
        QTest::newRow("budget left") << false;
        QTest::newRow("budget spent") << true;
    }
    void stoppedRunCountsWhatWasLeft() {
        QFETCH(bool, budgetSpent);
        const Home home;
        QVERIFY(home.activate());
        QTemporaryDir in;
        constexpr int kEntries = 300;
        for (int i = 0; i < kEntries; ++i)
            QVERIFY(touch(in.filePath(QString("%1.txt").arg(i, 3, 10, QChar('0')))));
        folderconversion::Request request;
        request.folder = in.path();
        request.snapshot.maskId = "HOUT01";
        request.snapshot.target = home.path();
        request.countLeft = true;
        std::stop_source stop;
        folderconversion::setReadAheadWorkersForTesting(0);
        // A count of this folder needs no more than the moment it is given of its own.
        folderconversion::setCountAloneForTesting(0);
        folderconversion::setBetweenItemsForTesting([&stop](qint64 done, std::stop_token) {
            if (done == 1)
                stop.request_stop();
        });
        folderconversion::Summary summary;
        {
            const stoprequest::BoundAtStop bounded(stop.get_token());
            std::optional<stoprequest::EndWaitsAtStop> spent;
            if (budgetSpent)
                spent.emplace();
            summary = folderconversion::run(request, stop.get_token());
        }
        folderconversion::setBetweenItemsForTesting({});
        folderconversion::setReadAheadWorkersForTesting(-1);
        folderconversion::setCountAloneForTesting(250);

        QVERIFY(summary.stopped);
        QCOMPARE(summary.items, qint64(1));
        QCOMPARE(summary.leftComplete, !budgetSpent);
        QCOMPARE(summary.left, budgetSpent ? qint64(0) : qint64(kEntries - 1));
        QCOMPARE(FolderRun::stoppedRow(summary.items, summary.items + summary.left, 1, "x",
                                       summary.leftComplete),
                 budgetSpent
                     ? QString("1 files taken, the rest not counted / 1 errors / stopped / x")
                     : QString("1 of 300 files / 1 errors / stopped / x"));
    }

    // The workers that read ahead read through the folder the run holds: a run that ends while
    // they are at work lets go of that folder only once they are done.
    void readAheadEndsBeforeTheFolderIsLetGo() {
        const Home home;
        QVERIFY(home.activate());
        QTemporaryDir in;
        for (int i = 0; i < 6; ++i)
            QVERIFY(QFile::copy(kExamplePdf, in.filePath(QString("%1.pdf").arg(i))));
        struct stat folder;
        QVERIFY(::stat(QFile::encodeName(in.path()).constData(), &folder) == 0);
        std::mutex mutex;
        QStringList lost;
        ReadAhead::setImportedForTesting([&](const QString& path, bool, bool) {
            // Long enough for the run to have ended meanwhile, had it not waited.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            struct stat st;
            const bool held =
                ::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &st) == 0 &&
                st.st_dev == folder.st_dev && st.st_ino == folder.st_ino;
            if (!held) {
                std::lock_guard lock(mutex);
                lost << path;
            }
        });
        const auto noHooks = qScopeGuard([] {
            ReadAhead::setImportedForTesting({});
            folderconversion::setBetweenItemsForTesting({});
            folderconversion::setReadAheadWorkersForTesting(-1);
        });
        folderconversion::setReadAheadWorkersForTesting(3);
        std::stop_source stop;
        folderconversion::setBetweenItemsForTesting([&stop](qint64 done, std::stop_token) {
            if (done == 1)
                stop.request_stop();
        });
        folderconversion::Request request;
        request.folder = in.path();
        request.snapshot.commands = maskfile::decode(readFile(kExampleMask)).mask.Commando;
        request.snapshot.maskId = "HOUT01";
        request.snapshot.target = home.path();
        request.bBatch = true;
        request.bNaarmap = true;
        const folderconversion::Summary summary = folderconversion::run(request, stop.get_token());
        QVERIFY(summary.stopped);
        QCOMPARE(summary.items, qint64(1));
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(", ")));
    }

    // Names the temporary folder's cleanup cannot spell, and the file system mounted in it.
    void cleanupTestCase() {
        m_noBirthTimes.reset();
        ::unlink((QFile::encodeName(folder("look-alike link target removed")) + "/\xff.pdf")
                     .constData());
        ::unlink((QFile::encodeName(folder("name not UTF-8 added")) + "/c\xff.pdf").constData());
    }
};

BRUNVELT_TEST_MAIN(TestFolderWalk)
#include "test_folderwalk.moc"
