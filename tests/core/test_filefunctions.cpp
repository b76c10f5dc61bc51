#include "core/Declaraties.h"
#include "core/filefunctions.h"
#include "core/newfile.h"
#include "smalltmpfs.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void touch(const QString& path, const QByteArray& content = "x") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every name in folder, hidden ones too, sorted.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether this process runs with the recorder of renames and syncs (tests/app/syncrecorder.cpp),
// as ctest runs it.
bool recorderLoaded() {
    return qgetenv("LD_PRELOAD").contains("syncrecorder");
}

// Whether the file system makes files without a name (O_TMPFILE) in folder: not every one does,
// and the recorder can refuse them (BRUNVELT_NO_TMPFILE), so that saves take the other way.
bool makesUnnamedFiles(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

class TestFileFunctions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Makes path impossible to delete for this process: a read-only folder for a normal user;
    // for root, which ignores modes, the file's immutable flag. False when neither is possible.
    static bool lockAgainstDeletion(const QString& folder, const QString& file) {
        if (::geteuid() != 0)
            return ::chmod(QFile::encodeName(folder).constData(), 0500) == 0;
        return QProcess::execute("chattr", {"+i", file}) == 0;
    }
    static void unlock(const QString& folder, const QString& file) {
        if (::geteuid() != 0)
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        else
            QProcess::execute("chattr", {"-i", file});
    }

private Q_SLOTS:
    void saveFileWritesExactBytes_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("new file") << QByteArray() << QByteArray("<?xml?>\r\n<Invoice/>");
        QTest::newRow("over a longer file") << QByteArray(10000, 'o') << QByteArray("short");
        QTest::newRow("empty data") << QByteArray("old") << QByteArray();
        QTest::newRow("binary") << QByteArray("old") << QByteArray("%PDF\0\xff\r\n\x01", 10);
    }
    void saveFileWritesExactBytes() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, data);
        const QString path = m_dir.filePath(QString("save-%1.xml").arg(QTest::currentDataTag()));
        if (!before.isEmpty())
            touch(path, before);
        QVERIFY(Functies::bOpslaanFile(path, data));
        QCOMPARE(readAll(path), data);
        QCOMPARE(QFileInfo(path).size(), qint64(data.size()));
    }

    void saveFileFails() {
        Functies::SaveError why{"stale", "stale"};
        QVERIFY(!Functies::bOpslaanFile(QString(), "x", &why));
        QVERIFY(why.isEmpty());
        const QString missing = m_dir.filePath("no/such/folder/out.xml");
        QVERIFY(!Functies::bOpslaanFile(missing, "x"));
        QVERIFY(!QFile::exists(missing));
        // A folder where the file should be.
        QVERIFY(QDir(m_dir.path()).mkpath("isafolder"));
        QVERIFY(!Functies::bOpslaanFile(m_dir.filePath("isafolder"), "x"));
        // A regular file where a folder should be.
        touch(m_dir.filePath("plainfile"));
        QVERIFY(!Functies::bOpslaanFile(m_dir.filePath("plainfile/out.xml"), "x"));
    }

    // A folder that cannot be written: the old file stays, and the save says why.
    void saveFileFailureKeepsTheOldFile() {
        const QString folder = m_dir.filePath("readonly");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/keep.xml";
        // Root writes into read-only folders: a read-only file system stops it.
        testsupport::SmallTmpfs disk(folder, 64);
        if (::geteuid() == 0 && !disk.mounted())
            QSKIP("root writes into read-only folders, and no file system can be mounted here");
        touch(path, "old content");
        const bool readOnly = disk.mounted()
                                  ? disk.makeReadOnly()
                                  : ::chmod(QFile::encodeName(folder).constData(), 0500) == 0;
        QVERIFY(readOnly);
        Functies::SaveError why;
        const bool saved = Functies::bOpslaanFile(path, "new", &why);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        QVERIFY(!saved);
        QCOMPARE(why.cause,
                 disk.mounted() ? QString("Read-only file system") : QString("Permission denied"));
        QCOMPARE(readAll(path), QByteArray("old content"));
        QCOMPARE(entries(folder), QStringList{"keep.xml"});
    }

    // Whatever stops a save, the save says why, in the system's own (English) words; nothing is
    // left behind.
    void saveFileSaysWhy_data() {
        QTest::addColumn<QString>("target"); // in a folder holding "plainfile" and "isafolder"
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder missing") << "no/such/folder/out.xml"
                                        << "No such file or directory";
        QTest::newRow("parent is a file") << "plainfile/out.xml"
                                          << "Not a directory";
        QTest::newRow("a folder at the name") << "isafolder"
                                              << "Is a directory";
        QTest::newRow("no name after the folder") << "isafolder/"
                                                  << "Is a directory";
        QTest::newRow("name of 256 bytes") << QString(252, u'a') + ".xml"
                                           << "File name too long";
    }
    void saveFileSaysWhy() {
        QFETCH(QString, target);
        QFETCH(QString, cause);
        const QString folder = m_dir.filePath("why-" + QString(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder + "/isafolder"));
        touch(folder + "/plainfile");
        const QString path = folder + "/" + target;
        Functies::SaveError why;
        QVERIFY(!Functies::bOpslaanFile(path, "<Invoice/>", &why));
        QCOMPARE(why.refusal, QString());
        QCOMPARE(why.cause, cause);
        QCOMPARE(why.describe(path), path + ": " + cause);
        QCOMPARE(entries(folder), (QStringList{"isafolder", "plainfile"}));
        QCOMPARE(entries(folder + "/isafolder"), QStringList());
    }

    // Every name the file system takes is written, up to its 255 bytes, whatever the save does
    // beside it; new and over an old file alike.
    void saveFileTakesTheLongestNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("replacing");
        for (const int bytes : {248, 249, 251, 255}) {
            const QString name = QString(bytes - 4, u'a') + ".xml";
            QTest::addRow("%d bytes, new", bytes) << name << false;
            QTest::addRow("%d bytes, replacing", bytes) << name << true;
        }
        // Two bytes a character: 125 of them, "a" and ".xml" make 255 bytes.
        QTest::newRow("255 bytes of UTF-8, new") << QString(125, u'\u00f8') + "a.xml" << false;
    }
    void saveFileTakesTheLongestNames() {
        QFETCH(QString, name);
        QFETCH(bool, replacing);
        QVERIFY(QFile::encodeName(name).size() <= 255);
        const QString folder = m_dir.filePath("long-" + QString(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/" + name;
        if (replacing)
            touch(path, "old content that is longer");
        Functies::SaveError why;
        QVERIFY2(Functies::bOpslaanFile(path, "<Invoice/>", &why), qPrintable(why.describe(path)));
        QCOMPARE(readAll(path), QByteArray("<Invoice/>"));
        QCOMPARE(entries(folder), QStringList{name});
    }

    // A disk that fills up while the file is written: small files too, whose bytes would wait in
    // a buffer until the commit. A small file system of its own where one can be mounted, else
    // the limit on file size stands in for the full disk.
    void saveFileOnAFullDisk_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("smaller than a write buffer") << 1000 << true;
        QTest::newRow("larger than a write buffer") << 100000 << true;
        QTest::newRow("a new file") << 100000 << false;
    }
    void saveFileOnAFullDisk() {
        QFETCH(int, size);
        QFETCH(bool, replacing);
        const QString folder = m_dir.filePath("full-" + QString(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        testsupport::SmallTmpfs disk(folder, 64);
        const QString path = folder + "/keep.xml";
        if (replacing)
            touch(path, "old content");
        QStringList before;
        QString cause = "File too large";
        if (disk.mounted()) {
            QVERIFY(testsupport::SmallTmpfs::fill(folder + "/filler"));
            before = entries(folder);
            Functies::SaveError why;
            QVERIFY(!Functies::bOpslaanFile(path, QByteArray(size, 'x'), &why));
            cause = why.cause;
            QCOMPARE(cause, QString("No space left on device"));
        } else {
            qInfo("no file system can be mounted here: the limit on file size fills the disk");
            before = entries(folder);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit { 100, 100 };
                ::setrlimit(RLIMIT_FSIZE, &limit);
                Functies::SaveError why;
                const bool saved = Functies::bOpslaanFile(path, QByteArray(size, 'x'), &why);
                ::_exit(saved ? 1 : why.cause == cause ? 0 : 2);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0); // the failure was seen, and its cause
        }
        if (replacing)
            QCOMPARE(readAll(path), QByteArray("old content"));
        QCOMPARE(entries(folder), before);
    }

    // Whatever stands where the file belongs other than a regular file is refused; a link is never
    // followed, so the file it points to (the user's settings database, say) stays as it was.
    void saveFileNeverThroughALink_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("link to a file") << "file"
                                        << "is a link";
        QTest::newRow("link to nothing") << "nothing"
                                         << "is a link";
        QTest::newRow("link to a folder") << "folder"
                                          << "is a link";
        QTest::newRow("link to a link to a file") << "chain"
                                                  << "is a link";
        QTest::newRow("FIFO") << "fifo"
                              << "is not a regular file (a FIFO)";
    }
    void saveFileNeverThroughALink() {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        const QString folder = m_dir.filePath("planted-" + kind);
        QVERIFY(QDir().mkpath(folder + "/elsewhere"));
        const QString precious = folder + "/elsewhere/main.sqlite";
        touch(precious, "the user's settings");
        const QString target = folder + "/out.xml";
        if (kind == "file") {
            QVERIFY(QFile::link(precious, target));
        } else if (kind == "nothing") {
            QVERIFY(QFile::link(folder + "/elsewhere/new.xml", target));
        } else if (kind == "folder") {
            QVERIFY(QFile::link(folder + "/elsewhere", target));
        } else if (kind == "chain") {
            QVERIFY(QFile::link(precious, folder + "/elsewhere/link"));
            QVERIFY(QFile::link(folder + "/elsewhere/link", target));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        }
        const QStringList before =
            QDir(folder + "/elsewhere")
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

        Functies::SaveError why{"stale", "stale"};
        QVERIFY(!Functies::bOpslaanFile(target, "<Invoice/>", &why));
        QCOMPARE(why.refusal, refusal);
        QCOMPARE(why.cause, QString());
        QCOMPARE(why.describe(target), target + " " + refusal);
        QCOMPARE(readAll(precious), QByteArray("the user's settings"));
        QCOMPARE(
            QDir(folder + "/elsewhere")
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            before);
        // Nothing left beside the refused name either.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 (QStringList{"elsewhere", "out.xml"}));
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
        QVERIFY(kind == "fifo" ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    }

    // A replaced file keeps its permissions, also those that do not let its owner write it; a
    // new one gets the usual mode less the umask.
    void saveFileKeepsPermissions_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0640") << 0640;
        QTest::newRow("0600") << 0600;
        QTest::newRow("0444") << 0444;
        QTest::newRow("0000") << 0000;
        QTest::newRow("0755") << 0755;
    }
    void saveFileKeepsPermissions() {
        QFETCH(int, mode);
        const QString kept =
            m_dir.filePath(QString("perm-kept-%1.xml").arg(mode, 4, 8, QChar('0')));
        touch(kept, "old");
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), mode_t(mode)), 0);
        QVERIFY(Functies::bOpslaanFile(kept, "new"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(qint64(st.st_size), qint64(3));
    }
    void saveFileNewGetsTheUsualMode() {
        const mode_t old = ::umask(027);
        const QString fresh = m_dir.filePath("perm-new.xml");
        const bool saved = Functies::bOpslaanFile(fresh, "new");
        ::umask(old);
        QVERIFY(saved);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // A file is never saved under the name of the save's own temporary files: the next save into
    // the folder would take it for one a killed save left and remove it. Nothing in the folder
    // is touched, a left temporary file neither.
    void saveFileRefusesTheTemporaryForm() {
        const QString folder = m_dir.filePath("reserved");
        QVERIFY(QDir().mkpath(folder));
        touch(folder + "/.brunvelt-KLMNOPQRST.tmp", "left");
        const QString target = folder + "/.brunvelt-ABCDEFGHIJ.tmp";
        Functies::SaveError why;
        QVERIFY(!Functies::bOpslaanFile(target, "<Invoice/>", &why));
        QCOMPARE(why.describe(target), target + " has a name reserved for temporary files");
        QCOMPARE(entries(folder), QStringList{".brunvelt-KLMNOPQRST.tmp"});
        QCOMPARE(readAll(folder + "/.brunvelt-KLMNOPQRST.tmp"), QByteArray("left"));
    }

    // A file system that keeps no permissions (a FAT mount answering "Function not implemented")
    // cannot give the new file those of the old one: the file is replaced all the same, with what
    // it was made with, again and again. Any other refusal of the change fails the save and
    // keeps the old file. The failure is the recorder's (BRUNVELT_FCHMOD_FAIL).
    void saveFileWherePermissionsCannotChange_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause"); // "" when the file is replaced
        QTest::newRow("not implemented") << ENOSYS << "";
        QTest::newRow("not supported") << EOPNOTSUPP << "";
        QTest::newRow("not permitted, file of our own") << EPERM << "";
        QTest::newRow("permission denied") << EACCES << "Permission denied";
        QTest::newRow("input/output error") << EIO << "Input/output error";
    }
    void saveFileWherePermissionsCannotChange() {
        QFETCH(int, code);
        QFETCH(QString, cause);
        if (!recorderLoaded())
            QSKIP("needs the recorder loaded with LD_PRELOAD");
        const QString folder = m_dir.filePath("nochmod-" + QString(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/out.xml";
        touch(target, "old");
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        qputenv("BRUNVELT_FCHMOD_FAIL", QByteArray::number(code));
        Functies::SaveError why;
        const bool first = Functies::bOpslaanFile(target, "first", &why);
        const bool second = first && Functies::bOpslaanFile(target, "second", &why);
        qunsetenv("BRUNVELT_FCHMOD_FAIL");
        QCOMPARE(why.cause, cause);
        QCOMPARE(first, cause.isEmpty());
        QCOMPARE(second, cause.isEmpty());
        QCOMPARE(readAll(target), cause.isEmpty() ? QByteArray("second") : QByteArray("old"));
        QCOMPARE(entries(folder), QStringList{"out.xml"});
        // Made with the old file's permissions, never wider.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777) & ~0640, 0);
    }

    // The new file's bytes are on disk before it has the target's name, and it takes the name
    // in one step: made without a name and linked in (over an old file: linked under a hidden
    // temporary name and renamed), or, where the file system cannot make a file without a name,
    // made under a hidden temporary name and renamed. Its folder is synced once the name is in.
    void saveFileIsWholeBeforeItIsNamed_data() {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing") << true;
    }
    void saveFileIsWholeBeforeItIsNamed() {
        QFETCH(bool, replacing);
        if (!recorderLoaded())
            QSKIP("needs the sync recorder loaded with LD_PRELOAD, as ctest runs this test");
        const QString folder = QFileInfo(m_dir.path()).canonicalFilePath() + "/named-" +
                               QString(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/2026-0042.xml";
        if (replacing)
            touch(target, "old");
        const QString record = m_dir.filePath("record.txt");
        QFile::remove(record);
        qputenv("BRUNVELT_SYNC_RECORD", QFile::encodeName(record));
        const bool saved = Functies::bOpslaanFile(target, "<Invoice/>");
        qunsetenv("BRUNVELT_SYNC_RECORD");
        QVERIFY(saved);
        QStringList lines = QString::fromUtf8(readAll(record)).split(u'\n', Qt::SkipEmptyParts);
        // The names the file had on its way, in a form that holds for every one.
        static const QRegularExpression temporary(R"(/\.brunvelt-[A-Za-z0-9]{10}\.tmp$)");
        static const QRegularExpression unnamed(R"(/#\d+ \(deleted\)$)");
        for (QString& line : lines)
            line.replace(temporary, "/<temporary>").replace(unnamed, "/<unnamed>");
        QStringList expected;
        if (!makesUnnamedFiles(folder)) {
            expected << "fsync " + folder + "/<temporary>"
                     << "rename " + target;
        } else {
            expected << "fsync " + folder + "/<unnamed>";
            if (replacing)
                expected << "link " + folder + "/<temporary>"
                         << "rename " + target;
            else
                expected << "link " + target;
        }
        expected << "fsync " + folder;
        QCOMPARE(lines, expected);
        QCOMPARE(entries(folder), QStringList{"2026-0042.xml"});
    }

    // Temporary files that killed writers left are removed by the first save of the next process
    // into the folder. A file under such a name whose writer lives stays, and so does anything
    // else: a link is never followed, a FIFO or device never opened, other names never touched.
    void leftTemporariesRemoved() {
        const QString folder = m_dir.filePath("left");
        QVERIFY(QDir().mkpath(folder));
        const QString precious = m_dir.filePath("left-precious.txt");
        touch(precious, "the user's own text");
        touch(folder + "/.brunvelt-Abcdefghij.tmp", "half an invoice");
        touch(folder + "/.brunvelt-0123456789.tmp", "");
        touch(folder + "/.brunvelt-Klmnopqrst.tmp", "a live writer's file");
        QVERIFY(QFile::link(precious, folder + "/.brunvelt-Uvwxyz0123.tmp"));
        QCOMPARE(
            ::mkfifo(QFile::encodeName(folder + "/.brunvelt-456789ABCD.tmp").constData(), 0600), 0);
        QVERIFY(QDir(folder).mkdir(".brunvelt-EFGHIJKLMN.tmp"));
        const QStringList others{".brunvelt-short.tmp", ".brunvelt-ABCDEFGHIJ.xml",
                                 "brunvelt-ABCDEFGHIJ.tmp", "2026-0041.xml.xCULuI",
                                 ".brunvelt-ABCDEFGHI-.tmp"};
        for (const QString& name : others)
            touch(folder + "/" + name, "the user's");
        // The live writer holds its lock on its own descriptor of the file.
        const int live =
            ::open(QFile::encodeName(folder + "/.brunvelt-Klmnopqrst.tmp").constData(), O_RDONLY);
        QVERIFY(live >= 0);
        QCOMPARE(::flock(live, LOCK_EX), 0);

        QVERIFY(Functies::bOpslaanFile(folder + "/2026-0042.xml", "<Invoice/>"));
        ::close(live);
        QStringList expected = others;
        expected << "2026-0042.xml"
                 << ".brunvelt-Klmnopqrst.tmp"
                 << ".brunvelt-Uvwxyz0123.tmp"
                 << ".brunvelt-456789ABCD.tmp"
                 << ".brunvelt-EFGHIJKLMN.tmp";
        expected.sort();
        QCOMPARE(entries(folder), expected);
        QVERIFY(QFileInfo(folder + "/.brunvelt-Uvwxyz0123.tmp").isSymLink());
        QCOMPARE(readAll(precious), QByteArray("the user's own text"));
        for (const QString& name : others)
            QCOMPARE(readAll(folder + "/" + name), QByteArray("the user's"));
        // Once its writer is gone, the other goes too.
        const int folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY);
        QVERIFY(folderFd >= 0);
        QCOMPARE(newfile::removeLeftTemporaries(folderFd), 1);
        ::close(folderFd);
        QVERIFY(!QFileInfo::exists(folder + "/.brunvelt-Klmnopqrst.tmp"));
    }

    // A writer and another process's removal of left files in one folder at once (the removal
    // runs in a loop here, as a run starting beside this one would once): a live writer's file
    // is never taken for a left one, however the file was made.
    void leftTemporariesRemovedBesideALiveWriter() {
        const QString folder = m_dir.filePath("beside");
        QVERIFY(QDir().mkpath(folder));
        const int folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY);
        QVERIFY(folderFd >= 0);
        std::atomic<bool> done = false;
        std::atomic<int> removed = 0;
        std::thread remover([&] {
            while (!done.load())
                removed += newfile::removeLeftTemporaries(folderFd);
        });
        QStringList failures;
        QMap<QString, QByteArray> last;
        {
            Functies::FolderSyncBatch batch; // one folder sync, not one per file
            for (int i = 0; i < 1000; ++i) {
                const QString name = QString("%1.xml").arg(i % 25, 4, 10, QChar('0'));
                const QByteArray data = QByteArray::number(i).repeated(200);
                Functies::SaveError why;
                if (Functies::bOpslaanFile(folder + "/" + name, data, &why))
                    last[name] = data;
                else
                    failures << why.describe(name);
            }
        }
        done = true;
        remover.join();
        ::close(folderFd);
        QCOMPARE(failures, QStringList());
        // A file made without a name is locked before it has one. One made under a temporary name
        // has it a moment before its lock: the removal may take it then, and the writer, seeing
        // its file gone once it holds the lock, makes it again.
        if (!makesUnnamedFiles(folder))
            qInfo("files made again after a removal: %d", removed.load());
        else
            QCOMPARE(removed.load(), 0);
        QCOMPARE(entries(folder), QStringList(last.keys()));
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            QCOMPARE(readAll(folder + "/" + it.key()), it.value());
    }

    void deleteMissingFolder() {
        QCOMPARE(Functies::DeleteEntireFolder(QString(), false), 0);
        QCOMPARE(Functies::DeleteEntireFolder(m_dir.filePath("never-made"), false), 0);
        QCOMPARE(Functies::DeleteEntireFolder(m_dir.filePath("never-made"), true), 0);
    }

    void deleteTree_data() {
        QTest::addColumn<bool>("continueOnError");
        QTest::newRow("stop at first error") << false;
        QTest::newRow("go on after an error") << true;
    }
    void deleteTree() {
        QFETCH(bool, continueOnError);
        const QString root = m_dir.filePath(QString("tree-%1").arg(continueOnError));
        QVERIFY(QDir().mkpath(root + "/s/deeper"));
        touch(root + "/a");
        touch(root + "/b");
        touch(root + "/.hidden");
        touch(root + "/s/c");
        touch(root + "/s/deeper/d");
        QCOMPARE(Functies::DeleteEntireFolder(root, continueOnError), 0);
        QVERIFY(!QFileInfo::exists(root));
    }

    void deleteNeverFollowsLinks() {
        const QString outside = m_dir.filePath("outside");
        QVERIFY(QDir().mkpath(outside + "/inner"));
        touch(outside + "/precious");
        touch(outside + "/inner/precious2");

        const QString root = m_dir.filePath("withlinks");
        QVERIFY(QDir().mkpath(root + "/sub"));
        QVERIFY(QFile::link(outside, root + "/dirlink"));
        QVERIFY(QFile::link(outside + "/precious", root + "/sub/filelink"));
        QVERIFY(QFile::link(m_dir.filePath("dangling-target"), root + "/dangling"));
        QCOMPARE(Functies::DeleteEntireFolder(root, false), 0);
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFile::exists(outside + "/precious"));
        QVERIFY(QFile::exists(outside + "/inner/precious2"));

        // A link given as the folder itself is removed; its target is not entered.
        const QString link = m_dir.filePath("toplink");
        QVERIFY(QFile::link(outside, link));
        QCOMPARE(Functies::DeleteEntireFolder(link, false), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(outside + "/precious"));
    }

    void deleteWithAFileThatStays_data() {
        QTest::addColumn<bool>("continueOnError");
        QTest::newRow("stop") << false;
        QTest::newRow("go on") << true;
    }
    void deleteWithAFileThatStays() {
        QFETCH(bool, continueOnError);
        const QString root = m_dir.filePath(QString("stuck-%1").arg(continueOnError));
        const QString locked = root + "/m";
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QDir().mkpath(root + "/z"));
        touch(root + "/a");
        touch(root + "/z/y");
        touch(locked + "/stays");
        touch(locked + "/zz");
        if (!lockAgainstDeletion(locked, locked + "/stays"))
            QSKIP("cannot make a file undeletable here");
        const int code = Functies::DeleteEntireFolder(root, continueOnError);
        const bool zzGone = !QFile::exists(locked + "/zz");
        unlock(locked, locked + "/stays");

        QVERIFY(code == EACCES || code == EPERM);
        QVERIFY(QFile::exists(locked + "/stays"));
        QVERIFY(QFileInfo::exists(root));
        QVERIFY(!QFile::exists(root + "/a")); // files of a folder go before its subfolders
        if (continueOnError) {
            QVERIFY(!QFileInfo::exists(root + "/z")); // everything else that can go, went
            if (::geteuid() == 0)
                QVERIFY(zzGone);
        } else {
            QVERIFY(QFile::exists(root + "/z/y")); // the rest stays after the first failure
        }
    }

    void repeat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 four times") << "0" << qint64(4) << "0000";
        QTest::newRow("ab three times") << "ab" << qint64(3) << "ababab";
        QTest::newRow("once") << "abc" << qint64(1) << "abc";
        QTest::newRow("zero times") << "abc" << qint64(0) << "";
        QTest::newRow("negative") << "abc" << qint64(-2) << "";
        QTest::newRow("empty text") << "" << qint64(5) << "";
        QTest::newRow("odd count") << "xy" << qint64(7) << "xyxyxyxyxyxyxy";
        QTest::newRow("non-latin") << "ø€" << qint64(3) << "ø€ø€ø€";
    }
    void repeat() {
        QFETCH(QString, text);
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(Functies::Repeat(text, n), expected);
    }

    void repeatLong() {
        for (qint64 n : {2, 3, 31, 32, 33, 1000, 4097}) {
            const QString r = Functies::Repeat("abc", n);
            QCOMPARE(r.size(), 3 * n);
            QCOMPARE(r.count("abc"), n);
        }
    }

    void countryName_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known") << "NL"
                               << "Netherlands";
        QTest::newRow("lower case") << "dk"
                                    << "Denmark";
        QTest::newRow("unknown") << "XX"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void countryName() {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        Declaraties::sLANDISOCODE = QStringList{"BE", "NL", "DK"};
        Declaraties::sLANDISONAME = QStringList{"Belgium", "Netherlands", "Denmark"};
        QCOMPARE(Functies::sISOcountryNAME(code), expected);
        Declaraties::sLANDISOCODE.clear();
        Declaraties::sLANDISONAME.clear();
        QCOMPARE(Functies::sISOcountryNAME(code), QString());
    }
};

BRUNVELT_TEST_MAIN(TestFileFunctions)
#include "test_filefunctions.moc"
