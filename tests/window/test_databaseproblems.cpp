// The main window when the settings database cannot be used: a wrong key or a lock at start-up,
// a lock taken later, and a database that cannot be created. What needs the database says why in
// the window's language, at once, and nothing seems to succeed that did not.

#include "core/dbproblem.h"
#include "core/settingsdb.h"
#include "languagecheck.h"
#include "lockholder.h"
#include "lockwaits.h"
#include "mail/WINDemailSETUP.h"
#include "mainwindowtest.h"
#include "systemlocale.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <thread>

namespace {

// The fake dialogs, with the real SMTP settings window: its field typed in, its save pressed,
// what it reported kept, and then closed.
class SavingSmtpSettings : public FakeDialogs {
public:
    QString typed;
    QStringList reported;
    bool stayedOpen = false;
    void emailSettings(QWidget* parent) override {
        asked << "emailSettings";
        WINDemailSETUP window(parent);
        window.setErrorReporter([this](QWidget*, const QString& m) { reported << m; });
        window.show();
        window.findChild<QLineEdit*>("TFsmtp")->setText(typed);
        window.PBok_Action();
        stayedOpen = window.isVisible();
        window.close();
    }
};

// The Algemeen rows of tag, read with the database's own key.
QStringList settingRows(const QString& tag) {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement st = c.prepare("SELECT Info FROM Algemeen WHERE Tag = ?");
    st.bindAll({tag});
    QStringList out;
    while (st.next())
        out << st.text(0);
    return out;
}

} // namespace

class TestDatabaseProblems : public MainWindowTest {
    Q_OBJECT

private Q_SLOTS:
    // A wrong key at start-up: the window says why, goes no further than without a database,
    // and what needs the database says it cannot be done instead of seeming to succeed.
    void wrongKeyAtStartUp() {
        const testsupport::SystemLocale dutch(QByteArray(), QByteArray(), "nl_NL.UTF-8");
        Functies::SetALGEMEEN("MAILsmtp", "smtp.voor.example");
        const QString mailBefore = Declaraties::MAILsmtp;
        qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
        const startup::Result started = startup::run();
        QVERIFY(started.ok);
        QVERIFY(!started.databaseOpen);
        auto fake = std::make_unique<SavingSmtpSettings>();
        SavingSmtpSettings* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.Event_Open(started);
        QCOMPARE(dialogs->messages,
                 QStringList{"De instellingendatabase kan niet worden geopend:\nde "
                             "databasesleutel opent main.sqlite niet (het bestand is versleuteld "
                             "of is geen database): een verkeerde sleutel, of het bestand is "
                             "beschadigd\n\nInstellingen, maskers en het logboek zijn niet "
                             "beschikbaar, en er kan niets in worden opgeslagen."});
        QCOMPARE(dialogs->messages.first(), dbproblem::startupMessage(started.databaseProblem));
        QCOMPARE(w.PBenkelbestand()->text(), QString("Enkel bestand"));
        QVERIFY(!w.TimerUpdate()->isActive());

        dialogs->messages.clear();
        dialogs->typed = "smtp.nieuw.example";
        w.menuEntry("MENUemail")->trigger();
        QCOMPARE(dialogs->reported.size(), 1);
        QVERIFY2(dialogs->reported.first().startsWith(
                     "Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er is "
                     "niets opgeslagen of gewijzigd.\nde databasesleutel opent main.sqlite "
                     "niet "),
                 qPrintable(dialogs->reported.first()));
        QVERIFY(dialogs->stayedOpen); // what was typed is not lost
        QCOMPARE(Declaraties::MAILsmtp, mailBefore);

        // The log and the mask chooser would look empty; the option cannot be kept.
        w.menuEntry("MENUlogboek")->trigger();
        w.PBselectMASK_Action();
        w.menuEntry("MENUaddPDF")->trigger();
        QCOMPARE(dialogs->messages.size(), 3);
        QVERIFY(!dialogs->asked.contains("selectMask"));
        QVERIFY(!dialogs->asked.contains("showLog:"));
        QVERIFY(dialogs->messages.at(2).startsWith("Deze keuze geldt tot het programma sluit"));

        qunsetenv("BRUNVELT_DB_KEY");
        QVERIFY(startup::run().databaseOpen);
        QCOMPARE(settingRows("MAILsmtp"), QStringList{"smtp.voor.example"});
        QCOMPARE(settingRows("PDFaan"), QStringList{"false"});
    }

    // The window's thread waits briefly for a lock another program holds; a run's thread waits
    // long enough for another writer to finish. Each wait is read back from the connection the
    // thread gets.
    void windowWaitsBrieflyForALock() {
        auto w = open();
        QVERIFY(settingsdb::kWindowWaitMs <= 1000);
        QCOMPARE(testsupport::settingsWaitMsHere(), qint64(settingsdb::kWindowWaitMs));
        qint64 onWorker = -1;
        std::thread([&] { onWorker = testsupport::settingsWaitMsHere(); }).join();
        QCOMPARE(onWorker, qint64(settingsdb::kRunWaitMs));
    }

    // A lock held by another process at start-up is named as a lock, not as a key or a damaged
    // file; start-up on the window's thread waits for it once, briefly (one connection tried, with
    // the wait read back before), and the window shows.
    void heldLockAtStartUp() {
        const testsupport::SystemLocale dutch(QByteArray(), QByteArray(), "nl_NL.UTF-8");
        // As the window program marks its thread before start-up.
        settingsdb::waitBrieflyOnThisThread();
        QCOMPARE(testsupport::settingsWaitMsHere(), qint64(settingsdb::kWindowWaitMs));
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        testsupport::ClosedConnections connections(Declaraties::DBfolderALG);
        QVERIFY(connections.watching());
        const startup::Result started = startup::run();
        QVERIFY(!started.databaseOpen);
        QCOMPARE(connections.count(), 1);
        auto fake = std::make_unique<FakeDialogs>();
        FakeDialogs* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.show();
        w.Event_Open(started);
        QVERIFY(w.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs->messages.size(), 1, 60000); // once it is on screen
        QVERIFY2(dialogs->messages.first().contains(
                     "\nde database main.sqlite is vergrendeld door een ander programma\n"),
                 qPrintable(dialogs->messages.first()));
    }

    // A lock taken after start-up: what needs the database says why in the interface language,
    // naming the database by its file name, without first waiting the lock out: one connection
    // tried, with the window's short wait.
    void lockAfterStartUpInTheInterfaceLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("NL") << "NL"
                            << "Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er "
                               "is niets opgeslagen of gewijzigd.\nde database main.sqlite is "
                               "vergrendeld door een ander programma";
        QTest::newRow("EN") << "EN"
                            << "This cannot be done: the settings database cannot be used. Nothing "
                               "was stored or changed.\nthe database main.sqlite is locked by "
                               "another process";
        QTest::newRow("DK") << "DK"
                            << "Dette kan ikke lade sig gøre: indstillingsdatabasen kan ikke "
                               "bruges. Intet er gemt eller ændret.\ndatabasen main.sqlite er låst "
                               "af et andet program";
    }
    void lockAfterStartUpInTheInterfaceLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        setLanguage(language);
        auto w = open();
        w->show();
        QCOMPARE(Declaraties::sTaal, language);
        QCOMPARE(testsupport::settingsWaitMsHere(), qint64(settingsdb::kWindowWaitMs));
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        testsupport::ClosedConnections connections(Declaraties::DBfolderALG);
        QVERIFY(connections.watching());
        w->menuEntry("MENUlogboek")->trigger();
        QCOMPARE(m_dialogs->messages, QStringList{message});
        QVERIFY(languagecheck::foreignWords(message, language).isEmpty());
        QCOMPARE(connections.count(), 1);
    }

    // Every action of the window that needs the database answers during a lock with one message
    // and waits for the lock at most once (one connection tried, with the window's short wait):
    // the language button stores its choice and says why it is not kept without asking the
    // database a second time. The delete says the database is busy.
    void actionsDuringALock_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("opening"); // how the one message starts
        const QString notDone = "Dit kan niet: de instellingendatabase kan niet worden gebruikt.";
        QTest::newRow("mask chooser") << "PBselectMASK" << notDone;
        QTest::newRow("log") << "MENUlogboek" << notDone;
        QTest::newRow("export") << "MENUexporteerMASK" << notDone;
        QTest::newRow("import") << "MENUimportMASK" << notDone;
        // A delete says what keeps it, as when the lock comes after the mask was chosen.
        QTest::newRow("delete") << "MENUmaskdelete"
                                << "Dit kan niet: de instellingendatabase is bezet.";
        QTest::newRow("fixed mask") << "Mstartfixedmask" << notDone;
        QTest::newRow("PDF option") << "MENUaddPDF"
                                    << "Deze keuze geldt tot het programma sluit, maar kan niet";
        // Told in the new language, English after Dutch.
        QTest::newRow("language") << "BBtaal"
                                  << "This choice holds until the program closes";
        QTest::newRow("e-mail settings")
            << "MENUemail"
            << "Dit kan niet: de instellingendatabase kan niet worden gebruikt.";
    }
    void actionsDuringALock() {
        QFETCH(QString, action);
        QFETCH(QString, opening);
        auto fake = std::make_unique<SavingSmtpSettings>();
        SavingSmtpSettings* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.Event_Open(startup::run());
        w.show();
        QCOMPARE(testsupport::settingsWaitMsHere(), qint64(settingsdb::kWindowWaitMs));
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        dialogs->typed = "smtp.nieuw.example";
        testsupport::ClosedConnections connections(Declaraties::DBfolderALG);
        QVERIFY(connections.watching());
        if (action == "PBselectMASK")
            w.PBselectMASK_Action();
        else if (action == "BBtaal")
            w.BBtaal_Action();
        else
            w.menuEntry(action)->trigger();
        const QStringList said = dialogs->messages + dialogs->reported;
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(opening), qPrintable(said.first()));
        QVERIFY2(said.first().endsWith(action == "BBtaal"
                                           ? "\nthe database main.sqlite is locked by another "
                                             "process"
                                           : "\nde database main.sqlite is vergrendeld door een "
                                             "ander programma"),
                 qPrintable(said.first()));
        QVERIFY(!dialogs->asked.contains("selectMask"));
        QCOMPARE(connections.count(), 1);
    }

    // Last: it leaves the program-wide texts and the data folder unusable.
    void databaseThatCannotBeCreated() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Declaraties::sTeksten = QStringList(201);
        paths::setDataFolder(dir.filePath("file/Brunvelt"));
        const startup::Result started = startup::run();
        QVERIFY(!started.ok);
        auto fake = std::make_unique<FakeDialogs>();
        FakeDialogs* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.Event_Open(started);
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY(dialogs->messages.first().startsWith("Fout met aanmaken database. Fout : "));
        QCOMPARE(w.windowTitle(), QString("Brunvelt 1.4"));
        QCOMPARE(w.PBenkelbestand()->text(), QString("Enkel bestand"));
        QCOMPARE(w.menuEntry("FileMenu")->text(), QString("&Bestand"));
        QVERIFY(!w.TimerUpdate()->isActive());
        // Still usable: the language button and a menu command do not crash.
        w.BBtaal_Action();
        w.menuEntry("MemuInfo")->trigger();
        paths::setDataFolder(QString());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestDatabaseProblems)
#include "test_databaseproblems.moc"
