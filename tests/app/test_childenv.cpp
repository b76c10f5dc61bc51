// The database key stays in this process: a browser the desktop starts for the About window or
// the update notice never sees it. Runs under a virtual X server, whose desktop opener runs the
// xdg-open found on the PATH; the one here writes the environment it got into a file.

#include "core/Declaraties.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/settingsdb.h"
#include "core/startup.h"
#include "dialogs/Updatebeschikbaar.h"
#include "dialogs/info.h"
#include "testsupport.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

const QByteArray kKey = "Child0Env1Key2Abcd";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestChildEnvironment : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_record;

    // Waits for the opener's record and answers its lines: the arguments first, then the
    // environment.
    QStringList waitForRecord() {
        const QString done = m_record + ".done";
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(done); }, 60000))
            return {};
        const QStringList lines = QString::fromUtf8(readAll(m_record)).split(u'\n');
        QFile::remove(m_record);
        QFile::remove(done);
        return lines;
    }

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a desktop opener: run under xvfb-run with the xcb platform");
        const QString bin = m_dir.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        m_record = m_dir.filePath("opener.txt");
        const QString opener = bin + "/xdg-open";
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n{ echo \"$*\"; env; } > '" + m_record.toUtf8() + "'\n: > '" +
                     m_record.toUtf8() + ".done'\n");
        script.close();
        QVERIFY(
            QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
        // Desktops whose own opener Qt would prefer to xdg-open.
        qunsetenv("KDE_FULL_SESSION");
        qunsetenv("GNOME_DESKTOP_SESSION_ID");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");

        // The real start-up with the key from the environment, as a user may give it.
        paths::setDataFolder(m_dir.filePath("data"));
        paths::setConfigFolder(m_dir.filePath("config"));
        paths::setResourcesFolder(QStringLiteral(BRUNVELT_BINARY_DIR "/resources"));
        qputenv("BRUNVELT_DB_KEY", kKey);
        const startup::Result started = startup::run();
        QVERIFY2(started.ok && started.databaseOpen, qPrintable(started.databaseProblem));
        QCOMPARE(Declaraties::sALGkey, QString::fromLatin1(kKey));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("config/main.key")));
    }

    void aboutWindowLink() {
        QWidget owner;
        info* about = info::showAbout(&owner, QRect(100, 100, 800, 600));
        QVERIFY(about);
        auto* link = about->findChild<LinkLabel*>();
        QVERIFY(link);
        QTest::mouseClick(link, Qt::LeftButton);
        const QStringList record = waitForRecord();
        QVERIFY2(!record.isEmpty(), "the desktop opener was not started");
        QVERIFY2(record.first().contains("brunvelt.example"), qPrintable(record.first()));
        QVERIFY(record.contains("PATH=" + qEnvironmentVariable("PATH")));
        for (const QString& line : record)
            QVERIFY2(!line.startsWith("BRUNVELT_DB_KEY") && !line.contains(kKey), qPrintable(line));
        about->close();
    }

    void updateNoticeButton() {
        Updatebeschikbaar::showNotes(QStringLiteral("1.5"));
        Updatebeschikbaar* notice = Updatebeschikbaar::instance();
        QVERIFY(notice);
        QTest::mouseClick(notice->Button1(), Qt::LeftButton);
        const QStringList record = waitForRecord();
        QVERIFY2(!record.isEmpty(), "the desktop opener was not started");
        QVERIFY2(record.first().contains("brunvelt.example"), qPrintable(record.first()));
        for (const QString& line : record)
            QVERIFY2(!line.startsWith("BRUNVELT_DB_KEY") && !line.contains(kKey), qPrintable(line));
        notice->close();
    }

    // "brunvelt" without a batch request becomes the window program in the same process: the key
    // given to it reaches the window's start-up, which makes the database with it, or opens the
    // one made with it and completes the table it lacks. A key that did not arrive would make a
    // key file and a database with another key, or leave the database unopened.
    void windowProgramGetsTheKey_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("no database yet") << false;
        QTest::newRow("database made with the key") << true;
    }
    void windowProgramGetsTheKey() {
        QFETCH(bool, existing);
        const QString home = m_dir.filePath(existing ? "window-existing" : "window-new");
        const QString database = home + "/data/Brunvelt/main.sqlite";
        const QString keyFile = home + "/config/Brunvelt/main.key";
        QVERIFY(QDir().mkpath(home + "/data/Brunvelt") && QDir().mkpath(home + "/config"));
        if (existing) {
            db::Connection c = db::Connection::open(database, kKey, db::OpenMode::Create);
            QVERIFY(c);
            for (const settingsdb::TableDefinition& table : settingsdb::kSchema) {
                if (QLatin1String(table.name) != QLatin1String("Logboek"))
                    QVERIFY(c.exec(QString::fromLatin1(table.createStatement)));
            }
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRUNVELT_DB_KEY", QString::fromLatin1(kKey));
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess window;
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(BRUNVELT_BINARY_DIR "/brunvelt"), {});
        QVERIFY(window.waitForStarted(30000));
        const auto complete = [&] {
            db::Connection c = db::Connection::open(database, kKey, db::OpenMode::ReadOnly);
            return c && c.tableNames().contains("Logboek");
        };
        const bool arrived = QTest::qWaitFor(
            [&] {
                return complete() || QFileInfo::exists(keyFile) ||
                       window.state() == QProcess::NotRunning;
            },
            120000);
        window.terminate();
        window.waitForFinished(30000);
        QVERIFY2(arrived, "the window's start-up did not come to the database");
        QVERIFY2(complete(), qPrintable(window.readAllStandardError()));
        QVERIFY(!QFileInfo::exists(keyFile));
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestChildEnvironment)
#include "test_childenv.moc"
