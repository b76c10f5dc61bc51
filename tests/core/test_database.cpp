#include "core/cipherkey.h"
#include "core/database.h"
#include "testsupport.h"
#include "valuepages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>

class TestDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    const QString m_key = QStringLiteral("Abc123Def456Ghi789");

    QString file(const QString& name) const { return m_dir.filePath(name); }

    // An encrypted database holding one table with one row.
    QString makeEncrypted(const QString& name) {
        const QString path = file(name);
        db::Connection c = db::Connection::open(path, m_key, db::OpenMode::Create);
        if (!c)
            return QString();
        c.exec("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)");
        c.exec("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)", {"MAILww", "geheim wachtwoord"});
        return path;
    }

    // Runs the sqlcipher shell on file with sql on its standard input.
    static QPair<int, QString> shell(const QString& path, const QString& sql) {
        const QString exe = QStandardPaths::findExecutable("sqlcipher");
        if (exe.isEmpty())
            return {-1, QString()};
        QProcess p;
        p.start(exe, {"-batch", path});
        p.write(sql.toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            p.kill();
        return {p.exitCode(),
                QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }

private Q_SLOTS:
    void boundValuesAreNeverSql_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "NL";
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("injection") << "x'; DROP TABLE t; --";
        QTest::newRow("unicode") << "Tilføj PDF til e-mail";
        QTest::newRow("empty") << "";
        QTest::newRow("line breaks") << "a\r\nb";
    }
    void boundValuesAreNeverSql() {
        QFETCH(QString, value);
        db::Connection c = db::Connection::open(file("bind.db"), QString(), db::OpenMode::Create);
        QVERIFY2(c, qPrintable(c.errorText()));
        QVERIFY(c.exec("CREATE TABLE IF NOT EXISTS t (Tag TEXT, Nr INTEGER, Leeg TEXT)"));
        QVERIFY(c.exec("DELETE FROM t"));
        QVERIFY(c.exec("INSERT INTO t (Tag, Nr, Leeg) VALUES (?, ?, ?)", {value, 42, nullptr}));
        db::Statement st = c.prepare("SELECT * FROM t WHERE Tag = ?");
        QVERIFY(st.bindAll({value}));
        QVERIFY(st.next());
        QCOMPARE(st.text("tag"), value); // column names ignore letter case
        QCOMPARE(st.text(0), value);
        QCOMPARE(st.integer("Nr"), qint64(42));
        QVERIFY(st.isNull(2));
        QCOMPARE(st.text("Leeg"), QString());
        QCOMPARE(st.text("NoSuchColumn"), QString());
        QCOMPARE(st.integer(7), qint64(0));
        QVERIFY(!st.next());
        QVERIFY(!st.failed());
        QCOMPARE(c.tableNames(), QStringList{"t"});
    }

    void statementsAndTransactions() {
        db::Connection c = db::Connection::open(file("tx.db"), QString(), db::OpenMode::Create);
        QVERIFY(c);
        QVERIFY(c.exec("CREATE TABLE a (x INTEGER)"));
        QVERIFY(c.begin());
        QVERIFY(c.exec("INSERT INTO a VALUES (?)", {1}));
        QVERIFY(c.rollback());
        QVERIFY(c.begin());
        db::Statement ins = c.prepare("INSERT INTO a VALUES (?)");
        for (int i = 2; i <= 4; ++i) {
            QVERIFY(ins.reset());
            QVERIFY(ins.bindAll({i}));
            QVERIFY(ins.exec());
        }
        QVERIFY(c.commit());
        db::Statement sum = c.prepare("SELECT SUM(x), COUNT(*) FROM a");
        QVERIFY(sum.next());
        QCOMPARE(sum.integer(0), qint64(9));
        QCOMPARE(sum.integer(1), qint64(3));

        // Wrong SQL: an invalid statement on which every step fails quietly.
        db::Statement bad = c.prepare("SELEC nonsense");
        QVERIFY(!bad.isValid());
        QVERIFY(!bad.next());
        QVERIFY(!bad.exec());
        QVERIFY(!c.exec("INSERT INTO missing VALUES (1)"));
        QVERIFY(c.errorText().contains("missing"));

        // A statement failing while it runs reports it.
        QVERIFY(c.exec("CREATE TABLE u (x INTEGER UNIQUE)"));
        QVERIFY(c.exec("INSERT INTO u VALUES (1)"));
        db::Statement dup = c.prepare("INSERT INTO u VALUES (1)");
        QVERIFY(!dup.exec());
        QVERIFY(dup.failed());
    }

    void sharedHandlesKeepTheConnectionOpen() {
        const QString path = makeEncrypted("shared.sqlite");
        QVERIFY(!path.isEmpty());
        db::Connection owner = db::Connection::open(path, m_key, db::OpenMode::ReadWrite);
        QVERIFY(owner);
        {
            db::Connection a = owner.share();
            db::Connection b = a.share(); // shared on: same connection, same count
            QVERIFY(a && b);
            QVERIFY(a.exec("INSERT INTO Algemeen VALUES (?, ?)", {"A", "1"}));
            b.close();
            QVERIFY(!b);
            QVERIFY(a.begin());
            QVERIFY(a.exec("INSERT INTO Algemeen VALUES (?, ?)", {"B", "2"}));
            // The last handle goes while its transaction is open: rolled back as a close would.
        }
        QVERIFY(owner.exec("INSERT INTO Algemeen VALUES (?, ?)", {"C", "3"}));
        db::Statement st = owner.prepare("SELECT group_concat(Tag, '') FROM Algemeen");
        QVERIFY(st.next());
        QCOMPARE(st.text(0), QString("MAILwwAC"));
        QVERIFY(!db::Connection().share());
    }

    void missingFileIsNotCreated_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("read-write") << int(db::OpenMode::ReadWrite);
        QTest::newRow("read-only") << int(db::OpenMode::ReadOnly);
    }
    void missingFileIsNotCreated() {
        QFETCH(int, mode);
        const QString path = file(QString("missing%1.db").arg(mode));
        db::Connection c = db::Connection::open(path, m_key, db::OpenMode(mode));
        QVERIFY(!c);
        QVERIFY(!c.errorText().isEmpty());
        QVERIFY(!QFile::exists(path));
        // Everything on a closed connection gives its empty answer.
        QVERIFY(!c.exec("CREATE TABLE x (a TEXT)"));
        QVERIFY(!c.prepare("SELECT 1").isValid());
        QVERIFY(c.tableNames().isEmpty());
        QVERIFY(!db::Connection::open(QString(), m_key, db::OpenMode::Create));
    }

    void wrongOrMissingKeyFails_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("no key") << QString();
        QTest::newRow("another key") << "Abc123Def456Ghi780";
        QTest::newRow("key in other case") << "abc123def456ghi789";
    }
    void wrongOrMissingKeyFails() {
        QFETCH(QString, key);
        const QString path = makeEncrypted("wrongkey.db");
        QVERIFY(!path.isEmpty());
        db::Connection c = db::Connection::open(path, key, db::OpenMode::ReadWrite);
        QVERIFY(!c);
        QVERIFY2(c.errorText().contains("not a database"), qPrintable(c.errorText()));
        db::Connection right = db::Connection::open(path, m_key, db::OpenMode::ReadWrite);
        QVERIFY(right);
        db::Statement st = right.prepare("SELECT Info FROM Algemeen");
        QVERIFY(st.next());
        QCOMPARE(st.text(0), QString("geheim wachtwoord"));
    }

    // The key derived in process must be the one the engine derives from the passphrase: the
    // engine's own shell opens the file with it, so a change of the engine's defaults shows here.
    void derivedKeyOpensWhatThePassphraseOpens() {
        const QString path = makeEncrypted("derived.db");
        QVERIFY(!path.isEmpty());
        const QByteArray salt = cipherkey::readSalt(path);
        QCOMPARE(salt.size(), 16);
        const QByteArray raw = cipherkey::rawKey(m_key, salt);
        QCOMPARE(raw.size(), 67);
        QCOMPARE(cipherkey::rawKey(m_key, salt), raw);
        QVERIFY(cipherkey::rawKey("Abc123Def456Ghi780", salt) != raw);
        QVERIFY(cipherkey::rawKey(m_key, QByteArray(16, 'x')) != raw);

        const auto withRaw = shell(path, "PRAGMA key = \"" + QString::fromLatin1(raw) +
                                             "\";\nSELECT Info FROM Algemeen;\n");
        if (withRaw.first == -1)
            QSKIP("the sqlcipher shell is not installed");
        QCOMPARE(withRaw.first, 0);
        QVERIFY2(withRaw.second.contains("geheim wachtwoord"), qPrintable(withRaw.second));

        // A database another process changes meanwhile is still read through the kept key.
        QCOMPARE(shell(path, "PRAGMA key = '" + m_key +
                                 "';\nINSERT INTO Algemeen VALUES ('MAILsmtp', 'smtp.example');\n")
                     .first,
                 0);
        db::Connection again = db::Connection::open(path, m_key, db::OpenMode::ReadWrite);
        QVERIFY(again);
        db::Statement st = again.prepare("SELECT count(*) FROM Algemeen");
        QVERIFY(st.next());
        QCOMPARE(st.integer(0), 2);
    }

    void saltIsReadOnlyFromRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("shorter than a salt") << "short";
        QTest::newRow("empty") << "empty";
    }
    void saltIsReadOnlyFromRegularFiles() {
        QFETCH(QString, kind);
        const QString path = file("salt-" + kind);
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind != "missing") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == "short" ? QByteArray(15, 's') : QByteArray());
        }
        // Returns at once (a FIFO without a writer would otherwise block the open).
        QVERIFY(cipherkey::readSalt(path).isEmpty());
        // And the database layer refuses the rest without hanging (an empty file is an empty
        // database to the engine, so it opens).
        if (kind != "fifo" && kind != "empty")
            QVERIFY(!db::Connection::open(path, m_key, db::OpenMode::ReadWrite));
    }

    // A pipe or a device in the database's place (a link to one included) is refused at once:
    // the engine would block on the pipe or read the device for ever.
    void onlyRegularFilesAreOpened_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("what");
        for (const auto& [name, mode] : {std::pair{"read-write", db::OpenMode::ReadWrite},
                                         std::pair{"read-only", db::OpenMode::ReadOnly},
                                         std::pair{"create", db::OpenMode::Create}}) {
            QTest::addRow("FIFO, %s", name) << "fifo" << int(mode) << "a FIFO";
            QTest::addRow("link to a FIFO, %s", name) << "fifolink" << int(mode) << "a FIFO";
            QTest::addRow("link to /dev/zero, %s", name)
                << "zero" << int(mode) << "a character device";
            QTest::addRow("folder, %s", name) << "folder" << int(mode) << "a folder";
        }
    }
    void onlyRegularFilesAreOpened() {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(QString, what);
        const QString path = file(QString("special-%1-%2").arg(kind).arg(mode));
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "fifolink") {
            QCOMPARE(::mkfifo(QFile::encodeName(path + ".fifo").constData(), 0600), 0);
            QVERIFY(QFile::link(path + ".fifo", path));
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        const db::Connection c = db::Connection::open(path, m_key, db::OpenMode(mode));
        QVERIFY(!c);
        QCOMPARE(c.errorText(), path + " is not a regular file (" + what + ")");
    }

    void fileIsEncryptedOnDisk() {
        const QString path = makeEncrypted("disk.db");
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.size() >= 1024);
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("geheim wachtwoord"));
        QVERIFY(!bytes.contains("Algemeen"));
    }

    void otherProcessNeedsTheKey() {
        const QString path = makeEncrypted("shell.db");
        QVERIFY(!path.isEmpty());
        const auto without = shell(path, "SELECT Info FROM Algemeen;\n");
        if (without.first == -1)
            QSKIP("the sqlcipher shell is not installed");
        QVERIFY(without.first != 0);
        QVERIFY2(without.second.contains("not a database"), qPrintable(without.second));
        QVERIFY(!without.second.contains("geheim"));

        const auto withKey =
            shell(path, "PRAGMA key = '" + m_key + "';\nSELECT Info FROM Algemeen;\n");
        QCOMPARE(withKey.first, 0);
        QVERIFY2(withKey.second.contains("geheim wachtwoord"), qPrintable(withKey.second));
    }

    void plainDatabaseOpensWithoutKey() {
        db::Connection w = db::Connection::open(file("plain.db"), QString(), db::OpenMode::Create);
        QVERIFY(w.exec("CREATE TABLE 'ISO landen' (Naam TEXT, Code TEXT)"));
        QVERIFY(w.exec("INSERT INTO 'ISO landen' VALUES (?, ?)", {"Netherlands", "NL"}));
        w.close();
        QVERIFY(!w);
        db::Connection r =
            db::Connection::open(file("plain.db"), QString(), db::OpenMode::ReadOnly);
        QVERIFY(r);
        QVERIFY(!r.exec("INSERT INTO 'ISO landen' VALUES (?, ?)", {"Denmark", "DK"}));
        db::Statement st = r.prepare("SELECT * FROM 'ISO landen'");
        QVERIFY(st.next());
        QCOMPARE(st.text(1), QString("NL"));
    }

    // The one more page fetch holds no lock the reads did not hold before: a transaction begun
    // without a read holds none yet, so another connection writes meanwhile; a read left at a
    // row holds the file's read lock until it ends, as before, and a write that waits for it
    // past the busy time-out says so.
    void checkedReadsHoldTheLocksTheyHeld() {
        const QString path = makeEncrypted("locks.sqlite");
        QVERIFY(!path.isEmpty());
        db::Connection a = db::Connection::open(path, m_key, db::OpenMode::ReadWrite, 200);
        db::Connection b = db::Connection::open(path, m_key, db::OpenMode::ReadWrite, 200);
        QVERIFY(a && b);
        QVERIFY(a.begin());
        QVERIFY(b.exec("INSERT INTO Algemeen VALUES (?, ?)", {"B", "1"}));
        QVERIFY(a.rollback());

        db::Statement st = a.prepare("SELECT Tag FROM Algemeen");
        QVERIFY(st.next());
        QVERIFY(!b.exec("INSERT INTO Algemeen VALUES (?, ?)", {"B", "2"}));
        QVERIFY(b.lastFailureLocked());
        QVERIFY(!b.lastFailureReadOnly());
        QVERIFY(st.next()); // the read goes on
        QVERIFY(!st.next());
        QVERIFY(!st.failed());
        QVERIFY(b.exec("INSERT INTO Algemeen VALUES (?, ?)", {"B", "3"}));
        QVERIFY(!b.lastFailureLocked());
    }

    // A long value (3,014 characters, on further pages of its own) stored last, the last of its
    // pages spoiled on disk, so that the engine hands that page back as zeros and would tell of it
    // only at its next page. Every form of read fails and says the file is damaged, whether it
    // steps to the end, stops at the value's row, sorts, filters or sums by the value, or runs in
    // a transaction: no row with those zeros is handed on, and no read ends as if it had read the
    // value. The connection reads the rest afterwards, and the same read fails again.
    void noValueFromADamagedPage_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<bool>("oneStep"); // the caller stops after the first row
        const QString all = "SELECT ID, Nr, Commando FROM Commando";
        QTest::newRow("every row") << all << false << false;
        QTest::newRow("every row, in a transaction") << all << true << false;
        QTest::newRow("its row alone, one step")
            << "SELECT Commando FROM Commando WHERE ID = 'LONG'" << false << true;
        QTest::newRow("its lines in order")
            << "SELECT Commando FROM Commando WHERE ID = 'LONG' ORDER BY Nr, rowid" << false
            << false;
        QTest::newRow("filtered by the value's end")
            << "SELECT ID FROM Commando WHERE Commando LIKE '%END'" << false << false;
        QTest::newRow("filtered by the value's end, in a transaction")
            << "SELECT ID FROM Commando WHERE Commando LIKE '%END'" << true << false;
        QTest::newRow("to an aggregate")
            << "SELECT max(length(Commando)) FROM Commando" << false << false;
    }
    void noValueFromADamagedPage() {
        QFETCH(QString, sql);
        QFETCH(bool, inTransaction);
        QFETCH(bool, oneStep);
        const QString path = file(QString("longvalue-%1.db").arg(QTest::currentDataTag()));
        const QString longValue = "SET|CUSTNAME|" + QString(2998, u'x') + "END";
        QCOMPARE(longValue.size(), 3014);
        {
            db::Connection c = db::Connection::open(path, m_key, db::OpenMode::Create);
            QVERIFY(c);
            QVERIFY(c.exec("CREATE TABLE Commando (ID TEXT, Nr INTEGER, Commando TEXT)"));
            QVERIFY(c.exec("INSERT INTO Commando VALUES (?, ?, ?)", {"SHORT", 1, "GET|X|ALL"}));
            QVERIFY(c.exec("INSERT INTO Commando VALUES (?, ?, ?)", {"LONG", 1, longValue}));
        }
        db::Connection c = db::Connection::open(path, m_key, db::OpenMode::ReadWrite);
        QVERIFY(c);
        // What the read gives: its rows, and whether it ended without a failure (why not).
        QString why;
        bool locked = false;
        const auto read = [&](QStringList* rows) {
            if (inTransaction && !c.begin())
                return false;
            db::Statement st = c.prepare(sql);
            while (st.next()) {
                QStringList row;
                for (int k = 0; k < st.columnCount(); ++k)
                    row << st.text(k);
                *rows << row.join('|');
                if (oneStep)
                    break;
            }
            const bool ok = st.isValid() && !st.failed();
            why = ok ? QString() : st.errorText();
            locked = st.locked();
            st = db::Statement();
            if (inTransaction)
                c.rollback();
            return ok;
        };
        QStringList whole;
        QVERIFY(read(&whole));
        QVERIFY(!whole.isEmpty());
        QVERIFY(!whole.join(' ').contains(QChar(0)));

        c.close();
        QVERIFY(valuepages::spoilLastPageOfValue(path, m_key,
                                                 "SELECT ID, Nr, Commando FROM "
                                                 "Commando") > 0);
        c = db::Connection::open(path, m_key, db::OpenMode::ReadWrite);
        QVERIFY(c);
        for (int round = 0; round < 2; ++round) {
            QStringList rows;
            const bool ok = read(&rows);
            QVERIFY2(!ok, qPrintable(rows.join(' ').left(200)));
            for (const QString& row : rows) {
                QVERIFY(!row.contains(QChar(0)));
                QVERIFY(!row.contains("2028"));
            }
            // The engine has let go of the page: the rest reads.
            db::Statement shortLine = c.prepare("SELECT Commando FROM Commando WHERE ID = 'SHORT'");
            QVERIFY(shortLine.next());
            QCOMPARE(shortLine.text(0), QString("GET|X|ALL"));
            QVERIFY(!shortLine.next());
            QVERIFY(!shortLine.failed());
        }
    }

    // A change that meets the damaged last page of a long value (as noValueFromADamagedPage):
    // it fails and says the file is damaged, in the engine's words for that rather than its most
    // general ones, whether it runs in a transaction of its own or in one the caller began; so
    // does the same change again in that transaction. A change that fails for a reason of its
    // own on that file keeps its own words. The file stays as it was.
    void changeMeetingADamagedPage_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<QString>("why");
        const QString damaged = "database disk image is malformed";
        const QString update = "UPDATE Commando SET Nr = 2 WHERE ID = 'LONG'";
        const QString remove = "DELETE FROM Commando WHERE Commando LIKE '%END'";
        const QString copy = "INSERT INTO Commando SELECT 'COPY', Nr, Commando FROM Commando";
        const QString overflow =
            "UPDATE Commando SET Nr = abs(-9223372036854775807 - 1) WHERE ID = 'SHORT'";
        QTest::newRow("update of its row") << update << false << damaged;
        QTest::newRow("update of its row, in a transaction") << update << true << damaged;
        QTest::newRow("delete filtered by the value") << remove << false << damaged;
        QTest::newRow("delete filtered by the value, in a transaction")
            << remove << true << damaged;
        QTest::newRow("insert of a copy") << copy << false << damaged;
        QTest::newRow("insert of a copy, in a transaction") << copy << true << damaged;
        QTest::newRow("a failure of its own") << overflow << false << "integer overflow";
        QTest::newRow("a failure of its own, in a transaction")
            << overflow << true << "integer overflow";
    }
    void changeMeetingADamagedPage() {
        QFETCH(QString, sql);
        QFETCH(bool, inTransaction);
        QFETCH(QString, why);
        const QString path = file(QString("longchange-%1.db").arg(QTest::currentDataTag()));
        const QString longValue = "SET|CUSTNAME|" + QString(2998, u'x') + "END";
        {
            db::Connection c = db::Connection::open(path, m_key, db::OpenMode::Create);
            QVERIFY(c);
            QVERIFY(c.exec("CREATE TABLE Commando (ID TEXT, Nr INTEGER, Commando TEXT)"));
            QVERIFY(c.exec("INSERT INTO Commando VALUES (?, ?, ?)", {"SHORT", 1, "GET|X|ALL"}));
            QVERIFY(c.exec("INSERT INTO Commando VALUES (?, ?, ?)", {"LONG", 1, longValue}));
        }
        QVERIFY(valuepages::spoilLastPageOfValue(path, m_key,
                                                 "SELECT ID, Nr, Commando FROM "
                                                 "Commando") > 0);
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();

        db::Connection c = db::Connection::open(path, m_key, db::OpenMode::ReadWrite);
        QVERIFY(c);
        if (inTransaction)
            QVERIFY(c.begin());
        db::Statement st = c.prepare(sql);
        QVERIFY(st.isValid());
        QVERIFY(!st.exec());
        QVERIFY(st.failed());
        QVERIFY(!st.locked());
        QVERIFY(!st.readOnly());
        QCOMPARE(st.errorText(), why);
        st = db::Statement();
        QVERIFY(!c.exec(sql));
        QCOMPARE(c.errorText(), why);
        if (inTransaction)
            c.rollback();
        c.close();
        QVERIFY(before.open(QIODevice::ReadOnly));
        QCOMPARE(before.readAll(), bytes);
    }

    void notADatabase() {
        QFile f(file("text.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY(!db::Connection::open(file("text.db"), QString(), db::OpenMode::ReadWrite));
        QVERIFY(!db::Connection::open(file("text.db"), m_key, db::OpenMode::ReadWrite));
    }
};

BRUNVELT_TEST_MAIN(TestDatabase)
#include "test_database.moc"
