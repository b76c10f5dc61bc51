// The private work folder of a process, and the sweep of folders that killed processes left.

#include "core/Declaraties.h"
#include "core/processrunner.h"
#include "core/workfolder.h"
#include "descriptorsleft.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

int modeOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestWorkFolder : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private Q_SLOTS:
    void init() {
        workfolder::remove();
        QVERIFY(QDir(m_data.path()).removeRecursively());
        QVERIFY(QDir().mkpath(m_data.path()));
        Declaraties::fappDATA = m_data.path();
    }

    void madePrivateInTheDataFolder() {
        const QString work = workfolder::path();
        QVERIFY(!work.isEmpty());
        QCOMPARE(QFileInfo(work).absolutePath(), QFileInfo(m_data.path()).absoluteFilePath());
        QVERIFY(QFileInfo(work).fileName().startsWith("work-"));
        QCOMPARE(modeOf(work), 0700);
        QCOMPARE(workfolder::path(), work); // one per process
        QCOMPARE(entries(m_data.path()), QStringList{QFileInfo(work).fileName()});

        // A folder of its own for another data folder; the old one goes.
        QTemporaryDir other;
        Declaraties::fappDATA = other.path();
        const QString second = workfolder::path();
        QVERIFY(second.startsWith(other.path() + "/work-"));
        QVERIFY(!QFileInfo::exists(work));

        workfolder::remove();
        QVERIFY(!QFileInfo::exists(second));
        QCOMPARE(entries(other.path()), QStringList());
    }

    void noDataFolder() {
        Declaraties::fappDATA = m_data.filePath("a file");
        QFile f(Declaraties::fappDATA);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QString error;
        QCOMPARE(workfolder::path(&error), QString());
        QVERIFY(!error.isEmpty());
        Declaraties::fappDATA.clear();
        QCOMPARE(workfolder::path(&error), QString());
        QCOMPARE(error, QString("no data folder"));
    }

    // The folder of a process that ended without cleaning up (killed) is swept by the next
    // start; a living process's folder, a folder being made and other folders are left alone.
    void sweepTakesOnlyAbandonedFolders() {
        // A process of its own, forked while this one has no folder yet.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Makes its folder and dies as if killed: no cleanup at all.
            const QString its = workfolder::path();
            QFile f(its + "/test.pdf");
            const bool written = f.open(QIODevice::WriteOnly) && f.write("%PDF-") == 5;
            f.close();
            ::_exit(written ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // This process's folder, made after the child's.
        const QString mine = workfolder::path();
        QVERIFY(QFile::copy(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/factuur-2026-0042.pdf"),
                            mine + "/test.pdf"));
        QCOMPARE(entries(m_data.path()).size(), 2);

        QVERIFY(QDir().mkpath(m_data.filePath(".new-abcdef"))); // still being made
        QVERIFY(QDir().mkpath(m_data.filePath("work-nolock"))); // lost its lock file
        QVERIFY(QDir().mkpath(m_data.filePath("werkmap/sub"))); // not ours
        QFile settings(m_data.filePath("main.sqlite"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.close();

        workfolder::removeAbandoned(m_data.path());
        QCOMPARE(entries(m_data.path()), (QStringList{".new-abcdef", "main.sqlite", "werkmap",
                                                      QFileInfo(mine).fileName()}));
        QVERIFY(QFileInfo::exists(mine + "/test.pdf"));
    }

    // A folder of many files leaves the work folder at once and goes by itself soon after, also
    // when this process ends first; where no remover can start it goes before discard returns.
    // Start-up leaves such a folder to its remover while that holds its lock, and takes one whose
    // remover has gone (killed).
    void discard_data() {
        QTest::addColumn<QString>("remover"); // what "rm" on PATH is
        QTest::newRow("rm") << "rm";
        QTest::newRow("a slow rm") << "slow";
        QTest::newRow("no rm on PATH") << "";
    }
    void discard() {
        QFETCH(QString, remover);
        const QString pages = workfolder::path() + "/pages";
        QVERIFY(QDir().mkpath(pages + "/sub"));
        for (int i = 0; i < 2000; ++i) {
            QFile f(pages + QString("/Pagina%1.pdf").arg(i, 4, 10, QChar('0')));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(::symlink(QFile::encodeName(m_data.filePath("keep")).constData(),
                          QFile::encodeName(pages + "/sub/link").constData()) == 0);
        QFile keep(m_data.filePath("keep"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        // A remover that takes its time before it does the work.
        QTemporaryDir tools;
        QFile slow(tools.filePath("rm"));
        QVERIFY(slow.open(QIODevice::WriteOnly));
        slow.write("#!/bin/sh\n/bin/sleep 2\nexec /bin/rm \"$@\"\n");
        slow.close();
        QVERIFY(slow.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        if (remover != "rm")
            qputenv("PATH", remover == "slow" ? QFile::encodeName(tools.path()) : QByteArray());
        workfolder::discard(pages);
        qputenv("PATH", path);
        QVERIFY(!QFileInfo::exists(pages));
        const QString work = QFileInfo(workfolder::path()).fileName();
        if (remover.isEmpty())
            QCOMPARE(entries(m_data.path()), (QStringList{"keep", work}));
        if (remover == "slow") {
            // Start-up leaves it to its remover, which holds its lock meanwhile.
            workfolder::removeAbandoned(m_data.path());
            QCOMPARE(entries(m_data.path()).size(), 3);
            QCOMPARE(entries(m_data.path()).filter("work-gone-").size(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(entries(m_data.path()), (QStringList{"keep", work}), 60000);
        QCOMPARE(entries(workfolder::path()), QStringList{"lock"});

        // One whose remover was killed goes at the next start.
        QVERIFY(QDir().mkpath(m_data.filePath("work-gone-abc123/pages")));
        const int held = ::open(QFile::encodeName(m_data.filePath("work-gone-abc123")).constData(),
                                O_RDONLY | O_DIRECTORY);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        workfolder::removeAbandoned(m_data.path());
        QStringList withHeld{"keep", work, "work-gone-abc123"};
        withHeld.sort();
        QCOMPARE(entries(m_data.path()), withHeld);
        ::close(held);
        workfolder::removeAbandoned(m_data.path());
        QCOMPARE(entries(m_data.path()), (QStringList{"keep", work}));
    }

    // Pages that a killed run left in its work folder go to a remover of their own: start-up's
    // sweep returns with them moved out of its way, not removed, and they go soon after, also
    // when another start sweeps meanwhile. Without a remover they go before the sweep returns.
    void killedRunPagesGoToRemover_data() {
        QTest::addColumn<bool>("remover");
        QTest::newRow("rm on PATH") << true;
        QTest::newRow("no rm on PATH") << false;
    }
    void killedRunPagesGoToRemover() {
        QFETCH(bool, remover);
        const int pageCount = 3000;
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // A run cut into pages and was killed: no cleanup at all.
            const QString pages = workfolder::path() + "/pages";
            bool made = QDir().mkpath(pages);
            for (int i = 0; made && i < pageCount; ++i) {
                QFile f(pages + QString("/Pagina%1.pdf").arg(i, 5, 10, QChar('0')));
                made = f.open(QIODevice::WriteOnly);
            }
            ::_exit(made ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const QStringList left = entries(m_data.path());
        QCOMPARE(left.size(), 1);
        QCOMPARE(entries(m_data.filePath(left.first() + "/pages")).size(), pageCount);

        // A remover that starts its work when the test says so (or after a minute at most).
        QTemporaryDir tools;
        const QString go = tools.filePath("go");
        QFile gated(tools.filePath("rm"));
        QVERIFY(gated.open(QIODevice::WriteOnly));
        gated.write("#!/bin/sh\ni=0\nwhile [ ! -e '" + QFile::encodeName(go) +
                    "' ] && [ $i -lt 1200 ]; do /bin/sleep 0.05; i=$((i+1)); done\n"
                    "exec /bin/rm \"$@\"\n");
        gated.close();
        QVERIFY(gated.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", remover ? QFile::encodeName(tools.path()) : QByteArray());
        workfolder::removeAbandoned(m_data.path());
        qputenv("PATH", path);

        if (remover) {
            const QStringList moved = entries(m_data.path());
            QCOMPARE(moved.size(), 1);
            QVERIFY2(moved.first().startsWith("work-gone-"), qPrintable(moved.first()));
            QCOMPARE(entries(m_data.filePath(moved.first())).size(), pageCount);
            // Another start meanwhile leaves them to their remover.
            workfolder::removeAbandoned(m_data.path());
            QCOMPARE(entries(m_data.path()), moved);
            QFile signal(go);
            QVERIFY(signal.open(QIODevice::WriteOnly));
            signal.close();
        } else {
            QCOMPARE(entries(m_data.path()), QStringList());
        }
        QTRY_COMPARE_WITH_TIMEOUT(entries(m_data.path()), QStringList(), 60000);
    }

    // The work folder's name swapped for a link, or for a folder not this process's, before the
    // move or at the very moment of it (by the recorder loaded into this test): what lies outside
    // the data folder, and the folder not ours, are never moved or removed. Where the name no
    // longer leads to the work folder the pages are left where they are.
    void discardOnlyFromOwnFolder_data() {
        QTest::addColumn<QString>("swap");
        QTest::addColumn<bool>("discarded");
        QTest::newRow("nothing swapped") << "" << true;
        QTest::newRow("a link before the move") << "link" << false;
        QTest::newRow("another folder before the move") << "folder" << false;
        QTest::newRow("a link at the move") << "link at the move" << true;
    }
    void discardOnlyFromOwnFolder() {
        QFETCH(QString, swap);
        QFETCH(bool, discarded);
        if (swap == "link at the move" && qEnvironmentVariableIsEmpty("LD_PRELOAD"))
            QSKIP("needs the recorder loaded with LD_PRELOAD");
        QTemporaryDir outside;
        QVERIFY(QDir().mkpath(outside.filePath("pages")));
        QFile precious(outside.filePath("pages/Pagina1.pdf"));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();

        const QString work = workfolder::path();
        const QString moved = work + ".moved";
        QVERIFY(QDir().mkpath(work + "/pages"));
        QFile page(work + "/pages/Pagina1.pdf");
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        const QByteArray workPath = QFile::encodeName(work);
        if (swap == "link" || swap == "folder") {
            QCOMPARE(::rename(workPath.constData(), QFile::encodeName(moved).constData()), 0);
            if (swap == "link")
                QCOMPARE(
                    ::symlink(QFile::encodeName(outside.path()).constData(), workPath.constData()),
                    0);
            else
                QVERIFY(QDir().mkpath(work + "/pages"));
        }
        if (swap == "link at the move") {
            qputenv("BRUNVELT_SWAP_FOLDER", workPath);
            qputenv("BRUNVELT_SWAP_LINK", QFile::encodeName(outside.path()));
        }
        const bool result = workfolder::discard(work + "/pages");
        qunsetenv("BRUNVELT_SWAP_FOLDER");
        qunsetenv("BRUNVELT_SWAP_LINK");
        QCOMPARE(result, discarded);

        QVERIFY(QFileInfo::exists(outside.filePath("pages/Pagina1.pdf")));
        if (swap == "folder")
            QVERIFY(QFileInfo(work + "/pages").isDir());
        if (swap.isEmpty()) {
            QVERIFY(!QFileInfo::exists(work + "/pages"));
        } else {
            QVERIFY(QFileInfo(moved).isDir());
            // Left where it was when the name led elsewhere; moved out and removed otherwise.
            QCOMPARE(QFileInfo::exists(moved + "/pages/Pagina1.pdf"), !discarded);
        }
        QTRY_COMPARE_WITH_TIMEOUT(entries(m_data.path()).filter("work-gone-"), QStringList(),
                                  60000);
        QVERIFY(QFileInfo::exists(outside.filePath("pages/Pagina1.pdf")));
        // The name is no longer the work folder; its holder lets go of it without following it.
        workfolder::remove();
        QVERIFY(QFileInfo::exists(outside.filePath("pages/Pagina1.pdf")));
    }

    // The work folder's name swapped for a link to a folder outside the data folder: path() no
    // longer hands it out but makes a new folder, and letting go of the old name removes nothing
    // through it.
    void pathOnlyToOwnFolder() {
        QTemporaryDir outside;
        QFile precious(outside.filePath("test.pdf"));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        const QString work = workfolder::path();
        const QByteArray workPath = QFile::encodeName(work);
        QCOMPARE(::rename(workPath.constData(), QFile::encodeName(work + ".moved").constData()), 0);
        QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(), workPath.constData()), 0);

        QVERIFY(!workfolder::isCurrent(work) || workfolder::openOwn() < 0);
        const QString fresh = workfolder::path();
        QVERIFY(!fresh.isEmpty());
        QVERIFY(fresh != work);
        QVERIFY(!QFileInfo(fresh).isSymLink());
        QVERIFY(QFileInfo(fresh + "/lock").isFile());
        QVERIFY(workfolder::isCurrent(fresh));
        const int own = workfolder::openOwn();
        QVERIFY(own >= 0);
        ::close(own);
        QCOMPARE(entries(outside.path()), QStringList{"test.pdf"});
        QVERIFY(QFileInfo(work).isSymLink());
        workfolder::remove();
        QCOMPARE(entries(outside.path()), QStringList{"test.pdf"});
        QVERIFY(QFile::remove(work));
    }

    // Out of descriptors (a tight "ulimit -n" under a run that holds many): the work folder is
    // not taken for one whose name leads elsewhere, nor given up. path() keeps handing it out;
    // openOwn() and discard() give the system's reason and leave it as it is; once descriptors
    // are free again it is still the one held. At the end it goes with everything in it, with
    // one descriptor free beside its lock's.
    void shortOfDescriptors() {
        const QString work = workfolder::path();
        QVERIFY(!work.isEmpty());
        QVERIFY(QDir().mkpath(work + "/pages"));
        QVERIFY(QDir().mkpath(work + "/ahead-1"));
        for (const QString& name :
             QStringList{"test.pdf", "pages/Pagina1.pdf", "ahead-1/test.txt"}) {
            QFile file(work + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const int opened = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(opened >= 0);
        QString again;
        QString again2;
        QString error;
        int own = 0;
        int ownShortage = 0;
        bool discarded = true;
        int discardShortage = 0;
        bool isOwn = false;
        {
            const DescriptorsLeft none(0);
            QVERIFY(none.ok());
            again = workfolder::path(&error);
            again2 = workfolder::path();
            own = workfolder::openOwn(&ownShortage);
            discarded = workfolder::discard(work + "/pages", &discardShortage);
            isOwn = workfolder::isOwn(opened);
        }
        ::close(opened);
        QCOMPARE(again, work);
        QCOMPARE(error, QString());
        QCOMPARE(again2, work);
        QCOMPARE(own, -1);
        QCOMPARE(ownShortage, EMFILE);
        QVERIFY(!discarded);
        QCOMPARE(discardShortage, EMFILE);
        QVERIFY(isOwn);
        QCOMPARE(entries(m_data.path()), QStringList{QFileInfo(work).fileName()});
        QCOMPARE(entries(work), (QStringList{"ahead-1", "lock", "pages", "test.pdf"}));

        QCOMPARE(workfolder::path(), work);
        own = workfolder::openOwn(&ownShortage);
        QVERIFY(own >= 0);
        QCOMPARE(ownShortage, 0);
        ::close(own);

        {
            const DescriptorsLeft one(1);
            QVERIFY(one.ok());
            workfolder::remove();
        }
        QCOMPARE(entries(m_data.path()), QStringList());
    }

    // The sweep never follows a link: one named as a work folder is left with what it leads to,
    // one inside an abandoned folder goes itself, and an abandoned folder swapped for a link at
    // the moment of its removal (by the recorder loaded into this test) takes only the link.
    void sweepNeverThroughALink() {
        QTemporaryDir outside;
        QFile precious(outside.filePath("test.pdf"));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        const QByteArray outsidePath = QFile::encodeName(outside.path());
        QCOMPARE(::symlink(outsidePath.constData(),
                           QFile::encodeName(m_data.filePath("work-alink")).constData()),
                 0);
        QVERIFY(QDir().mkpath(m_data.filePath("work-dead")));
        QCOMPARE(::symlink(outsidePath.constData(),
                           QFile::encodeName(m_data.filePath("work-dead/inside")).constData()),
                 0);
        workfolder::removeAbandoned(m_data.path());
        QCOMPARE(entries(m_data.path()), QStringList{"work-alink"});
        QCOMPARE(entries(outside.path()), QStringList{"test.pdf"});

        if (qEnvironmentVariableIsEmpty("LD_PRELOAD"))
            QSKIP("needs the recorder loaded with LD_PRELOAD");
        QVERIFY(QDir().mkpath(m_data.filePath("work-swapped/sub")));
        qputenv("BRUNVELT_SWAP_FOLDER", QFile::encodeName(m_data.filePath("work-swapped")));
        qputenv("BRUNVELT_SWAP_LINK", outsidePath);
        workfolder::removeAbandoned(m_data.path());
        qunsetenv("BRUNVELT_SWAP_FOLDER");
        qunsetenv("BRUNVELT_SWAP_LINK");
        // The folder left as it was swapped away; what was in it may have been handed on.
        QVERIFY2(QFileInfo(m_data.filePath("work-swapped.moved")).isDir(), "the swap was made");
        QCOMPARE(entries(outside.path()), QStringList{"test.pdf"});
        QVERIFY(QFile::remove(m_data.filePath("work-alink")));
    }

    // An abandoned folder swapped for another folder between the sweep's check and its removal:
    // the sweep empties the folder it checked, wherever that is by then, and leaves the one put
    // in its place with all that is in it.
    void sweepLeavesAFolderSwappedIn() {
        const QString dead = m_data.filePath("work-dead");
        QVERIFY(QDir().mkpath(dead + "/pages"));
        for (const QString& name : QStringList{"lock", "test.pdf", "pages/Pagina0001.pdf"}) {
            QFile file(dead + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString elsewhere = m_data.filePath("elders");
        bool swapped = false;
        workfolder::setSweepCheckedForTesting([&](const QString& name) {
            if (name != "work-dead")
                return;
            swapped = ::rename(QFile::encodeName(dead).constData(),
                               QFile::encodeName(elsewhere).constData()) == 0 &&
                      QDir().mkpath(dead + "/sub");
            for (const QString& kept : QStringList{"precious.txt", "sub/Pagina0001.pdf"}) {
                QFile file(dead + "/" + kept);
                swapped = swapped && file.open(QIODevice::WriteOnly) && file.write("kostbaar") == 8;
            }
        });
        // No remover at hand: what is handed on goes before the sweep returns.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray());
        workfolder::removeAbandoned(m_data.path());
        qputenv("PATH", path);
        workfolder::setSweepCheckedForTesting({});
        QVERIFY(swapped);

        QCOMPARE(entries(m_data.path()), (QStringList{"elders", "work-dead"}));
        QCOMPARE(entries(elsewhere), QStringList());
        QCOMPARE(entries(dead), (QStringList{"precious.txt", "sub"}));
        for (const QString& kept : QStringList{"precious.txt", "sub/Pagina0001.pdf"}) {
            QFile file(dead + "/" + kept);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("kostbaar"));
        }
    }

    // The tools the conversions start never see the key of the settings database.
    void childrenGetNoKey() {
        const QString env = QStandardPaths::findExecutable("env");
        QVERIFY(!env.isEmpty());
        qputenv("BRUNVELT_DB_KEY", "Secret1Key2Abcdefg");
        qputenv("BRUNVELT_OTHER", "kept");
        const processrunner::Result r = processrunner::run(env, {}, 10s);
        qunsetenv("BRUNVELT_DB_KEY");
        qunsetenv("BRUNVELT_OTHER");
        QVERIFY(r.succeeded());
        QVERIFY(!r.standardOutput.contains("BRUNVELT_DB_KEY"));
        QVERIFY(!r.standardOutput.contains("Secret1Key2Abcdefg"));
        QVERIFY(r.standardOutput.contains("BRUNVELT_OTHER=kept"));
    }
};

BRUNVELT_TEST_MAIN(TestWorkFolder)
#include "test_workfolder.moc"
