// The output folder a run holds from its start: saves go into the folder it was then, whatever its
// name leads to meanwhile, and a save that fails tells whether the folder takes no file at all
// any more (removed, read-only, no longer writable) or only this one.

#include "core/filefunctions.h"
#include "core/outputahead.h"
#include "core/outputfolder.h"
#include "smalltmpfs.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool recorderLoaded() {
    return qgetenv("LD_PRELOAD").contains("syncrecorder");
}

mode_t modeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? mode_t(st.st_mode & 07777)
                                                                  : mode_t(07777);
}

// The permissions a new file gets here.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

class TestOutputFolder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder(const QString& name) {
        const QString path = m_dir.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private Q_SLOTS:
    // Moved away, renamed, or put aside for another folder (or a link to one) under its name:
    // the save goes into the folder held, by the name it has now, and the other folder keeps
    // what it had. The row still names the file by the folder's name as given.
    void savesGoIntoTheFolderHeld_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("left alone") << "";
        QTest::newRow("moved away") << "moved";
        QTest::newRow("replaced by another folder") << "replaced";
        QTest::newRow("replaced by a link to another folder") << "link";
    }
    void savesGoIntoTheFolderHeld() {
        QFETCH(QString, change);
        const QString out = folder("uit");
        const QString away = m_dir.filePath("uit elders");
        const QString other = folder("ander");
        QDir(away).removeRecursively();
        QVERIFY(write(other + "/2026-0900.xml", "of the other folder"));
        QVERIFY(write(out + "/2026-0900.xml", "old"));
        const OutputFolder held(out);
        QVERIFY(held.lost().isEmpty());
        if (!change.isEmpty())
            QVERIFY(QDir().rename(out, away));
        if (change == "replaced")
            QVERIFY(QDir().rename(other, out));
        if (change == "link")
            QCOMPARE(
                ::symlink(QFile::encodeName(other).constData(), QFile::encodeName(out).constData()),
                0);
        const QString heldNow = change.isEmpty() ? out : away;
        const QString otherNow = change == "replaced" ? out : other;

        Functies::SaveError why;
        QVERIFY2(Functies::bOpslaanFile(held, "2026-0900.xml", "new", &why),
                 qPrintable(why.describe(held.pathOf("2026-0900.xml"))));
        QVERIFY(Functies::bOpslaanFile(held, "2026-0901.xml", "added", &why));
        QVERIFY(held.lost().isEmpty());
        QCOMPARE(held.pathOf("2026-0900.xml"), out + "/2026-0900.xml");
        QCOMPARE(entries(heldNow), QStringList({"2026-0900.xml", "2026-0901.xml"}));
        QCOMPARE(readAll(heldNow + "/2026-0900.xml"), QByteArray("new"));
        if (!change.isEmpty()) {
            QCOMPARE(entries(otherNow), QStringList{"2026-0900.xml"});
            QCOMPARE(readAll(otherNow + "/2026-0900.xml"), QByteArray("of the other folder"));
        }
        ::unlink(QFile::encodeName(out).constData());
        QDir(away).removeRecursively();
    }

    // A save into the folder held that fails: what stands at the file's name, or a full disk or a
    // quota, concerns that one file (a smaller one, or one after space was freed, may fit); a
    // folder removed, made read-only or no longer writable takes no file at all, and says why.
    // The old file stays as it was, and nothing else is left in the folder.
    void failedSaveSaysWhetherTheFolderTakesAny_data() {
        QTest::addColumn<QString>("problem");
        // The save's failure after the file's path; "" where the system's words differ by file
        // system (a removed folder refuses an unnamed file with EPERM on ext4, a name with
        // ENOENT).
        QTest::addColumn<QString>("described");
        QTest::addColumn<QString>("everyFile"); // why the folder takes none; "" for this file
        QTest::newRow("a folder under the name") << "folder"
                                                 << ": Is a directory"
                                                 << "";
        QTest::newRow("a link under the name") << "link"
                                               << " is a link"
                                               << "";
        QTest::newRow("full disk") << "full"
                                   << ": No space left on device"
                                   << "";
        QTest::newRow("folder removed") << "removed"
                                        << ""
                                        << "the folder was removed";
        QTest::newRow("read-only file system") << "read-only"
                                               << ": Read-only file system"
                                               << "Read-only file system";
        QTest::newRow("no permission to write in it") << "no permission"
                                                      << ": Permission denied"
                                                      << "Permission denied";
    }
    void failedSaveSaysWhetherTheFolderTakesAny() {
        QFETCH(QString, problem);
        QFETCH(QString, described);
        QFETCH(QString, everyFile);
        const QString out = folder("uit");
        std::unique_ptr<testsupport::SmallTmpfs> disk;
        if (problem == "full" || problem == "read-only") {
            disk = std::make_unique<testsupport::SmallTmpfs>(out, 64);
            if (!disk->mounted() && problem == "read-only")
                QSKIP("no file system can be mounted here");
            if (!disk->mounted() && !recorderLoaded())
                QSKIP("no file system can be mounted here, and no recorder can fail the writes");
        }
        if (problem == "no permission" && ::geteuid() == 0)
            QSKIP("root writes into any folder");
        const QString name = problem == "folder" ? "sub" : "keep.xml";
        const QString path = out + "/" + name;
        if (problem == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (problem == "link")
            QCOMPARE(::symlink("elsewhere.xml", QFile::encodeName(path).constData()), 0);
        else if (problem != "removed")
            QVERIFY(write(path, "old content"));
        const QStringList before = entries(out);

        const OutputFolder held(out);
        if (problem == "full") {
            if (disk->mounted())
                QVERIFY(testsupport::SmallTmpfs::fill(out + "/filler"));
            else
                qputenv("BRUNVELT_WRITE_FAIL",
                        QFile::encodeName(QFileInfo(out).canonicalFilePath()));
        } else if (problem == "removed") {
            QVERIFY(QDir(out).removeRecursively());
        } else if (problem == "read-only") {
            QVERIFY(disk->makeReadOnly());
        } else if (problem == "no permission") {
            QCOMPARE(::chmod(QFile::encodeName(out).constData(), 0500), 0);
        }
        Functies::SaveError why;
        const bool saved = Functies::bOpslaanFile(held, name, "new", &why);
        qunsetenv("BRUNVELT_WRITE_FAIL");
        const QString refusal = held.refusesEveryFile(why);
        ::chmod(QFile::encodeName(out).constData(), 0700);
        QVERIFY(!saved);
        if (!described.isEmpty())
            QCOMPARE(why.describe(held.pathOf(name)), path + described);
        QCOMPARE(refusal, everyFile);
        QCOMPARE(held.lost(), problem == "removed" ? everyFile : QString());
        if (problem == "full") {
            QCOMPARE(readAll(path), QByteArray("old content"));
            QStringList after = before;
            if (disk->mounted())
                after << "filler";
            after.sort();
            QCOMPARE(entries(out), after);
        } else if (problem != "removed") {
            QCOMPARE(entries(out), before);
        }
    }

    // The folder's file system remounted read-only while a run writes into it: the remount is
    // refused ("mount point is busy") while an output written ahead is held there without a name,
    // and goes through once that output has its name and is let go. The next save then fails,
    // and the folder takes no file any more: its file system is read-only. What was saved stays.
    void readOnlyRemountWaitsForTheOutputAhead() {
        const QString out = folder("uit");
        testsupport::SmallTmpfs disk(out, 64);
        if (!disk.mounted())
            QSKIP("no file system can be mounted here");
        const OutputFolder held(out);
        auto ahead = std::make_unique<OutputAhead>(held, "2026-0042.xml", "<Invoice/>");
        QVERIFY(ahead->isOpen());
        QVERIFY(!disk.makeReadOnly());
        QCOMPARE(errno, EBUSY);

        Functies::SaveError why;
        Functies::SaveGuard guard;
        guard.ahead = ahead.get();
        QVERIFY2(Functies::bOpslaanFile(held, "2026-0042.xml", "<Invoice/>", &why, &guard),
                 qPrintable(why.describe(held.pathOf("2026-0042.xml"))));
        ahead.reset();
        QVERIFY(disk.makeReadOnly());

        QVERIFY(!Functies::bOpslaanFile(held, "2026-0043.xml", "<Invoice/>", &why));
        QCOMPARE(why.code, EROFS);
        QCOMPARE(held.refusesEveryFile(why), QString("Read-only file system"));
        QCOMPARE(entries(out), QStringList{"2026-0042.xml"});
        QCOMPARE(readAll(out + "/2026-0042.xml"), QByteArray("<Invoice/>"));
    }

    // An output written ahead into the folder held, and what the name holds by the save:
    // the save gives the file written ahead its name only where it was written into that folder
    // (the same handle) for that name with those bytes, after the checks of every save, and with
    // the permissions of the file it replaces then; otherwise it writes its own. Nothing is left
    // beside the outputs, named or not.
    void outputWrittenAheadIsNamedWhereItFits_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("modeBefore"); // of a file under the name when it is written; 0: none
        QTest::addColumn<bool>("named");     // the file written ahead takes the name
        QTest::addColumn<QString>("refusal"); // the save's failure after the path; "" it saves
        QTest::addColumn<int>("modeAfter");   // -1: that of a new file
        QTest::newRow("as written for") << "" << 0 << true << "" << -1;
        QTest::newRow("as written for, over a file") << "" << 0640 << true << "" << 0640;
        QTest::newRow("saved under another name") << "name" << 0 << false << "" << -1;
        QTest::newRow("saved with other bytes") << "bytes" << 0 << false << "" << -1;
        QTest::newRow("saved through another handle") << "handle" << 0 << false << "" << -1;
        QTest::newRow("a file put under the name meanwhile")
            << "file 0600" << 0 << true << "" << 0600;
        QTest::newRow("the file's permissions changed meanwhile")
            << "chmod 0604" << 0640 << true << "" << 0604;
        QTest::newRow("the file removed meanwhile") << "remove" << 0640 << false << "" << -1;
        QTest::newRow("a link put under the name meanwhile")
            << "link" << 0 << false << " is a link" << 0;
        QTest::newRow("a link to the input put under the name meanwhile")
            << "input" << 0 << false << " is the input file, under this or another name" << 0;
        QTest::newRow("the input linked under the name meanwhile")
            << "hard link" << 0640 << false << " is the input file, under this or another name"
            << 0;
        QTest::newRow("a folder put under the name meanwhile")
            << "folder" << 0 << false << ": Is a directory" << 0;
    }
    void outputWrittenAheadIsNamedWhereItFits() {
        QFETCH(QString, change);
        QFETCH(int, modeBefore);
        QFETCH(bool, named);
        QFETCH(QString, refusal);
        QFETCH(int, modeAfter);
        if (!recorderLoaded())
            QSKIP("needs the sync recorder loaded with LD_PRELOAD, as ctest runs this test");
        const QString out = folder("uit");
        const QString input = m_dir.filePath("factuur.pdf");
        QVERIFY(write(input, "the invoice"));
        const QString path = out + "/2026-0042.xml";
        if (modeBefore != 0) {
            QVERIFY(write(path, "old"));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(modeBefore)), 0);
        }
        const QByteArray name = QFile::encodeName(path);
        const OutputFolder held(out);
        auto ahead = std::make_unique<OutputAhead>(held, "2026-0042.xml", "<Invoice/>");
        if (ahead->error() == newfile::kNoUnnamedFiles)
            QSKIP("this file system makes no file without a name");
        QVERIFY(ahead->isOpen());
        QCOMPARE(entries(out), modeBefore != 0 ? QStringList{"2026-0042.xml"} : QStringList());

        if (change.startsWith("file ")) {
            QVERIFY(write(path, "put there"));
            QCOMPARE(::chmod(name.constData(), mode_t(change.mid(5).toInt(nullptr, 8))), 0);
        } else if (change.startsWith("chmod ")) {
            QCOMPARE(::chmod(name.constData(), mode_t(change.mid(6).toInt(nullptr, 8))), 0);
        } else if (change == "remove") {
            QVERIFY(QFile::remove(path));
        } else if (change == "link") {
            QCOMPARE(::symlink("elsewhere.xml", name.constData()), 0);
        } else if (change == "input") {
            QCOMPARE(::symlink(QFile::encodeName(input).constData(), name.constData()), 0);
        } else if (change == "hard link") {
            QVERIFY(QFile::remove(path));
            QCOMPARE(::link(QFile::encodeName(input).constData(), name.constData()), 0);
        } else if (change == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
        const QStringList before = entries(out);

        const QString record = m_dir.filePath("record.txt");
        QFile::remove(record);
        qputenv("BRUNVELT_SYNC_RECORD", QFile::encodeName(record));
        Functies::SaveError why;
        Functies::SaveGuard guard;
        guard.input = identityOf(input);
        guard.ahead = ahead.get();
        const QString saved = change == "name" ? "2026-0043.xml" : "2026-0042.xml";
        const QByteArray data = change == "bytes" ? "<Invoice></Invoice>" : "<Invoice/>";
        const bool ok = Functies::bOpslaanFile(change == "handle" ? OutputFolder(out) : held, saved,
                                               data, &why, &guard);
        qunsetenv("BRUNVELT_SYNC_RECORD");
        ahead.reset();

        // A file written by the save itself is synced by it; the one written ahead was already.
        const QStringList syncs =
            QString::fromUtf8(readAll(record)).split('\n', Qt::SkipEmptyParts).filter("fsync ");
        QCOMPARE(syncs.filter(" (deleted)").isEmpty(), named || !refusal.isEmpty());
        QCOMPARE(ok, refusal.isEmpty());
        QCOMPARE(readAll(input), QByteArray("the invoice"));
        if (!refusal.isEmpty()) {
            QCOMPARE(why.describe(held.pathOf(saved)), out + "/" + saved + refusal);
            QCOMPARE(entries(out), before);
            if (change == "link" || change == "input")
                QVERIFY(QFileInfo(path).isSymLink());
            return;
        }
        QVERIFY(guard.written.has_value());
        QCOMPARE(readAll(out + "/" + saved), data);
        QCOMPARE(modeOf(out + "/" + saved), modeAfter < 0 ? newFileMode() : mode_t(modeAfter));
        QStringList expected = before;
        if (!expected.contains(saved))
            expected << saved;
        expected.sort();
        QCOMPARE(entries(out), expected);
    }

    // The input comes under the output's name after the save has looked at the name and before
    // the output written ahead takes it (another process moves it there): the name is looked at
    // once more right before, the output is refused and the input stays whole under its new
    // name. Onto a name that held a file and one that did not.
    void outputWrittenAheadNeverReplacesTheInput_data() {
        QTest::addColumn<bool>("outputExists");
        QTest::newRow("new name") << false;
        QTest::newRow("name in use") << true;
    }
    void outputWrittenAheadNeverReplacesTheInput() {
        QFETCH(bool, outputExists);
        if (!recorderLoaded())
            QSKIP("needs the sync recorder loaded with LD_PRELOAD, as ctest runs this test");
        const QString out = QFileInfo(folder("uit")).canonicalFilePath();
        const QString input = QFileInfo(m_dir.path()).canonicalFilePath() + "/factuur.pdf";
        const QString path = out + "/2026-0042.xml";
        QVERIFY(write(input, "the invoice"));
        if (outputExists)
            QVERIFY(write(path, "old"));
        const OutputFolder held(out);
        OutputAhead ahead(held, "2026-0042.xml", "<Invoice/>");
        if (ahead.error() == newfile::kNoUnnamedFiles)
            QSKIP("this file system makes no file without a name");
        QVERIFY(ahead.isOpen());
        Functies::SaveGuard guard;
        guard.input = identityOf(input);
        guard.ahead = &ahead;
        qputenv("BRUNVELT_MOVE_FROM", QFile::encodeName(input));
        qputenv("BRUNVELT_MOVE_TO", QFile::encodeName(path));
        qputenv("BRUNVELT_MOVE_AT", "link");
        Functies::SaveError why;
        const bool saved =
            Functies::bOpslaanFile(held, "2026-0042.xml", "<Invoice/>", &why, &guard);
        qunsetenv("BRUNVELT_MOVE_FROM");
        qunsetenv("BRUNVELT_MOVE_TO");
        qunsetenv("BRUNVELT_MOVE_AT");
        QVERIFY2(!QFileInfo::exists(input), "the move did not happen");
        QVERIFY(!saved);
        QCOMPARE(why.describe(held.pathOf("2026-0042.xml")),
                 path + " is the input file, under this or another name");
        QCOMPARE(readAll(path), QByteArray("the invoice"));
        QCOMPARE(entries(out), QStringList{"2026-0042.xml"});
    }

    // An output that cannot be written ahead holds nothing: on a full disk, and on a file system
    // that makes no file without a name (where a save gives its file a temporary name at once,
    // which no output may have before its turn). The save then writes the file itself.
    void outputThatCannotBeWrittenAhead_data() {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("error");
        QTest::newRow("full disk") << "full" << ENOSPC;
        QTest::newRow("no unnamed files") << "unnamed" << newfile::kNoUnnamedFiles;
        QTest::newRow("a link under the name") << "link" << EEXIST;
    }
    void outputThatCannotBeWrittenAhead() {
        QFETCH(QString, problem);
        QFETCH(int, error);
        if (!recorderLoaded())
            QSKIP("needs the sync recorder loaded with LD_PRELOAD, as ctest runs this test");
        const QString out = folder("uit");
        if (problem == "link")
            QCOMPARE(::symlink("elsewhere.xml", QFile::encodeName(out + "/a.xml").constData()), 0);
        const OutputFolder held(out);
        if (problem == "full")
            qputenv("BRUNVELT_WRITE_FAIL", QFile::encodeName(QFileInfo(out).canonicalFilePath()));
        if (problem == "unnamed")
            qputenv("BRUNVELT_NO_TMPFILE", "1");
        OutputAhead ahead(held, "a.xml", "<Invoice/>");
        qunsetenv("BRUNVELT_WRITE_FAIL");
        qunsetenv("BRUNVELT_NO_TMPFILE");
        QVERIFY(!ahead.isOpen());
        QCOMPARE(ahead.error(), error);
        QCOMPARE(entries(out), problem == "link" ? QStringList{"a.xml"} : QStringList());
        if (problem == "link")
            return;
        Functies::SaveGuard guard;
        guard.ahead = &ahead;
        QVERIFY(Functies::bOpslaanFile(held, "a.xml", "<Invoice/>", nullptr, &guard));
        QCOMPARE(readAll(out + "/a.xml"), QByteArray("<Invoice/>"));
        QCOMPARE(entries(out), QStringList{"a.xml"});
    }

    // A folder that cannot be opened takes no file, and says why; nothing is made by its name.
    void folderThatCannotBeOpened() {
        const QString missing = m_dir.filePath("no such folder");
        const OutputFolder held(missing);
        QCOMPARE(held.fd(), -1);
        QCOMPARE(held.lost(), QString("No such file or directory"));
        Functies::SaveError why;
        QVERIFY(!Functies::bOpslaanFile(held, "a.xml", "x", &why));
        QCOMPARE(why.describe(held.pathOf("a.xml")), missing + "/a.xml: No such file or directory");
        QCOMPARE(held.refusesEveryFile(why), QString("No such file or directory"));
        QVERIFY(!QFileInfo::exists(missing));
    }

    // Only a plain name inside the folder is saved under.
    void namesThatLeaveTheFolderAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("a path") << "sub/a.xml";
        QTest::newRow("the folder itself") << ".";
        QTest::newRow("the folder above") << "..";
    }
    void namesThatLeaveTheFolderAreRefused() {
        QFETCH(QString, name);
        const QString out = folder("uit");
        QVERIFY(QDir().mkpath(out + "/sub"));
        const OutputFolder held(out);
        Functies::SaveError why;
        QVERIFY(!Functies::bOpslaanFile(held, name, "x", &why));
        QCOMPARE(why.refusal, QString("is not a name inside its folder"));
        QCOMPARE(held.refusesEveryFile(why), QString());
        QCOMPARE(entries(out), QStringList{"sub"});
        QCOMPARE(entries(out + "/sub"), QStringList());
    }

    // The names are as long as the folder's own file system takes them.
    void nameLimitOfTheFolderHeld() {
        const QString out = folder("uit");
        const OutputFolder held(out);
        QCOMPARE(held.nameMax(), ::pathconf(QFile::encodeName(out).constData(), _PC_NAME_MAX));
        QCOMPARE(OutputFolder(m_dir.filePath("no such folder")).nameMax(), 0L);
    }

    // A run's saves are synced once, through the folder held, wherever it has been moved: the
    // sync is of the folder written into, under the name it has by then.
    void syncedThroughTheFolderHeld() {
        if (!recorderLoaded())
            QSKIP("needs the sync recorder loaded with LD_PRELOAD, as ctest runs this test");
        const QString out = folder("uit");
        const QString away = m_dir.filePath("uit elders");
        QDir(away).removeRecursively();
        const QString record = m_dir.filePath("record.txt");
        QFile::remove(record);
        qputenv("BRUNVELT_SYNC_RECORD", QFile::encodeName(record));
        {
            const OutputFolder held(out);
            Functies::FolderSyncBatch batch;
            QVERIFY(Functies::bOpslaanFile(held, "a.xml", "a"));
            QVERIFY(Functies::bOpslaanFile(held, "b.xml", "b"));
            QVERIFY(QDir().rename(out, away));
            QFile::remove(record);
            QVERIFY(batch.flush());
        }
        qunsetenv("BRUNVELT_SYNC_RECORD");
        QCOMPARE(QString::fromUtf8(readAll(record)).split('\n', Qt::SkipEmptyParts),
                 QStringList{"fsync " + QFileInfo(away).canonicalFilePath()});
        QCOMPARE(entries(away), QStringList({"a.xml", "b.xml"}));
        QDir(away).removeRecursively();
    }
};

BRUNVELT_TEST_MAIN(TestOutputFolder)
#include "test_outputfolder.moc"
