#include "core/Declaraties.h"
#include "core/filefunctions.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        QVERIFY(!Functies::bOpslaanFile(QString(), "x"));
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

    void saveFileFailureKeepsTheOldFile() {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString folder = m_dir.filePath("readonly");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/keep.xml";
        touch(path, "old content");
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
        const bool saved = Functies::bOpslaanFile(path, "new");
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        QVERIFY(!saved);
        QCOMPARE(readAll(path), QByteArray("old content"));
    }

    // A disk that fills up while the file is written: small files too, whose bytes would wait in
    // a buffer until the commit. The limit on file size stands in for the full disk.
    void saveFileOnAFullDisk_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("smaller than a write buffer") << 1000;
        QTest::newRow("larger than a write buffer") << 100000;
    }
    void saveFileOnAFullDisk() {
        QFETCH(int, size);
        const QString folder = m_dir.filePath(QString("full-%1").arg(size));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/keep.xml";
        touch(path, "old content");
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit { 100, 100 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved = Functies::bOpslaanFile(path, QByteArray(size, 'x'));
            ::_exit(saved ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // the failure was seen
        QCOMPARE(readAll(path), QByteArray("old content"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.xml"});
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

        QString refused = "stale";
        QVERIFY(!Functies::bOpslaanFile(target, "<Invoice/>", &refused));
        QCOMPARE(refused, refusal);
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

    // A replaced file keeps its permissions; a new one gets the usual mode less the umask.
    void saveFileKeepsPermissions() {
        const QString kept = m_dir.filePath("perm-kept.xml");
        touch(kept, "old");
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
        QVERIFY(Functies::bOpslaanFile(kept, "new"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);

        const mode_t old = ::umask(027);
        const QString fresh = m_dir.filePath("perm-new.xml");
        const bool saved = Functies::bOpslaanFile(fresh, "new");
        ::umask(old);
        QVERIFY(saved);
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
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
