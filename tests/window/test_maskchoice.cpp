// The mask the main window names is the mask its runs convert with: a mask that cannot be read is
// said when it is chosen and not shown as chosen, the mask shown is read again when the editor
// closes, and the start-up messages about the database speak the system's language when the
// stored choice cannot be read. Each message in the three interface languages.

#include "app/Hoofdscherm.h"
#include "app/dbfixture.h"
#include "app/maskstore.h"
#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/paths.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "damageddb.h"
#include "editor/WindowEDIT.h"
#include "fakedialogs.h"
#include "languagecheck.h"
#include "lockholder.h"
#include "systemlocale.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <optional>

namespace {

UpdateThread::Check upToDate() {
    return [](std::stop_token) { return true; };
}

// The interface text "none" of the mask labels, per language.
QString noneIn(const QString& language) {
    return language == "EN" ? "None" : language == "DK" ? "Ingen" : "Geen";
}

QString noMaskIn(const QString& language) {
    return language == "EN"   ? "Select a mask first"
           : language == "DK" ? "Vælg først en maske"
                              : "Selecteer eerst een Masker bestand";
}

// The first line of the message about a mask that could not be read.
QString notReadIn(const QString& language, const QString& id) {
    const QString text = language == "EN" ? "The mask %1 cannot be read. No mask is selected now."
                         : language == "DK"
                             ? "Masken %1 kan ikke læses. Der er nu ingen maske valgt."
                             : "Het masker %1 kan niet worden gelezen. Er is nu geen masker "
                               "geselecteerd.";
    return text.arg(id);
}

// The same when the mask could not be read because the masks cannot be.
QString notUsableIn(const QString& language, const QString& id) {
    const QString text =
        language == "EN"   ? "The mask %1 cannot be used: the masks in the settings database "
                             "cannot be read. No mask is selected now."
        : language == "DK" ? "Masken %1 kan ikke bruges: maskerne i indstillingsdatabasen kan "
                             "ikke læses. Der er nu ingen maske valgt."
                           : "Het masker %1 kan niet worden gebruikt: de maskers in de "
                             "instellingendatabase kunnen niet worden gelezen. Er is nu geen "
                             "masker geselecteerd.";
    return text.arg(id);
}

// The first line of start-up's message about masks that cannot be read.
QString masksNotReadIn(const QString& language) {
    return language == "EN"   ? "The masks in the settings database cannot be read:"
           : language == "DK" ? "Maskerne i indstillingsdatabasen kan ikke læses:"
                              : "De maskers in de instellingendatabase kunnen niet worden gelezen:";
}

// The words of message that belong to another language than language. "masker" is Dutch as well
// as Danish.
QStringList foreignWords(const QString& message, const QString& language) {
    QStringList found = languagecheck::foreignWords(message, language);
    if (language == "NL")
        found.removeIf([](const QString& word) { return word.toLower() == "masker"; });
    return found;
}

QString damagedIn(const QString& language) {
    return language == "EN"   ? "the database main.sqlite is damaged: "
           : language == "DK" ? "databasen main.sqlite er beskadiget: "
                              : "de database main.sqlite is beschadigd: ";
}

void closeEditor() {
    if (WindowEDIT* editor = WindowEDIT::openInstance())
        editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestMaskChoice : public QObject {
    Q_OBJECT

    FakeDialogs* m_dialogs = nullptr;

    std::unique_ptr<Hoofdscherm> open() {
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        auto w = std::make_unique<Hoofdscherm>(std::move(fake), upToDate());
        w->Event_Open(startup::run());
        return w;
    }

    // The three mask labels as one text, for comparing them at once.
    static QString labels(const Hoofdscherm& w) {
        return w.LBmasksel()->text() + " | " + w.LBemailadm()->text() + " | " +
               w.LBemailout()->text();
    }

    // Whether a single-file run starts (it asks for the file) or asks for a mask first.
    static bool runStarts(Hoofdscherm& w, FakeDialogs& dialogs) {
        const qsizetype asked = dialogs.asked.size();
        const qsizetype told = dialogs.messages.size();
        w.PBenkelbestand_Action(); // a start is cancelled at the file chooser
        return dialogs.asked.size() > asked && dialogs.messages.size() == told;
    }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().databaseOpen);
    }

    void init() {
        Functies::SetALGEMEEN("TAAL", "NL");
        Functies::SetALGEMEEN("FIXMASK", "");
        Declaraties::MAILinkoop = "inkoop@ons.example";
        dbfixture::clearMasks();
        dbfixture::addMask("ACME01", "Acme BV", "I", "boekhouding@acme.example");
        dbfixture::addCommand("ACME01", 1, "GET|INVNR|LEFT|5");
        Declaraties::sGetCom.clear();
    }

    void cleanup() { closeEditor(); }

    // A mask whose command lines lie on damaged pages: said at once, in the interface language,
    // as the masks that cannot be read (their lines are all in one table, which no longer reads
    // whole; start-up says so first), and neither it nor the mask chosen before is shown as
    // chosen; a run then asks for a mask in the same language.
    void damagedMaskIsSaidWhenChosen_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("atStart"); // chosen as the fixed mask of the start
        QTest::newRow("NL chosen") << "NL" << false;
        QTest::newRow("EN chosen") << "EN" << false;
        QTest::newRow("DK chosen") << "DK" << false;
        QTest::newRow("NL fixed at start") << "NL" << true;
        QTest::newRow("EN fixed at start") << "EN" << true;
        QTest::newRow("DK fixed at start") << "DK" << true;
    }
    void damagedMaskIsSaidWhenChosen() {
        QFETCH(QString, language);
        QFETCH(bool, atStart);
        damageddb::OwnDatabase own;
        QVERIFY(own.ok());
        Functies::SetALGEMEEN("TAAL", language);
        Functies::SetALGEMEEN("FIXMASK", atStart ? "HOUT01" : "");
        dbfixture::addMask("GOED01", "Goed", "I", "goed@ons.example");
        dbfixture::addCommand("GOED01", 1, "GET|INVNR|LEFT|5");
        dbfixture::addMask("HOUT01", "Hout", "I", "hout@ons.example");
        const qint64 pageSize = damageddb::placeOf("Commando").pageSize;
        const qint64 before = QFileInfo(own.file()).size();
        QVERIFY(pageSize > 0 && before % pageSize == 0);
        {
            // Lines enough for pages of their own, all added after the rest.
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.begin());
            for (int i = 1; i <= 400; ++i)
                QVERIFY(c.exec("INSERT INTO Commando (ID, Nr, Commando) VALUES (?, ?, ?)",
                               {"HOUT01", i, QString("SET|V%1|%2").arg(i).arg(QString(40, 'x'))}));
            QVERIFY(c.commit());
        }
        QVERIFY(QFileInfo(own.file()).size() > before + 8 * pageSize);

        std::unique_ptr<Hoofdscherm> w;
        if (atStart) {
            QVERIFY(damageddb::spoilPagesFrom(own.file(), before));
            w = open();
        } else {
            w = open();
            m_dialogs->masks << "GOED01";
            w->PBselectMASK_Action();
            QCOMPARE(w->LBmasksel()->text(), QString("GOED01 - Goed"));
            QVERIFY(damageddb::spoilPagesFrom(own.file(), before));
            m_dialogs->masks << "HOUT01";
            w->PBselectMASK_Action();
        }
        QCOMPARE(Declaraties::sTaal, language);
        QCOMPARE(m_dialogs->messages.size(), atStart ? 2 : 1);
        if (atStart)
            QCOMPARE(m_dialogs->messages.first().section('\n', 0, 0), masksNotReadIn(language));
        const QString message = m_dialogs->messages.last();
        const QStringList lines = message.split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), notUsableIn(language, "HOUT01"));
        QVERIFY2(lines.at(1).startsWith(damagedIn(language)), qPrintable(message));
        QVERIFY2(foreignWords(message, language).isEmpty(),
                 qPrintable(foreignWords(message, language).join(", ")));

        const QString none = noneIn(language);
        QCOMPARE(labels(*w), none + " | " + none + " | " + none);
        QVERIFY(!w->selectedMask().isSelected());
        QVERIFY(Declaraties::sGetCom.isEmpty());

        m_dialogs->messages.clear();
        QVERIFY(!runStarts(*w, *m_dialogs));
        QCOMPARE(m_dialogs->messages, QStringList{noMaskIn(language)});
    }

    // Every run refused for want of a mask says so in the interface language.
    void noMaskInTheInterfaceLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("NL") << "NL";
        QTest::newRow("EN") << "EN";
        QTest::newRow("DK") << "DK";
    }
    void noMaskInTheInterfaceLanguage() {
        QFETCH(QString, language);
        Functies::SetALGEMEEN("TAAL", language);
        auto w = open();
        w->PBenkelbestand_Action();
        w->PBmeerdere_Action();
        QCOMPARE(m_dialogs->messages, QStringList({noMaskIn(language), noMaskIn(language)}));
        QVERIFY(m_dialogs->asked.isEmpty());
    }

    // After the editor closes (and emptied the command lines), the mask the window names is read
    // again as it is stored now, and a run converts with what the window shows.
    void editorCloseReadsTheMaskAgain_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("lines");  // sGetCom after the close
        QTest::addColumn<bool>("shown");         // the mask still shown as chosen
        QTest::addColumn<QString>("firstLine");  // of the message, "" for none
        QTest::addColumn<QString>("secondLine"); // its start

        const QStringList stored{"GET|INVNR|LEFT|5"};
        QTest::newRow("unchanged") << "NL"
                                   << "unchanged" << stored << true << QString() << QString();
        QTest::newRow("saved meanwhile")
            << "NL"
            << "saved" << QStringList{"GET|INVNR|LEFT|5", "GET|INVDATE|LEFT|8"} << true << QString()
            << QString();
        QTest::newRow("deleted meanwhile")
            << "EN"
            << "deleted" << QStringList() << false << QString() << QString();
        QTest::newRow("none chosen") << "DK"
                                     << "none" << QStringList() << false << QString() << QString();
        const struct {
            const char* language;
            const char* second;
        } unreachable[] = {{"NL", "de database main.sqlite.missing kan niet gelezen worden: "},
                           {"EN", "the database main.sqlite.missing cannot be read: "},
                           {"DK", "databasen main.sqlite.missing kan ikke læses: "}};
        for (const auto& u : unreachable)
            QTest::addRow("database unreachable %s", u.language)
                << u.language << "unreachable" << QStringList() << false
                << notReadIn(u.language, "ACME01") << u.second;
    }
    void editorCloseReadsTheMaskAgain() {
        QFETCH(QString, language);
        QFETCH(QString, situation);
        QFETCH(QStringList, lines);
        QFETCH(bool, shown);
        QFETCH(QString, firstLine);
        QFETCH(QString, secondLine);
        Functies::SetALGEMEEN("TAAL", language);
        auto w = open();
        if (situation != "none") {
            m_dialogs->masks << "ACME01";
            w->PBselectMASK_Action();
            QCOMPARE(w->LBmasksel()->text(), QString("ACME01 - Acme BV"));
        }
        QVERIFY(w->_MENUeditMASK_Action());
        QVERIFY(WindowEDIT::openInstance());
        QVERIFY(Declaraties::sGetCom.isEmpty());
        if (situation == "saved")
            dbfixture::addCommand("ACME01", 2, "GET|INVDATE|LEFT|8");
        else if (situation == "deleted")
            QCOMPARE(maskstore::deleteMask("ACME01").outcome, maskrows::Outcome::Done);
        {
            std::optional<dbfixture::UnreachableDatabase> away;
            if (situation == "unreachable")
                away.emplace();
            closeEditor();
        }
        QVERIFY(!WindowEDIT::openInstance());

        QCOMPARE(Declaraties::sGetCom, lines);
        const QString none = noneIn(language);
        QCOMPARE(labels(*w), shown ? QString("ACME01 - Acme BV | boekhouding@acme.example | "
                                             "inkoop@ons.example")
                                   : none + " | " + none + " | " + none);
        QCOMPARE(w->selectedMask().isSelected(), shown);
        if (firstLine.isEmpty()) {
            QCOMPARE(m_dialogs->messages, QStringList());
        } else {
            QCOMPARE(m_dialogs->messages.size(), 1);
            const QString message = m_dialogs->messages.first();
            QCOMPARE(message.section('\n', 0, 0), firstLine);
            QVERIFY2(message.section('\n', 1).startsWith(secondLine), qPrintable(message));
            QVERIFY2(foreignWords(message, language).isEmpty(),
                     qPrintable(foreignWords(message, language).join(", ")));
            m_dialogs->messages.clear();
        }
        // The runs agree with the labels: a mask shown is a mask they convert with.
        QCOMPARE(runStarts(*w, *m_dialogs), shown);
        if (!shown)
            QCOMPARE(m_dialogs->messages, QStringList{noMaskIn(language)});
    }

    // The editor opened and closed again from a window that is closing says nothing more.
    void editorClosedAfterTheWindowSaysNothing() {
        auto w = open();
        m_dialogs->masks << "ACME01";
        w->PBselectMASK_Action();
        QVERIFY(w->_MENUeditMASK_Action());
        w->close();
        {
            dbfixture::UnreachableDatabase away;
            closeEditor();
        }
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    // When the database cannot be read at start-up, neither can the language stored in it: the
    // message and the captions speak the system's language (LC_ALL, LC_MESSAGES, LANG), and the
    // stored choice is left as it was.
    void startUpInTheSystemsLanguage_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("language");

        const struct {
            const char* name;
            QByteArray lcAll, lcMessages, lang;
            const char* language;
        } systems[] = {
            {"English", QByteArray(), QByteArray(), "en_GB.UTF-8", "EN"},
            {"Danish", QByteArray(), "da_DK.UTF-8", "en_US.UTF-8", "DK"},
            {"other", "fr_FR.UTF-8", QByteArray(), "en_US.UTF-8", "NL"},
        };
        for (const char* situation : {"wrong key", "lock", "damaged"})
            for (const auto& s : systems)
                QTest::addRow("%s, %s system", situation, s.name)
                    << situation << s.lcAll << s.lcMessages << s.lang << s.language;
    }
    void startUpInTheSystemsLanguage() {
        QFETCH(QString, situation);
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(QString, language);
        const testsupport::SystemLocale locale(lcAll, lcMessages, lang);

        std::optional<damageddb::OwnDatabase> own;
        std::optional<testsupport::LockHolder> lock;
        QString cause;
        if (situation == "wrong key") {
            qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
            cause = language == "EN"   ? "the database key does not open main.sqlite "
                    : language == "DK" ? "databasenøglen åbner ikke main.sqlite "
                                       : "de databasesleutel opent main.sqlite niet ";
        } else if (situation == "lock") {
            lock.emplace(Declaraties::DBfolderALG, Declaraties::sALGkey);
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
            cause = language == "EN"   ? "the database main.sqlite is locked by another process"
                    : language == "DK" ? "databasen main.sqlite er låst af et andet program"
                                       : "de database main.sqlite is vergrendeld door een ander "
                                         "programma";
        } else {
            own.emplace();
            QVERIFY(own->ok());
            // Every page but the first: the key opens the file, the settings cannot be read.
            QVERIFY(damageddb::spoilAllButTheFirstPage(own->file()));
            cause = damagedIn(language);
        }
        const startup::Result started = startup::run();
        qunsetenv("BRUNVELT_DB_KEY");
        QVERIFY(started.ok);
        QVERIFY(!started.databaseOpen);
        auto fake = std::make_unique<FakeDialogs>();
        FakeDialogs* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.Event_Open(started);
        QCOMPARE(Declaraties::sTaal, language);
        QCOMPARE(dialogs->messages.size(), 1);
        const QString message = dialogs->messages.first();
        const QString opening = language == "EN"   ? "The settings database cannot be opened:\n"
                                : language == "DK" ? "Indstillingsdatabasen kan ikke åbnes:\n"
                                                   : "De instellingendatabase kan niet worden "
                                                     "geopend:\n";
        QVERIFY2(message.startsWith(opening + cause), qPrintable(message));
        QVERIFY2(foreignWords(message, language).isEmpty(),
                 qPrintable(foreignWords(message, language).join(", ")));
        // The captions speak the same language as the message.
        const QString single = language == "EN"   ? "Single file"
                               : language == "DK" ? "Enkelt fil"
                                                  : "Enkel bestand";
        QCOMPARE(w.PBenkelbestand()->text(), single);
        QCOMPARE(w.LBmasksel()->text(), noneIn(language));
        QCOMPARE(w.BBtaal()->property("flag").toString(), startup::flagFor(language));
        // The stored choice is untouched: the next start that can read it speaks it again.
        lock.reset();
        own.reset();
        QVERIFY(startup::run().databaseOpen);
        QCOMPARE(Declaraties::sTaal, QString("NL"));
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestMaskChoice)
#include "test_maskchoice.moc"
