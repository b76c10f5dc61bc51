// The batch program's start-up and its settings database: a wrong or missing key, a lock, a
// damaged file, many first starts at once, folder names it cannot read, and a data folder that
// cannot be made. It names the cause and leaves the key and the database as they were.

#include "app/batchmode.h"
#include "batchfixture.h"
#include "lockholder.h"
#include "programrun.h"
#include "testsupport.h"
#include "valuepages.h"

#include <QElapsedTimer>
#include <QProcess>
#include <optional>
#include <sys/stat.h>

using namespace batchfixture;
using namespace programrun;

class TestBatchStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Start-up that cannot open the settings database: exit code 4 and the real cause, and the
    // key file is never replaced.
    void startupNamesTheCause_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // "@" stands for the home
        QTest::newRow("wrong key from the environment")
            << "wrongEnv"
            << "brunvelt: the database key does not open @/data/Brunvelt/main.sqlite (file is "
               "encrypted or is not a database): a wrong key, or the file is damaged";
        QTest::newRow("wrong key in the key file")
            << "wrongFile"
            << "brunvelt: the database key does not open @/data/Brunvelt/main.sqlite (file is "
               "encrypted or is not a database): a wrong key, or the file is damaged";
        QTest::newRow("key file missing")
            << "missing"
            << "brunvelt: the key file @/config/Brunvelt/main.key is missing while the database "
               "@/data/Brunvelt/main.sqlite exists";
        QTest::newRow("key file unreadable")
            << "unreadable"
            << "brunvelt: cannot read key file @/config/Brunvelt/main.key: ";
        QTest::newRow("key file empty")
            << "empty"
            << "brunvelt: key file @/config/Brunvelt/main.key is empty while the database "
               "@/data/Brunvelt/main.sqlite exists";
        QTest::newRow("unencrypted database")
            << "plain"
            << "brunvelt: the database @/data/Brunvelt/main.sqlite is not encrypted";
        QTest::newRow("locked by another process")
            << "locked"
            << "brunvelt: the database @/data/Brunvelt/main.sqlite is locked by another process";
    }
    void startupNamesTheCause() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Home home;
        prepareHome(home);
        message.replace("@", home.path());
        const QString keyFile = home.configHome() + "/Brunvelt/main.key";
        const QString database = home.dataFolder() + "/main.sqlite";
        QProcessEnvironment env = home.environment();
        if (kind == "wrongEnv") {
            env.insert("BRUNVELT_DB_KEY", "NotTheRightKey1234");
        } else if (kind == "wrongFile") {
            QVERIFY(writeFile(keyFile, "NotTheRightKey1234\n"));
        } else if (kind == "missing") {
            QVERIFY(QFile::remove(keyFile));
        } else if (kind == "unreadable") {
            // A folder in its place cannot be read, by root neither.
            QVERIFY(QFile::remove(keyFile));
            QVERIFY(QDir().mkpath(keyFile));
        } else if (kind == "empty") {
            QVERIFY(writeFile(keyFile, "\n"));
        } else if (kind == "plain") {
            QVERIFY(QFile::remove(database));
            db::Connection c = db::Connection::open(database, QString(), db::OpenMode::Create);
            QVERIFY(c.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
        }
        const QByteArray keyBefore = readFile(keyFile);
        const QByteArray databaseBefore = readFile(database);
        std::optional<testsupport::LockHolder> lock;
        if (kind == "locked") {
            lock.emplace(database, QString::fromUtf8(keyBefore).trimmed());
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
        }
        const Run r = run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"},
                          home, 120000, {}, env);
        lock.reset();
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(!QFileInfo::exists(home.path() + "/x.xml"));
        QCOMPARE(readFile(keyFile), keyBefore);
        QCOMPARE(QFileInfo::exists(keyFile), kind != "missing");
        QCOMPARE(readFile(database), databaseBefore);
    }

    // A lock another process takes after start-up, when the mask is read on the run's connection,
    // is named as a lock, not as damage.
    void lockTakenBeforeTheMaskIsRead() {
        Home home;
        const settingsdb::RunConnection runConnection;
        prepareHome(home);
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        commandline::BatchRequest request;
        request.form = commandline::BatchForm::File;
        request.input = kExamplePdf;
        request.maskId = "HOUT01";
        request.target = home.path() + "/x.xml";
        const batchmode::Outcome o = batchmode::run(request);
        QVERIFY(o.handled);
        QCOMPARE(o.exitCode, int(batchmode::kStartupFailed));
        QCOMPARE(o.message,
                 "the database " + home.dataFolder() + "/main.sqlite is locked by another process");
        QVERIFY(!QFileInfo::exists(request.target));
    }

    // A damaged page in the mask's command lines is reported as damage, not as a missing mask:
    // every page but the first spoiled, or only the last page of the mask's long last line (the
    // customer's name, 3,000 characters), which the engine hands back as zeros without a word
    // when it is the last page a read fetches. Nothing is converted with a name cut short.
    void damagedDatabase_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("every page but the first") << "every page";
        QTest::newRow("last page of a long last line") << "last page";
    }
    void damagedDatabase() {
        QFETCH(QString, damage);
        Home home;
        QStringList lines;
        const QString name = QString(3000, u'n');
        if (damage == "every page")
            for (int i = 0; i < 400; ++i)
                lines << QString("SET|FILLER%1|%2").arg(i).arg(QString(40, u'x'));
        else
            lines << "SET|CUSTNAME|" + name;
        prepareHome(home, lines);
        const QString database = home.dataFolder() + "/main.sqlite";
        const QString output = home.path() + "/x.xml";
        const QStringList arguments{kExamplePdf, "-m", "HOUT01", "-o", output};
        if (damage == "every page") {
            QByteArray bytes = readFile(database);
            QVERIFY(bytes.size() > 8 * 1024);
            // Spoil every page but the first: the cipher's check fails on each of them.
            for (qsizetype at = 2048; at < bytes.size(); at += 1024)
                bytes[at + 100] = char(bytes[at + 100] ^ 0x55);
            QVERIFY(writeFile(database, bytes));
        } else {
            // Sound, the name is the line's whole value.
            const Run sound = run(kProgram, arguments, home);
            QVERIFY(sound.finished);
            QCOMPARE(sound.exitCode, 0);
            QVERIFY(QString::fromUtf8(readFile(output)).contains(">" + name + "<"));
            QVERIFY(QFile::remove(output));
            QVERIFY(valuepages::spoilLastPageOfValue(database, Declaraties::sALGkey,
                                                     "SELECT ID, Nr, Commando FROM Commando") > 0);
        }
        const QByteArray before = readFile(database);
        const Run r = run(kProgram, arguments, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.startsWith("brunvelt: the database " + database + " is damaged: "),
                 qPrintable(r.err));
        if (damage == "last page")
            QCOMPARE(r.err, "brunvelt: the database " + database +
                                " is damaged: database disk image is malformed\n");
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(readFile(database), before);
    }

    // Eight processes starting together on a fresh home: all find one database and one key.
    void simultaneousFirstStarts() {
        for (int round = 0; round < 10; ++round) {
            Home home;
            QList<QProcess*> processes;
            for (int k = 0; k < 8; ++k) {
                auto* p = new QProcess(this);
                p->setProcessEnvironment(home.environment());
                p->start(kProgram, {kExamplePdf, "-m", "NOPE01", "-o", home.path() + "/x.xml"});
                processes << p;
            }
            for (QProcess* p : processes) {
                QVERIFY(p->waitForFinished(120000));
                const QString err = QString::fromUtf8(p->readAllStandardError());
                // Start-up succeeded: the request fails only for want of the mask.
                QCOMPARE(p->exitCode(), 2);
                QVERIFY2(err.contains("no stored mask with command lines has the ID"),
                         qPrintable(err));
                delete p;
            }
            QCOMPARE(entries(home.dataFolder()), QStringList{"main.sqlite"});
            QCOMPARE(entries(home.configHome() + "/Brunvelt"), QStringList{"main.key"});
        }
    }

    // Failures that belong to no item: an outputs' folder that cannot be synced is counted and
    // logged as a failure like any other, beside the items that failed; a data or config folder
    // named in bytes that are not UTF-8 stops the start before anything is made.
    void failuresBesideTheItems_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // "@" stands for the home, "#" for the outputs
        QTest::addColumn<QStringList>("rows");
        const QString why = "#: Input/output error";
        const QString notPdf = "No text from PDF / file 2 / b.txt: " + kNoPdf;
        QTest::newRow("outputs' folder not synced")
            << "sync" << 1
            << "brunvelt: 1 of 2 items not converted, the first: " + notPdf +
                   "; the output folder cannot be synced: " + why
            << errorRows({notPdf, "Cannot sync folder / " + why});
        QTest::newRow("data folder name not UTF-8")
            << "XDG_DATA_HOME" << 4
            << "brunvelt: the name of the data folder in XDG_DATA_HOME is not valid UTF-8: "
               "@/unnamed\uFFFDx"
            << QStringList();
        QTest::newRow("config folder name not UTF-8")
            << "XDG_CONFIG_HOME" << 4
            << "brunvelt: the name of the config folder in XDG_CONFIG_HOME is not valid UTF-8: "
               "@/unnamed\uFFFDx"
            << QStringList();
        QTest::newRow("home folder name not UTF-8, no XDG folders")
            << "HOME" << 4
            << "brunvelt: the name of the data folder in HOME is not valid UTF-8: @/unnamed\uFFFDx"
            << QStringList();
    }
    void failuresBesideTheItems() {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        Home home;
        prepareHome(home);
        QString in;
        QString out;
        QVERIFY(exampleFolders(home, {"a.pdf"}, &in, &out));
        QVERIFY(writeFile(in + "/b.txt", "geen PDF\n"));
        const QString outputs = QFileInfo(out).canonicalFilePath();
        const QStringList homeBefore = entries(home.path());
        const QByteArray databaseBefore = readFile(home.dataFolder() + "/main.sqlite");
        const QStringList request{in, "-m", "HOUT01", "-f", out};
        QProcessEnvironment env = home.environment();
        Run r;
        if (kind == "sync") {
            env.insert("LD_PRELOAD", QStringLiteral(BRUNVELT_SYNC_RECORDER));
            env.insert("BRUNVELT_SYNC_FAIL", outputs);
            r = run(kProgram, request, home, 120000, {}, env);
        } else {
            if (kind == "HOME") {
                env.remove("XDG_DATA_HOME");
                env.remove("XDG_CONFIG_HOME");
            }
            r = run("/bin/sh",
                    withUnreadableName(kind, home.path() + "/unnamed", kProgram, request), home,
                    120000, {}, env);
        }
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, message.replace("@", home.path()).replace("#", outputs) + "\n");
        for (QString& row : rows)
            row.replace("#", outputs);
        QCOMPARE(logRows(), rows);
        // Nothing made beside the home's own folders, and the settings left as they were.
        QCOMPARE(entries(home.path()), homeBefore);
        QCOMPARE(entries(out), kind == "sync" ? QStringList{"2026-0042.xml"} : QStringList());
        if (kind != "sync")
            QCOMPARE(readFile(home.dataFolder() + "/main.sqlite"), databaseBefore);
    }

    // The window program refuses such a folder name too: it says why and opens no window on a
    // folder of another name. Its message waits for the user; the test ends it once it is said.
    void windowRefusesUnreadableFolderName_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("folder");
        QTest::newRow("data") << "XDG_DATA_HOME"
                              << "data";
        QTest::newRow("config") << "XDG_CONFIG_HOME"
                                << "config";
    }
    void windowRefusesUnreadableFolderName() {
        QFETCH(QString, variable);
        QFETCH(QString, folder);
        Home home;
        prepareHome(home);
        const QStringList homeBefore = entries(home.path());
        QProcess p;
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.start("/bin/sh",
                withUnreadableName(variable, home.path() + "/unnamed", kProgram, QStringList()));
        QVERIFY(p.waitForStarted());
        const QString expected = "brunvelt-window: the name of the " + folder + " folder in " +
                                 variable + " is not valid UTF-8: " + home.path() +
                                 "/unnamed\uFFFDx\n";
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!QString::fromUtf8(err).contains(expected) && clock.elapsed() < 120000 &&
               p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            err += p.readAllStandardError();
        }
        const bool stillShowing = p.state() == QProcess::Running;
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
        err += p.readAllStandardError();
        QVERIFY2(stillShowing || p.exitCode() == 4, err.constData());
        // The platform may say things of its own before.
        QVERIFY2(QString::fromUtf8(err).contains(expected), err.constData());
        QCOMPARE(entries(home.path()), homeBefore);
        QCOMPARE(logRows(), QStringList());
    }

    // A data folder made wider by hand is narrowed again.
    void dataFolderMadePrivate() {
        Home home;
        prepareHome(home);
        QVERIFY(::chmod(QFile::encodeName(home.dataFolder()).constData(), 0755) == 0);
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(home.dataFolder()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
    }

    // A data folder that cannot be made: its cause in English, and start-up's own exit code.
    void startupFails() {
        Home home;
        const QString folder = home.dataHome() + "/Brunvelt";
        QVERIFY(writeFile(folder, "a file where the folder belongs"));
        const Run r =
            run(kProgram, {kExamplePdf, "-m", "HOUT01", "-o", home.path() + "/x.xml"}, home);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 4);
        QCOMPARE(r.err, "brunvelt: cannot create the database " + folder +
                            "/main.sqlite: cannot create the data folder: " + folder +
                            " exists and is not a folder\n");
        QVERIFY(!QFileInfo::exists(home.path() + "/x.xml"));
    }
};

BRUNVELT_TEST_MAIN(TestBatchStartup)
#include "test_batch_startup.moc"
