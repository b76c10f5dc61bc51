// The folder stamp against real folder changes: every change of the entries must be seen, and so
// must a move of the folder held.

#include "core/descriptor.h"
#include "core/folderstamp.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

bool touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

class TestFolderStamp : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    const QStringList m_cases{"nothing",    "file added",     "file removed", "file renamed",
                              "time reset", "folder swapped", "folder gone",  "file written"};

    QString folder(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        for (const QString& name : m_cases) {
            QVERIFY(QDir().mkpath(folder(name)));
            QVERIFY(touch(folder(name) + "/a.pdf"));
            QVERIFY(touch(folder(name) + "/b.pdf"));
        }
        QVERIFY(QDir().mkpath(folder("other")));
        // Folders changed just now are never taken as settled; these must be.
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    }

    void freshFolderIsNeverTrusted() {
        const QString fresh = folder("fresh");
        QVERIFY(QDir().mkpath(fresh));
        const sysfile::Descriptor held(openFolder(fresh));
        QVERIFY(held.fd >= 0);
        const FolderStamp stamp = FolderStamp::take(held.fd);
        QVERIFY(!stamp.unchanged(held.fd));
        QVERIFY(!FolderStamp().unchanged(held.fd));
        QVERIFY(!FolderStamp::take(-1).unchanged(-1));
    }

    void everyChangeOfTheEntriesIsSeen_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("unchanged");
        for (const QString& name : m_cases)
            QTest::newRow(qPrintable(name))
                << name << (name == "nothing" || name == "file written");
    }
    void everyChangeOfTheEntriesIsSeen() {
        QFETCH(QString, change);
        QFETCH(bool, unchanged);
        const QString dir = folder(change);
        const sysfile::Descriptor held(openFolder(dir));
        QVERIFY(held.fd >= 0);
        const FolderStamp stamp = FolderStamp::take(held.fd);
        if (change == "file added") {
            QVERIFY(touch(dir + "/c.pdf"));
        } else if (change == "file removed") {
            QVERIFY(QFile::remove(dir + "/a.pdf"));
        } else if (change == "file renamed") {
            QVERIFY(QFile::rename(dir + "/a.pdf", dir + "/z.pdf"));
        } else if (change == "time reset") {
            // A tool that keeps folder times (cp -p, rsync -t) sets the old time back.
            struct stat before;
            QVERIFY(::stat(QFile::encodeName(dir).constData(), &before) == 0);
            QVERIFY(touch(dir + "/c.pdf"));
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(dir).constData(), times, 0) == 0);
        } else if (change == "folder swapped") {
            // The folder held is the one moved away, not the one now under its name: a file
            // added to it there is a change, however settled the folder put in its place.
            QVERIFY(QDir().rename(dir, folder("swapped away")));
            QVERIFY(QDir().rename(folder("other"), dir));
            QVERIFY(touch(folder("swapped away") + "/c.pdf"));
        } else if (change == "folder gone") {
            QVERIFY(QDir(dir).removeRecursively());
        } else if (change == "file written") {
            // The contents of an entry are not the folder's business.
            QFile f(dir + "/a.pdf");
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.write("%PDF-1.4\n") > 0);
        }
        QCOMPARE(stamp.unchanged(held.fd), unchanged);
    }
};

BRUNVELT_TEST_MAIN(TestFolderStamp)
#include "test_folderstamp.moc"
