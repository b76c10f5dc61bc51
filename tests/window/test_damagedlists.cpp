// A list that cannot be read says why, in the interface language, and is never shown as if it
// were the whole list: the mask selector of "Selecteer masker", "Exporteer Masker", "Verwijder
// Masker" and the editor's "Open masker", and the log, after a damaged database, a table of masks
// or the log alone damaged or altered, a wrong key, or a lock another process holds. A list that
// cannot be read again while it is open shows no rows and says why. Start-up says when only the
// masks cannot be read, and the mask commands (import and the editor's save too) and the fixed
// mask then say the same; so do they all when only the masks' command lines cannot be read. The
// log's "Verwijder selectie" that cannot delete says that nothing was deleted, and why. The real
// lists and boxes are used: a watch answers every modal window.

#include "app/Hoofdscherm.h"
#include "app/dbfixture.h"
#include "app/maindialogs.h"
#include "core/Declaraties.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "core/taalkeuze.h"
#include "damageddb.h"
#include "dialogs/WindowSelectmasker.h"
#include "dialogs/WindowShowLOG.h"
#include "editor/WindowEDIT.h"
#include "editor/editordialogs.h"
#include "languagecheck.h"
#include "lockholder.h"
#include "mail/WINDemailSETUP.h"
#include "smalltmpfs.h"
#include "systemlocale.h"
#include "testsupport.h"
#include "valuepages.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

UpdateThread::Check upToDate() {
    return [](std::stop_token) { return true; };
}

// Each modal window that opens, as "list:<name>:<data rows>" or "box:<text>", closed at once; the
// mask chooser chooses the mask choose, when it lists it.
class ModalWatch : public QObject {
public:
    explicit ModalWatch(const QString& choose = QString()) : m_choose(choose) {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }
    QStringList seen;

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* list = qobject_cast<FilterListDialog*>(modal)) {
            seen << QString("list:%1:%2")
                        .arg(list->objectName())
                        .arg(list->model()->dataRows().size());
            auto* chooser = qobject_cast<WindowSelectmasker*>(modal);
            const listfilter::Rows& rows = list->model()->dataRows();
            for (qsizetype row = 0; chooser && row < rows.size(); ++row) {
                if (!m_choose.isEmpty() && rows.at(row).value(0) == m_choose) {
                    chooser->list()->selectRow(int(row) + 1); // below the filter row
                    chooser->PBok_Action();
                    return;
                }
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal))
            seen << "box:" + box->text();
        else
            seen << QString("other:") + modal->metaObject()->className();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }
    QString m_choose;
    QTimer m_timer;
};

// The main window's real mask chooser and log; every other question is answered here and each
// message recorded.
class ListDialogs : public RealMainDialogs {
public:
    QStringList messages;
    QStringList asked;

    void message(QWidget*, const QString& text) override { messages << text; }
    Answer question(QWidget*, const QString& title, const QString&) override {
        asked << "question:" + title;
        if (whenAsked)
            whenAsked();
        return answer;
    }
    QString saveFile(QWidget*, const QString& title, const QString&, const QString&,
                     const QString&) override {
        asked << "saveFile:" + title;
        return fileToSave;
    }
    QString openFile(QWidget*, const QString& title, const QString&) override {
        asked << "openFile:" + title;
        return fileToOpen;
    }
    void emailSettings(QWidget* parent) override {
        if (onEmailSettings)
            onEmailSettings(parent);
        else
            RealMainDialogs::emailSettings(parent);
    }
    QString selectMask(QWidget* parent) override {
        const QString chosen = RealMainDialogs::selectMask(parent);
        if (whenChosen)
            whenChosen();
        return chosen;
    }
    QString fileToOpen; // what the file chooser answers; "" is a cancelled choice
    QString fileToSave; // the same for the chooser of a file to save
    Answer answer = Answer::Cancel;
    std::function<void()> whenAsked;  // run while a question is asked, before it is answered
    std::function<void()> whenChosen; // run once the mask chooser has closed
    std::function<void(QWidget*)> onEmailSettings; // in place of the real window's own loop
};

// What a command that cannot be done says first, when part (the whole "database", or the
// "masks" or the "log" alone while the settings read) cannot be used.
QString notDoneIn(const QString& language, const QString& part = "database") {
    if (part == "masks")
        return language == "EN" ? "This cannot be done: the masks in the settings database cannot "
                                  "be read. Nothing was stored or changed."
               : language == "DK"
                   ? "Dette kan ikke lade sig gøre: maskerne i indstillingsdatabasen kan ikke "
                     "læses. Intet er gemt eller ændret."
                   : "Dit kan niet: de maskers in de instellingendatabase kunnen niet worden "
                     "gelezen. Er is niets opgeslagen of gewijzigd.";
    if (part == "log")
        return language == "EN" ? "This cannot be done: the log in the settings database cannot be "
                                  "read. Nothing was stored or changed."
               : language == "DK"
                   ? "Dette kan ikke lade sig gøre: logbogen i indstillingsdatabasen kan ikke "
                     "læses. Intet er gemt eller ændret."
                   : "Dit kan niet: het logboek in de instellingendatabase kan niet worden "
                     "gelezen. Er is niets opgeslagen of gewijzigd.";
    return language == "EN" ? "This cannot be done: the settings database cannot be used. "
                              "Nothing was stored or changed."
           : language == "DK"
               ? "Dette kan ikke lade sig gøre: indstillingsdatabasen kan ikke bruges. Intet er "
                 "gemt eller ændret."
               : "Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er is niets "
                 "opgeslagen of gewijzigd.";
}

// What an open list says first when it cannot be read again, part as for notDoneIn.
QString listNotReadIn(const QString& language, const QString& part = "database") {
    if (part == "masks")
        return language == "EN"
                   ? "The list cannot be read: the masks in the settings database are unreadable."
               : language == "DK"
                   ? "Listen kan ikke læses: maskerne i indstillingsdatabasen er ulæselige."
                   : "De lijst kan niet worden gelezen: de maskers in de instellingendatabase "
                     "zijn onleesbaar.";
    if (part == "log")
        return language == "EN"
                   ? "The list cannot be read: the log in the settings database is unreadable."
               : language == "DK"
                   ? "Listen kan ikke læses: logbogen i indstillingsdatabasen er ulæselig."
                   : "De lijst kan niet worden gelezen: het logboek in de instellingendatabase is "
                     "onleesbaar.";
    return language == "EN"   ? "The list cannot be read: the settings database cannot be used."
           : language == "DK" ? "Listen kan ikke læses: indstillingsdatabasen kan ikke bruges."
                              : "De lijst kan niet worden gelezen: de instellingendatabase kan "
                                "niet worden gebruikt.";
}

// What the window says of a fixed mask, id, that cannot be used because the masks cannot be read.
QString maskNotUsableIn(const QString& language, const QString& id) {
    return QString(language == "EN"
                       ? "The mask %1 cannot be used: the masks in the settings database "
                         "cannot be read. No mask is selected now."
                   : language == "DK"
                       ? "Masken %1 kan ikke bruges: maskerne i indstillingsdatabasen kan "
                         "ikke læses. Der er nu ingen maske valgt."
                       : "Het masker %1 kan niet worden gebruikt: de maskers in de "
                         "instellingendatabase kunnen niet worden gelezen. Er is nu geen "
                         "masker geselecteerd.")
        .arg(id);
}

// The first line of what start-up says when some masks cannot be read and the others can.
QString someMasksIn(const QString& language) {
    return language == "EN"   ? "Some of the masks in the settings database cannot be read:"
           : language == "DK" ? "Nogle af maskerne i indstillingsdatabasen kan ikke læses:"
                              : "Een deel van de maskers in de instellingendatabase kan niet "
                                "worden gelezen:";
}

// Its last line, naming the masks that cannot be used, ids.
QString othersUsableIn(const QString& language, const QString& ids) {
    return QString(language == "EN"
                       ? "These masks cannot be used now: %1. The other masks can be chosen, "
                         "stored, exported and deleted. Settings and the log are available."
                   : language == "DK"
                       ? "Disse masker kan ikke bruges nu: %1. De andre masker kan vælges, "
                         "gemmes, eksporteres og slettes. Indstillinger og logbogen er "
                         "tilgængelige."
                       : "Deze maskers kunnen nu niet worden gebruikt: %1. De andere maskers "
                         "kunnen worden gekozen, opgeslagen, geëxporteerd en verwijderd. "
                         "Instellingen en het logboek zijn wel beschikbaar.")
        .arg(ids);
}

// The heading of a change kept by another process (hindrance "busy") or by a file that may only
// be read ("read-only").
QString hinderedIn(const QString& language, const QString& hindrance) {
    if (hindrance == "busy")
        return language == "EN" ? "This cannot be done: the settings database is busy. Nothing "
                                  "was stored or changed."
               : language == "DK"
                   ? "Dette kan ikke lade sig gøre: indstillingsdatabasen er optaget. Intet er "
                     "gemt eller ændret."
                   : "Dit kan niet: de instellingendatabase is bezet. Er is niets opgeslagen of "
                     "gewijzigd.";
    return language == "EN" ? "This cannot be done: the settings database is read-only. Nothing "
                              "was stored or changed."
           : language == "DK"
               ? "Dette kan ikke lade sig gøre: indstillingsdatabasen er skrivebeskyttet. Intet er "
                 "gemt eller ændret."
               : "Dit kan niet: de instellingendatabase kan alleen gelezen worden. Er is niets "
                 "opgeslagen of gewijzigd.";
}

// What Delete adds when the mask it is to delete cannot be read: what the user can do about the
// damaged database in folder.
QString deleteAdviceIn(const QString& language, const QString& folder) {
    return QString(language == "EN"
                       ? "The program does not mend a damaged database. To be rid of the damage: "
                         "export the masks that can still be read, close the program and move "
                         "main.sqlite from %1 to another folder. The next start makes a new, "
                         "empty database: import the masks into it (this mask from a mask file "
                         "made before, if there is one) and enter the settings again; the log "
                         "starts empty. Or put a copy of main.sqlite from before the damage in its "
                         "place."
                   : language == "DK"
                       ? "Programmet reparerer ikke en beskadiget database. Sådan slipper du af "
                         "med skaden: eksportér de masker, der stadig kan læses, luk programmet, "
                         "og flyt main.sqlite fra %1 til en anden mappe. Næste start opretter en "
                         "ny, tom database: importér maskerne i den (denne maske fra en tidligere "
                         "lavet maskefil, hvis der er en), og angiv indstillingerne igen; "
                         "logbogen begynder tom. Eller læg en kopi af main.sqlite fra før skaden "
                         "i stedet."
                       : "Het programma herstelt een beschadigde database niet. Zo komt u van de "
                         "schade af: exporteer de maskers die nog gelezen kunnen worden, sluit het "
                         "programma en verplaats main.sqlite uit %1 naar een andere map. De "
                         "volgende start maakt een nieuwe, lege database: importeer de maskers "
                         "daarin (dit masker uit een eerder gemaakt maskerbestand, als dat er is) "
                         "en stel de instellingen opnieuw in; het logboek begint leeg. Of zet een "
                         "kopie van main.sqlite van vóór de schade in de plaats.")
        .arg(folder);
}

QString notDeletedIn(const QString& language) {
    return language == "EN"   ? "Nothing was deleted from the log."
           : language == "DK" ? "Intet er slettet fra logbogen."
                              : "Er is niets uit het logboek verwijderd.";
}

QString notChangedIn(const QString& language) {
    return language == "EN"   ? "the database main.sqlite cannot be changed: "
           : language == "DK" ? "databasen main.sqlite kan ikke ændres: "
                              : "de database main.sqlite kan niet gewijzigd worden: ";
}

// The cause below the heading when the database may only be read.
QString readOnlyCauseIn(const QString& language) {
    return notChangedIn(language) + (language == "EN"   ? "attempt to write a readonly database"
                                     : language == "DK" ? "databasen er skrivebeskyttet"
                                                        : "de database kan alleen gelezen worden");
}

// The heading of a choice that holds for now but cannot be kept, the database being read-only.
QString notKeptReadOnlyIn(const QString& language) {
    return language == "EN" ? "This choice holds until the program closes, but it cannot be kept: "
                              "the settings database is read-only."
           : language == "DK"
               ? "Dette valg gælder, indtil programmet lukkes, men det kan ikke gemmes: "
                 "indstillingsdatabasen er skrivebeskyttet."
               : "Deze keuze geldt tot het programma sluit, maar kan niet worden bewaard: de "
                 "instellingendatabase kan alleen gelezen worden.";
}

QString damagedIn(const QString& language) {
    return language == "EN"   ? "the database main.sqlite is damaged: "
           : language == "DK" ? "databasen main.sqlite er beskadiget: "
                              : "de database main.sqlite is beschadigd: ";
}

// The cause a damage gives in language, as the start of the message's second line.
QString causeIn(const QString& damage, const QString& language) {
    if (damage == "wrong key")
        return language == "EN"   ? "the database key does not open main.sqlite "
               : language == "DK" ? "databasenøglen åbner ikke main.sqlite "
                                  : "de databasesleutel opent main.sqlite niet ";
    if (damage == "lock")
        return language == "EN"   ? "the database main.sqlite is locked by another process"
               : language == "DK" ? "databasen main.sqlite er låst af et andet program"
                                  : "de database main.sqlite is vergrendeld door een ander "
                                    "programma";
    if (damage == "masks altered")
        return damagedIn(language) + (language == "EN"   ? "no such column: ID"
                                      : language == "DK" ? "kolonnen ID findes ikke"
                                                         : "de kolom ID ontbreekt");
    if (damage == "commands damaged")
        return damagedIn(language) + (language == "EN"   ? "database disk image is malformed"
                                      : language == "DK" ? "databasefilen er beskadiget"
                                                         : "het databasebestand is beschadigd");
    return damagedIn(language);
}

QByteArray localeOf(const QString& language) {
    return language == "EN" ? "en_GB.UTF-8" : language == "DK" ? "da_DK.UTF-8" : "nl_NL.UTF-8";
}

// The words of message that belong to another language than language. "masker" is Dutch as well
// as Danish.
QStringList foreignWords(const QString& message, const QString& language) {
    QStringList found = languagecheck::foreignWords(message, language);
    if (language == "NL")
        found.removeIf([](const QString& word) { return word.toLower() == "masker"; });
    return found;
}

void fillDatabase(const QString& language) {
    Functies::SetALGEMEEN("TAAL", language);
    Functies::SetALGEMEEN("MAILsmtp", "smtp.ons.example");
    dbfixture::addMask("ACME01", "Acme BV", "I", "boekhouding@acme.example");
    dbfixture::addCommand("ACME01", 1, "GET|INVNR|LEFT|5");
    dbfixture::addMask("HOUT01", "Hout", "V");
    QVERIFY(Functies::ADDlog("ERROR", "ACME01", "Geen factuurnummer"));
    QVERIFY(Functies::ADDlog("FINISH", "ACME01", "Acme BV"));
    QVERIFY(Functies::ADDlog("FINISH", "HOUT01", "Hout"));
}

// Damages the own database as damage says, before start-up.
bool damageBeforeStart(const QString& damage, const QString& file) {
    if (damage == "damaged file")
        return damageddb::spoilAllButTheFirstPage(file);
    if (damage == "masks damaged")
        return damageddb::spoilTable(file, "Maskers");
    if (damage == "log damaged")
        return damageddb::spoilTable(file, "Logboek");
    if (damage == "commands damaged")
        return damageddb::spoilTable(file, "Commando");
    if (damage == "long line's last page") {
        // ACME01's last line, long enough for pages of its own, stored last.
        dbfixture::addCommand("ACME01", 2, "SET|CUSTNAME|" + QString(3001, u'n'));
        return valuepages::spoilLastPageOfValue(file, Declaraties::sALGkey,
                                                "SELECT ID, Nr, Commando FROM Commando") > 0;
    }
    if (damage == "long sample's last page") {
        // ACME01's sample text, long enough for pages of its own.
        if (!settingsdb::openSettingsDatabase().exec(
                "UPDATE Maskers SET Voorbeeld = ? WHERE ID = 'ACME01'", {QString(3001, u's')}))
            return false;
        return valuepages::spoilLastPageOfValue(file, Declaraties::sALGkey,
                                                "SELECT ID, Voorbeeld FROM Maskers") > 0;
    }
    if (damage == "log row's last page") {
        // A row long enough for pages of its own, written last.
        if (!Functies::ADDlog("ERROR", "ACME01", QString(3000, u'i')))
            return false;
        return valuepages::spoilLastPageOfValue(file, Declaraties::sALGkey,
                                                "SELECT DATTIJD, Soort, Masker, Info FROM "
                                                "Logboek") > 0;
    }
    if (damage == "masks altered")
        return damageddb::alterMasksTable();
    if (damage == "wrong key")
        qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
    return true;
}

// The main window started on a database of the test's own, damaged before start-up: the usual
// rows in it, language stored as its interface language and asked for by the system as well (a
// database of which nothing reads has no language of its own). The window's dialogs record what
// it says and asks.
class DamagedStart {
public:
    // parent: where the data folder is made, as for damageddb::OwnDatabase.
    explicit DamagedStart(const QString& language, const QString& parent = QString())
        : m_locale(QByteArray(), QByteArray(), localeOf(language)), m_own(parent),
          m_language(language) {}
    DamagedStart(const DamagedStart&) = delete;
    DamagedStart& operator=(const DamagedStart&) = delete;

    // Fills the database (fixedMask, when given, as the fixed mask), damages it as damage says
    // and runs start-up, whose result is then in started; false when start-up could not go on.
    bool start(const QString& damage, const QString& fixedMask = QString()) {
        if (!m_own.ok())
            return false;
        fillDatabase(m_language);
        if (!fixedMask.isEmpty())
            Functies::SetALGEMEEN("FIXMASK", fixedMask);
        if (QTest::currentTestFailed() || !damageBeforeStart(damage, m_own.file()))
            return false;
        Declaraties::MAILsmtp.clear(); // so that what start-up loaded shows
        started = startup::run();
        qunsetenv("BRUNVELT_DB_KEY");
        return started.ok;
    }

    // The main window, with the real mask chooser and log, opened on what start-up found.
    Hoofdscherm& open() {
        auto real = std::make_unique<ListDialogs>();
        dialogs = real.get();
        m_window = std::make_unique<Hoofdscherm>(std::move(real), upToDate());
        m_window->Event_Open(started);
        return *m_window;
    }

    QString file() const { return m_own.file(); }

    startup::Result started;
    ListDialogs* dialogs = nullptr; // the window's, once it is open

private:
    testsupport::SystemLocale m_locale;
    damageddb::OwnDatabase m_own;
    QString m_language;
    std::unique_ptr<Hoofdscherm> m_window;
};

void closeEditor() {
    if (WindowEDIT* editor = WindowEDIT::openInstance())
        editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void click(QWidget& w, const char* button) {
    auto* b = w.findChild<QPushButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types text into filter cell column of w and leaves it with Tab, as a user would.
void typeFilter(FilterListDialog& w, int column, const QString& text) {
    w.list()->setCurrentIndex(w.model()->index(0, column));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->clear();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab);
}

} // namespace

class TestDamagedLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().databaseOpen);
    }

    void cleanup() {
        closeEditor();
        qunsetenv("BRUNVELT_DB_KEY");
    }

    // Each list after each damage: the command says that it cannot be done and why, in the
    // interface language, and shows no list; where only its own table cannot be read (the masks,
    // the log) it says so, not that the whole database cannot be used; so it is when only the
    // last page of a long log row, read last, is damaged, which the engine hands back as zeros
    // without a word. Delete, held back by a lock, says the database is busy. A list whose table
    // is sound is shown whole. Every list meets every language.
    void listsSayWhyTheyCannotBeRead_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        const QStringList lists{"select", "export", "delete", "editor", "log"};
        const QStringList damages{"damaged file",       "masks damaged", "masks altered",
                                  "log damaged",        "wrong key",     "lock",
                                  "log row's last page"};
        const QStringList languages{"NL", "EN", "DK"};
        int turn = 0;
        for (const QString& list : lists)
            for (const QString& damage : damages) {
                const QString language = languages.at(turn++ % 3);
                QTest::addRow("%s, %s, %s", qPrintable(list), qPrintable(damage),
                              qPrintable(language))
                    << list << damage << language;
            }
    }
    void listsSayWhyTheyCannotBeRead() {
        QFETCH(QString, list);
        QFETCH(QString, damage);
        QFETCH(QString, language);
        DamagedStart scene(language);
        QVERIFY(scene.start(damage));
        std::optional<testsupport::LockHolder> lock;
        if (damage == "lock") {
            lock.emplace(scene.file(), Declaraties::sALGkey);
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
        }
        Hoofdscherm& w = scene.open();
        ListDialogs* dialogs = scene.dialogs;
        QCOMPARE(Declaraties::sTaal, language);
        dialogs->messages.clear(); // what start-up said is another test's

        WindowEDIT* editor = nullptr;
        if (list == "editor") {
            editor = WindowEDIT::instance();
            editor->setDialogs(makeEditorDialogs());
            editor->TFnaam()->setText("Blijft");
        }
        // The list whose table is sound is shown; one whose table alone cannot be read says so.
        const bool logTable = list == "log";
        const bool logOnly = damage.startsWith("log");
        const bool listShown = logTable ? damage.startsWith("masks") : logOnly;
        const QString part = logTable && logOnly                       ? "log"
                             : !logTable && damage.startsWith("masks") ? "masks"
                                                                       : "database";
        {
            ModalWatch watch;
            if (list == "select")
                w.PBselectMASK_Action();
            else if (list == "export")
                w._MENUexporteerMASK_Action();
            else if (list == "delete")
                w._MENUmaskdelete_Action();
            else if (list == "log")
                w._MENUlogboek_Action();
            else
                editor->PBopen_Action();

            if (listShown) {
                // Only the other table is damaged: the list is all there, and shown.
                QCOMPARE(watch.seen, QStringList{logTable ? "list:WindowShowLOG:3"
                                                          : "list:WindowSelectmasker:2"});
                QCOMPARE(dialogs->messages, QStringList());
                QCOMPARE(dialogs->asked, QStringList()); // the choice was cancelled
                return;
            }
            // The editor says it with a real box; the main window through its dialogs.
            QString message;
            if (list == "editor") {
                QCOMPARE(watch.seen.size(), 1);
                QVERIFY2(watch.seen.first().startsWith("box:"), qPrintable(watch.seen.first()));
                message = watch.seen.first().mid(4);
                QCOMPARE(dialogs->messages, QStringList());
            } else {
                QCOMPARE(watch.seen, QStringList()); // no list, empty or not, was shown
                QCOMPARE(dialogs->messages.size(), 1);
                message = dialogs->messages.first();
            }
            const QStringList lines = message.split('\n');
            QCOMPARE(lines.size(), 2);
            // Delete tells a lock as it tells one that keeps the delete itself.
            QCOMPARE(lines.at(0), list == "delete" && damage == "lock"
                                      ? hinderedIn(language, "busy")
                                      : notDoneIn(language, part));
            QVERIFY2(lines.at(1).startsWith(causeIn(damage, language)), qPrintable(message));
            QVERIFY2(foreignWords(message, language).isEmpty(),
                     qPrintable(foreignWords(message, language).join(", ")));
        }
        // Nothing went on as if a mask had been chosen.
        QCOMPARE(dialogs->asked, QStringList());
        QVERIFY(!w.selectedMask().isSelected());
        if (editor) {
            QCOMPARE(editor->TFnaam()->text(), QString("Blijft"));
            QVERIFY(editor->TFcode()->text().isEmpty());
        }
        lock.reset();
        if (list == "delete" && (damage == "wrong key" || damage == "lock")) {
            QVERIFY(startup::run().databaseOpen);
            QCOMPARE(dbfixture::count("Maskers"), 2);
        }
    }

    // A list that could be read when it opened and cannot be read again when the filter changes:
    // no rows are left that would pass for what the filter selects, and it says why; once the
    // database can be read again, the next change shows the rows again.
    void openListThatCannotBeReadAgain_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("part"); // what cannot be used, as for notDoneIn
        QTest::newRow("selector, lock, NL")
            << "select"
            << "lock"
            << "NL"
            << "de database main.sqlite is vergrendeld door een ander programma"
            << "database";
        QTest::newRow("log, lock, DK") << "log"
                                       << "lock"
                                       << "DK"
                                       << "databasen main.sqlite er låst af et andet program"
                                       << "database";
        QTest::newRow("selector, table gone, NL")
            << "select"
            << "table gone"
            << "NL"
            << "de database main.sqlite is beschadigd: de tabel Maskers ontbreekt"
            << "masks";
        QTest::newRow("log, table gone, NL")
            << "log"
            << "table gone"
            << "NL"
            << "de database main.sqlite is beschadigd: de tabel Logboek ontbreekt"
            << "log";
        QTest::newRow("log, database gone, EN")
            << "log"
            << "database gone"
            << "EN"
            << "the database main.sqlite.missing cannot be read: "
            << "database";
    }
    void openListThatCannotBeReadAgain() {
        QFETCH(QString, list);
        QFETCH(QString, damage);
        QFETCH(QString, language);
        QFETCH(QString, cause);
        QFETCH(QString, part);
        const QString table = list == "select" ? "Maskers" : "Logboek";
        damageddb::OwnDatabase own;
        QVERIFY(own.ok());
        fillDatabase(language);
        Declaraties::sTaal = language;
        Functies::Taalkeuze();

        std::unique_ptr<FilterListDialog> w;
        if (list == "select")
            w = std::make_unique<WindowSelectmasker>();
        else
            w = std::make_unique<WindowShowLOG>();
        QStringList said;
        w->setMessage([&](QWidget* over, const QString& text) {
            QVERIFY(over == w.get());
            said << text;
        });
        QCOMPARE(w->loadProblem(), QString());
        const int rows = list == "select" ? 2 : 3;
        QCOMPARE(w->model()->dataRows().size(), rows);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->list()->selectRow(1);

        {
            std::optional<testsupport::LockHolder> lock;
            std::optional<dbfixture::UnreachableDatabase> away;
            if (damage == "lock") {
                lock.emplace(own.file(), Declaraties::sALGkey);
                QVERIFY2(lock->holds(), qPrintable(lock->error()));
            } else if (damage == "database gone") {
                away.emplace();
            } else {
                db::Connection c = settingsdb::openSettingsDatabase();
                QVERIFY(c.exec("ALTER TABLE " + table + " RENAME TO Oud"));
            }
            // Every row holds a "0" in its first column: a list that could be read keeps them all.
            typeFilter(*w, 0, "0");
            QCOMPARE(w->model()->dataRows().size(), 0);
            QCOMPARE(w->selectedFirstCell(), QString());
            QVERIFY(!w->loadProblem().isEmpty());
            QCOMPARE(said.size(), 1);
            const QStringList lines = said.first().split('\n');
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(0), listNotReadIn(language, part));
            QVERIFY2(lines.at(1).startsWith(cause), qPrintable(said.first()));
            QVERIFY2(foreignWords(said.first(), language).isEmpty(),
                     qPrintable(foreignWords(said.first(), language).join(", ")));
        }
        if (damage == "table gone") {
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.exec("ALTER TABLE Oud RENAME TO " + table));
        }
        typeFilter(*w, 0, "");
        QCOMPARE(w->loadProblem(), QString());
        QCOMPARE(w->model()->dataRows().size(), rows);
        QCOMPARE(said.size(), 1);
    }

    // When the settings can be read but the table of masks cannot, start-up says so once, in the
    // interface language, and goes on with the settings; a fixed mask that cannot be read is said
    // after it. A sound table says nothing.
    void startUpSaysWhenOnlyTheMasksCannotBeRead_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("damaged, NL") << "masks damaged"
                                     << "NL" << false;
        QTest::newRow("damaged, EN, fixed mask") << "masks damaged"
                                                 << "EN" << true;
        QTest::newRow("altered, DK") << "masks altered"
                                     << "DK" << false;
        QTest::newRow("altered, NL, fixed mask") << "masks altered"
                                                 << "NL" << true;
        QTest::newRow("damaged, DK, fixed mask") << "masks damaged"
                                                 << "DK" << true;
        QTest::newRow("sound, EN, fixed mask") << "none"
                                               << "EN" << true;
    }
    void startUpSaysWhenOnlyTheMasksCannotBeRead() {
        QFETCH(QString, damage);
        QFETCH(QString, language);
        QFETCH(bool, fixed);
        DamagedStart scene(language);
        QVERIFY(scene.start(damage, fixed ? "ACME01" : ""));
        QVERIFY(scene.started.databaseOpen);
        QCOMPARE(Declaraties::MAILsmtp, QString("smtp.ons.example"));
        Hoofdscherm& w = scene.open();
        ListDialogs* dialogs = scene.dialogs;
        QCOMPARE(Declaraties::sTaal, language);
        QVERIFY(w.TimerUpdate()->isActive()); // start-up went on with the settings

        if (damage == "none") {
            QCOMPARE(dialogs->messages, QStringList());
            QCOMPARE(w.LBmasksel()->text(), QString("ACME01 - Acme BV"));
            return;
        }
        QCOMPARE(dialogs->messages.size(), fixed ? 2 : 1);
        const QString message = dialogs->messages.first();
        const QStringList parts = message.split('\n');
        QCOMPARE(parts.size(), 4);
        const QString first = language == "EN" ? "The masks in the settings database cannot be "
                                                 "read:"
                              : language == "DK"
                                  ? "Maskerne i indstillingsdatabasen kan ikke læses:"
                                  : "De maskers in de instellingendatabase kunnen "
                                    "niet worden gelezen:";
        QCOMPARE(parts.at(0), first);
        QVERIFY2(parts.at(1).startsWith(causeIn(damage, language)), qPrintable(message));
        QCOMPARE(parts.at(2), QString());
        QVERIFY2(foreignWords(message, language).isEmpty(),
                 qPrintable(foreignWords(message, language).join(", ")));
        // The fixed mask is told of in the same words, for the same cause.
        if (fixed)
            QCOMPARE(dialogs->messages.at(1),
                     maskNotUsableIn(language, "ACME01") + "\n" + parts.at(1));
        QVERIFY(!w.selectedMask().isSelected());

        // The mask commands then say what start-up said: the masks cannot be read, for the same
        // cause; not that the whole database cannot be used. The log is there.
        dialogs->messages.clear();
        {
            ModalWatch watch;
            w.PBselectMASK_Action();
            w._MENUexporteerMASK_Action();
            w._MENUmaskdelete_Action();
            w._MENUlogboek_Action();
            QCOMPARE(watch.seen, QStringList{"list:WindowShowLOG:3"});
        }
        const QString agreed = notDoneIn(language, "masks") + "\n" + parts.at(1);
        QCOMPARE(dialogs->messages, QStringList(3, agreed));
        QCOMPARE(dialogs->asked, QStringList());
    }

    // Import and the editor's save (of a new mask, and of one opened before the masks could not
    // be read) with only the masks unreadable: they say what start-up, the mask chooser, Export
    // and Delete say, for the same cause, in the interface language; nothing is stored or
    // changed. With nothing in the database readable they say, as the lists do, that it cannot
    // be used.
    void importAndSaveSayWhatTheOthersSay_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        int turn = 0;
        for (const QString action : {"import", "save new", "save again"}) {
            for (const QString language : {"NL", "EN", "DK"}) {
                const QString damage = turn++ % 2 ? "masks altered" : "masks damaged";
                QTest::addRow("%s, %s, %s", qPrintable(action), qPrintable(damage),
                              qPrintable(language))
                    << action << damage << language;
            }
            // Nothing in it can be read: the database cannot be used, as the lists say.
            const QString language = QStringList{"NL", "EN", "DK"}.at(turn++ % 3);
            QTest::addRow("%s, damaged file, %s", qPrintable(action), qPrintable(language))
                << action << "damaged file" << language;
        }
    }
    void importAndSaveSayWhatTheOthersSay() {
        QFETCH(QString, action);
        QFETCH(QString, damage);
        QFETCH(QString, language);
        DamagedStart scene(language);
        QVERIFY(scene.start(damage));
        // Start-up cannot use a database of which nothing reads; it is tried again all the same.
        const bool wholeFile = damage == "damaged file";
        QCOMPARE(scene.started.databaseOpen, !wholeFile);
        Hoofdscherm& w = scene.open();
        ListDialogs* dialogs = scene.dialogs;
        dialogs->fileToOpen = BRUNVELT_SOURCE_DIR "/examples/HOUT01.mask";
        QCOMPARE(Declaraties::sTaal, language);
        QString agreed;
        if (!wholeFile) {
            QCOMPARE(dialogs->messages.size(), 1);
            const QStringList startupParts = dialogs->messages.first().split('\n');
            QCOMPARE(startupParts.size(), 4);
            agreed = notDoneIn(language, "masks") + "\n" + startupParts.at(1);
        }
        dialogs->messages.clear();
        const QByteArray before = bytesOf(scene.file());

        QString said;
        if (action == "import") {
            ModalWatch watch;
            w._MENUimportMASK_Action();
            QCOMPARE(watch.seen, QStringList());
            QCOMPARE(dialogs->messages.size(), 1);
            said = dialogs->messages.first();
        } else {
            WindowEDIT* editor = WindowEDIT::instance();
            editor->setDialogs(makeEditorDialogs());
            if (action == "save again")
                editor->TFcode()->setText("ACME01");
            editor->TFnaam()->setText("Acme BV");
            {
                ModalWatch watch;
                editor->PBopslaan_Action();
                QCOMPARE(watch.seen.size(), 1);
                QVERIFY2(watch.seen.first().startsWith("box:"), qPrintable(watch.seen.first()));
                said = watch.seen.first().mid(4);
            }
            QCOMPARE(dialogs->messages, QStringList());
            // A new mask got no ID; one opened before keeps its own.
            QCOMPARE(editor->TFcode()->text(), QString(action == "save again" ? "ACME01" : ""));
        }
        if (wholeFile) {
            const QStringList lines = said.split('\n');
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(0), notDoneIn(language, "database"));
            QVERIFY2(lines.at(1).startsWith(causeIn(damage, language)), qPrintable(said));
        } else {
            QCOMPARE(said, agreed);
        }
        QVERIFY2(foreignWords(said, language).isEmpty(),
                 qPrintable(foreignWords(said, language).join(", ")));
        QCOMPARE(bytesOf(scene.file()), before);
    }

    // Only the masks' command lines cannot be read; the masks themselves, the settings and the
    // log can. Start-up (with a fixed mask), choosing a mask, Import, the editor's save (of a new
    // mask and of ACME01 opened before), Export, deleting from the main window and from the
    // editor, and the editor's "Open masker" each say that the masks cannot be read, for the
    // cause start-up gives, in the interface language; nothing is stored, changed or deleted.
    // Either the table's own page is damaged, or only the last page of the long last line of
    // ACME01 or of its long sample text, which the engine hands back as zeros without a word when
    // it is the last page a read fetches. Then it is ACME01 alone that cannot be used: start-up
    // names it and says the others can be, HOUT01 is chosen, exported and deleted, Import and the
    // editor store new masks, and whatever would read or change ACME01 says the masks text, never
    // the engine's bare words, that the whole database cannot be used, or a value cut by zeros;
    // the editor keeps what it held. Delete in the main window, which cannot read the row of
    // the ACME01 it listed (its sample text), also says what the user can do about the damage.
    void commandLinesThatCannotBeReadAreTheMasks_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        int turn = 0;
        for (const QString action : {"start-up", "choose", "import", "save", "save again", "export",
                                     "delete", "editor delete", "open"}) {
            for (const QString language : {"NL", "EN", "DK"})
                QTest::addRow("%s, %s", qPrintable(action), qPrintable(language))
                    << action << "commands damaged" << language;
            const QString language = QStringList{"NL", "EN", "DK"}.at(turn++ % 3);
            QTest::addRow("%s, last page of a long line, %s", qPrintable(action),
                          qPrintable(language))
                << action << "long line's last page" << language;
            // Delete's box for it says what the user can do: read in every language.
            const QStringList others = action == "delete"
                                           ? QStringList{"NL", "EN", "DK"}
                                           : QStringList{"NL", "EN", "DK"}.mid(turn % 3, 1);
            for (const QString& other : others)
                QTest::addRow("%s, last page of a long sample, %s", qPrintable(action),
                              qPrintable(other))
                    << action << "long sample's last page" << other;
        }
    }
    void commandLinesThatCannotBeReadAreTheMasks() {
        QFETCH(QString, action);
        QFETCH(QString, damage);
        QFETCH(QString, language);
        const bool someMasks = damage.startsWith("long ");
        const QString fixed = action == "start-up" ? "ACME01" : "";
        DamagedStart scene(language);
        QVERIFY(scene.start(damage, fixed));
        QVERIFY(scene.started.databaseOpen);
        QCOMPARE(Declaraties::MAILsmtp, QString("smtp.ons.example"));
        Hoofdscherm& w = scene.open();
        ListDialogs* dialogs = scene.dialogs;
        QCOMPARE(Declaraties::sTaal, language);
        const QString cause = causeIn("commands damaged", language);
        const QString agreed = notDoneIn(language, "masks") + "\n" + cause;
        const QTemporaryDir out;
        dialogs->fileToSave = out.filePath("ACME01.mask");

        if (action == "start-up") {
            QCOMPARE(dialogs->messages.size(), 2);
            const QString message = dialogs->messages.first();
            const QStringList parts = message.split('\n');
            QCOMPARE(parts.size(), 4);
            QCOMPARE(parts.at(0),
                     someMasks          ? someMasksIn(language)
                     : language == "EN" ? "The masks in the settings database cannot be read:"
                     : language == "DK" ? "Maskerne i indstillingsdatabasen kan ikke læses:"
                                        : "De maskers in de instellingendatabase kunnen niet "
                                          "worden gelezen:");
            QCOMPARE(parts.at(1), cause);
            if (someMasks)
                QCOMPARE(parts.at(3), othersUsableIn(language, "ACME01"));
            QVERIFY2(foreignWords(message, language).isEmpty(),
                     qPrintable(foreignWords(message, language).join(", ")));
            QCOMPARE(dialogs->messages.at(1), maskNotUsableIn(language, fixed) + "\n" + cause);
            QVERIFY(!w.selectedMask().isSelected());
            QVERIFY(w.TimerUpdate()->isActive()); // start-up went on with the settings
            if (!someMasks)
                return;
            // The others are there: chosen, exported and deleted.
            dialogs->messages.clear();
            dialogs->fileToSave = out.filePath("HOUT01.mask");
            dialogs->answer = MainDialogs::Answer::Yes;
            ModalWatch watch("HOUT01");
            w.PBselectMASK_Action();
            QCOMPARE(w.LBmasksel()->text(), QString("HOUT01 - Hout"));
            w._MENUexporteerMASK_Action();
            QVERIFY(QFileInfo(out.filePath("HOUT01.mask")).size() > 0);
            w._MENUmaskdelete_Action();
            QCOMPARE(dialogs->messages, QStringList());
            QCOMPARE(dbfixture::count("Maskers"), 1);
            QCOMPARE(dbfixture::count("Maskers", "HOUT01"), 0);
            return;
        }
        dialogs->messages.clear(); // what start-up said is the row above's
        dialogs->fileToOpen = BRUNVELT_SOURCE_DIR "/examples/HOUT01.mask";
        dialogs->answer = MainDialogs::Answer::Yes;
        const QByteArray before = bytesOf(scene.file());

        // The main window says it through its dialogs, the editor with a real box.
        const bool editor =
            action.startsWith("save") || action == "editor delete" || action == "open";
        // Both of these hold ACME01 in the editor, as opened before.
        const bool heldBefore = action == "save again" || action == "editor delete";
        QStringList seen;
        if (editor) {
            WindowEDIT* edit = WindowEDIT::instance();
            edit->setDialogs(makeEditorDialogs());
            edit->TFcode()->setText(heldBefore ? "ACME01" : "");
            edit->TFnaam()->setText("Acme BV");
            ModalWatch watch("ACME01");
            if (action.startsWith("save"))
                edit->PBopslaan_Action();
            else if (action == "editor delete")
                edit->PBverwijder_Action();
            else
                edit->PBopen_Action();
            seen = watch.seen;
            // A new mask is stored when ACME01 alone cannot be used; nothing read or stored
            // shows as if it had been.
            if (action == "save" && someMasks)
                QCOMPARE(edit->TFcode()->text(), QString("ACME02"));
            else
                QCOMPARE(edit->TFcode()->text(), QString(heldBefore ? "ACME01" : ""));
        } else {
            ModalWatch watch("ACME01");
            if (action == "choose")
                w.PBselectMASK_Action();
            else if (action == "import")
                w._MENUimportMASK_Action();
            else if (action == "export")
                w._MENUexporteerMASK_Action();
            else
                w._MENUmaskdelete_Action();
            seen = watch.seen;
        }
        // The masks themselves read: the chooser lists them, and the mask is chosen. Delete asks
        // about the mask it has read: one whose row cannot be read is said at once.
        const bool chooses =
            action != "import" && !action.startsWith("save") && action != "editor delete";
        const bool rowRead = damage != "long sample's last page";
        const QString asked = action == "import"              ? "openFile:"
                              : action == "export"            ? "saveFile:"
                              : action == "delete" && rowRead ? "question:"
                                                              : "";
        QCOMPARE(dialogs->asked.size(), asked.isEmpty() ? 0 : 1);
        QVERIFY(asked.isEmpty() || dialogs->asked.first().startsWith(asked));
        if (someMasks && (action == "import" || action == "save")) {
            // A new mask does not touch ACME01's lines: it is stored, and said to be nothing.
            QCOMPARE(seen, QStringList());
            QCOMPARE(dialogs->messages, QStringList());
            QCOMPARE(dbfixture::count("Maskers"), 3);
            QCOMPARE(dbfixture::count("Maskers", action == "import" ? "HOUT02" : "ACME02"), 1);
            return;
        }
        QString said;
        if (editor) {
            QCOMPARE(dialogs->messages, QStringList());
            QVERIFY(!seen.isEmpty());
            QVERIFY2(seen.last().startsWith("box:"), qPrintable(seen.last()));
            said = seen.takeLast().mid(4);
        } else {
            QCOMPARE(dialogs->messages.size(), 1);
            said = dialogs->messages.first();
        }
        QCOMPARE(seen, chooses ? QStringList{"list:WindowSelectmasker:2"} : QStringList());
        // Delete, which cannot read the mask it lists, says what can be done about the damage.
        QCOMPARE(said, action == "choose" ? maskNotUsableIn(language, "ACME01") + "\n" + cause
                       : action == "delete" && !rowRead
                           ? agreed + "\n\n" +
                                 deleteAdviceIn(language, QFileInfo(scene.file()).absolutePath())
                           : agreed);
        QVERIFY2(foreignWords(said, language).isEmpty(),
                 qPrintable(foreignWords(said, language).join(", ")));
        QVERIFY(!w.selectedMask().isSelected());
        QVERIFY(!QFileInfo::exists(dialogs->fileToSave));
        QCOMPARE(bytesOf(scene.file()), before);
    }

    // Deleting a mask, from the main window or the editor, while another program holds the
    // database (the whole of it, or only its write lock; in the main window taken while the
    // question is asked, after the mask was listed) or when the file may only be read (its file
    // system mounted read-only): the heading says the database is busy or read-only, not that it
    // cannot be used, in the interface language, with the cause below it; nothing is deleted. So
    // it is in the main window when the whole of it is held from before the press (nothing is
    // listed or asked) or from the moment the mask was chosen (nothing is asked).
    void maskDeleteSaysBusyOrReadOnly_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("kept"); // by a "lock", a "write lock" or a "read-only" file
        QTest::addColumn<QString>("when"); // taken: "asked", "chosen" or before the "press"
        QTest::addColumn<QString>("language");
        int turn = 0;
        for (const QString where : {"main window", "editor"})
            for (const QString kept : {"lock", "write lock", "read-only"}) {
                const QString language = QStringList{"NL", "EN", "DK"}.at(turn++ % 3);
                const QString when = where == "editor" ? "press" : "asked";
                QTest::addRow("%s, %s, %s", qPrintable(where), qPrintable(kept),
                              qPrintable(language))
                    << where << kept << when << language;
            }
        for (const QString when : {"press", "chosen"})
            for (const QString language : {"NL", "EN", "DK"})
                QTest::addRow("main window, lock %s, %s",
                              when == "press" ? "held before the press" : "taken once chosen",
                              qPrintable(language))
                    << "main window"
                    << "lock" << when << language;
    }
    void maskDeleteSaysBusyOrReadOnly() {
        QFETCH(QString, where);
        QFETCH(QString, kept);
        QFETCH(QString, when);
        QFETCH(QString, language);
        const QTemporaryDir parent;
        std::optional<testsupport::SmallTmpfs> disk;
        if (kept == "read-only") {
            // Root writes into a file without write permission: a read-only file system
            // refuses root too.
            disk.emplace(parent.path(), 16384);
            if (!disk->mounted())
                QSKIP("no file system can be mounted here");
        }
        DamagedStart scene(language, parent.path());
        QVERIFY(scene.start("none"));
        if (disk)
            QVERIFY(disk->makeReadOnly());
        Hoofdscherm& w = scene.open();
        ListDialogs* dialogs = scene.dialogs;
        QCOMPARE(dialogs->messages, QStringList());
        const QByteArray before = bytesOf(scene.file());

        std::optional<testsupport::LockHolder> lock;
        db::Connection writer;
        const auto keep = [&] {
            if (kept == "lock") {
                lock.emplace(scene.file(), Declaraties::sALGkey);
                QVERIFY2(lock->holds(), qPrintable(lock->error()));
            } else if (kept == "write lock") {
                writer = db::Connection::open(scene.file(), Declaraties::sALGkey,
                                              db::OpenMode::ReadWrite);
                QVERIFY(writer.exec("BEGIN IMMEDIATE"));
            }
        };
        QString said;
        if (where == "main window") {
            dialogs->answer = MainDialogs::Answer::Yes;
            if (when == "press")
                keep();
            (when == "chosen" ? dialogs->whenChosen : dialogs->whenAsked) = keep;
            ModalWatch watch("ACME01");
            w._MENUmaskdelete_Action();
            QCOMPARE(watch.seen,
                     when == "press" ? QStringList() : QStringList{"list:WindowSelectmasker:2"});
            QCOMPARE(dialogs->asked.size(), when == "asked" ? 1 : 0);
            QCOMPARE(dialogs->messages.size(), 1);
            said = dialogs->messages.first();
        } else {
            WindowEDIT* edit = WindowEDIT::instance();
            edit->setDialogs(makeEditorDialogs());
            edit->TFcode()->setText("ACME01");
            edit->TFnaam()->setText("Acme BV");
            keep();
            ModalWatch watch;
            edit->PBverwijder_Action();
            QCOMPARE(watch.seen.size(), 1);
            QVERIFY2(watch.seen.first().startsWith("box:"), qPrintable(watch.seen.first()));
            said = watch.seen.first().mid(4);
            QCOMPARE(dialogs->messages, QStringList());
            // What the editor held stays.
            QCOMPARE(edit->TFcode()->text(), QString("ACME01"));
            QCOMPARE(edit->TFnaam()->text(), QString("Acme BV"));
        }
        const QStringList lines = said.split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), hinderedIn(language, kept == "read-only" ? "read-only" : "busy"));
        QCOMPARE(lines.at(1),
                 kept == "read-only" ? readOnlyCauseIn(language) : causeIn("lock", language));
        QVERIFY2(foreignWords(said, language).isEmpty(),
                 qPrintable(foreignWords(said, language).join(", ")));

        lock.reset();
        if (writer.isOpen())
            QVERIFY(writer.rollback());
        writer.close();
        QCOMPARE(bytesOf(scene.file()), before);
        QCOMPARE(dbfixture::count("Maskers", "ACME01"), 1);
    }

    // A setting changed while the database may only be read (its file system mounted read-only
    // where this process may mount one, root writing into any file; else the file without write
    // permission): the fixed mask and the e-mail settings say in the heading that the database
    // is read-only, as Delete says it, and that nothing was stored; the PDF option and the
    // language (told in the new one) say that the choice holds until the program closes but
    // cannot be kept, because the database is read-only. The cause is below, in the interface
    // language. The file stays as it was; the e-mail settings window stays open with what was
    // typed, the fixed mask's mark as it was.
    void settingChangeSaysReadOnly_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("language");
        for (const QString action : {"fixed mask", "e-mail settings", "PDF option", "language"})
            for (const QString language : {"NL", "EN", "DK"})
                QTest::addRow("%s, %s", qPrintable(action), qPrintable(language))
                    << action << language;
    }
    void settingChangeSaysReadOnly() {
        QFETCH(QString, action);
        QFETCH(QString, language);
        const QTemporaryDir parent;
        std::optional<testsupport::SmallTmpfs> disk;
        if (::geteuid() == 0) {
            disk.emplace(parent.path(), 16384);
            if (!disk->mounted())
                QSKIP("root writes into a file without write permission, and no file system "
                      "can be mounted here");
        }
        DamagedStart scene(language, parent.path());
        QVERIFY(scene.start("none"));
        if (disk)
            QVERIFY(disk->makeReadOnly());
        else
            QVERIFY(QFile::setPermissions(scene.file(), QFile::ReadOwner));
        Hoofdscherm& w = scene.open();
        ListDialogs* dialogs = scene.dialogs;
        QCOMPARE(dialogs->messages, QStringList());
        const QByteArray before = bytesOf(scene.file());
        const bool pdfBefore = Declaraties::bPDFaan;
        const QString smtpBefore = Declaraties::MAILsmtp;

        QStringList said;
        bool stayedOpen = false;
        dialogs->onEmailSettings = [&](QWidget* window) {
            WINDemailSETUP settings(window);
            settings.setErrorReporter([&](QWidget*, const QString& m) { said << m; });
            settings.show();
            settings.findChild<QLineEdit*>("TFsmtp")->setText("smtp.nieuw.example");
            settings.PBok_Action();
            stayedOpen = settings.isVisible();
            settings.close();
        };
        // Told in the language chosen, which holds until the program closes.
        const QString told = action != "language" ? language
                             : language == "NL"   ? "EN"
                             : language == "EN"   ? "DK"
                                                  : "NL";
        QAction* fixed = w.menuEntry("Mstartfixedmask");
        QVERIFY(fixed && !fixed->isChecked());
        if (action == "fixed mask") {
            ModalWatch watch("ACME01");
            w.menuEntry("Mstartfixedmask")->trigger();
            QCOMPARE(watch.seen, QStringList{"list:WindowSelectmasker:2"});
        } else if (action == "e-mail settings")
            w.menuEntry("MENUemail")->trigger();
        else if (action == "PDF option")
            w.menuEntry("MENUaddPDF")->trigger();
        else
            w.BBtaal_Action();
        said << dialogs->messages;
        QCOMPARE(said.size(), 1);
        const QStringList lines = said.first().split('\n');
        QCOMPARE(lines.size(), 2);
        const bool keptForNow = action == "PDF option" || action == "language";
        QCOMPARE(lines.at(0), keptForNow ? notKeptReadOnlyIn(told) : hinderedIn(told, "read-only"));
        QCOMPARE(lines.at(1), readOnlyCauseIn(told));
        QVERIFY2(foreignWords(said.first(), told).isEmpty(),
                 qPrintable(foreignWords(said.first(), told).join(", ")));

        // Each as it says: the choice holds for now, nothing else changed.
        QCOMPARE(Declaraties::sTaal, told);
        QCOMPARE(Declaraties::bPDFaan, action == "PDF option" ? !pdfBefore : pdfBefore);
        QVERIFY(!fixed->isChecked());
        QCOMPARE(Declaraties::MAILsmtp, smtpBefore);
        QCOMPARE(stayedOpen, action == "e-mail settings");
        QCOMPARE(bytesOf(scene.file()), before);
        if (!disk)
            QVERIFY(QFile::setPermissions(scene.file(), QFile::ReadOwner | QFile::WriteOwner));
    }

    // "Verwijder selectie" that cannot delete: another program holds the database (from before
    // the press, or only its write lock, taken while the question was asked), the log's page is
    // damaged, or the table refuses a row part of the way. The log says that nothing was deleted
    // and why, in the interface language; every row is still there, and the list and its filter
    // stay as they were.
    void logDeleteSaysWhyNothingWasDeleted_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("asked"); // the question comes only when the database opened
        const QList<std::pair<QString, bool>> damages{
            {"lock", false}, {"write lock", true}, {"log damaged", true}, {"refused", true}};
        for (const auto& [damage, asked] : damages)
            for (const QString language : {"NL", "EN", "DK"})
                QTest::addRow("%s, %s", qPrintable(damage), qPrintable(language))
                    << damage << language << asked;
    }
    void logDeleteSaysWhyNothingWasDeleted() {
        QFETCH(QString, damage);
        QFETCH(QString, language);
        QFETCH(bool, asked);
        damageddb::OwnDatabase own;
        QVERIFY(own.ok());
        fillDatabase(language);
        Declaraties::sTaal = language;
        Functies::Taalkeuze();

        WindowShowLOG w;
        QStringList said;
        w.setMessage([&](QWidget* over, const QString& text) {
            QVERIFY(over == &w);
            said << text;
        });
        int questions = 0;
        w.setDeleteQuestion([&](QWidget*) {
            ++questions;
            return QMessageBox::Yes;
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeFilter(w, 1, "FINISH"); // two of the three rows would go
        // Out of the filter row, so that the press below reads the list no more.
        w.findChild<QPushButton*>("PBok")->setFocus();
        QCOMPARE(w.model()->dataRows().size(), 2);
        const listfilter::Clause filtered = w.clause();

        std::optional<testsupport::LockHolder> lock;
        db::Connection writer;
        std::optional<dbfixture::Trigger> refuse;
        QByteArray damaged;
        QString cause;
        if (damage == "lock") {
            lock.emplace(own.file(), Declaraties::sALGkey);
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
            cause = causeIn("lock", language);
        } else if (damage == "write lock") {
            writer =
                db::Connection::open(own.file(), Declaraties::sALGkey, db::OpenMode::ReadWrite);
            QVERIFY(writer.exec("BEGIN IMMEDIATE"));
            cause = causeIn("lock", language);
        } else if (damage == "log damaged") {
            QVERIFY(damageddb::spoilTable(own.file(), "Logboek"));
            damaged = bytesOf(own.file());
            cause = notChangedIn(language) + (language == "EN" ? "database disk image is malformed"
                                              : language == "DK" ? "databasefilen er beskadiget"
                                                                 : "het databasebestand is "
                                                                   "beschadigd");
        } else {
            // The first FINISH row may go, the second not: the first must stay as well. FAIL
            // keeps what the statement deleted before the refusal; only a rollback takes it back.
            refuse.emplace("BEFORE DELETE ON Logboek WHEN OLD.Masker = 'HOUT01' "
                           "BEGIN SELECT RAISE(FAIL, 'X-17'); END");
            QVERIFY(refuse->ok());
            cause = notChangedIn(language) + "X-17";
        }

        click(w, "PBdelAll");
        QCOMPARE(questions, asked ? 1 : 0);
        QCOMPARE(said.size(), 1);
        const QStringList lines = said.first().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), notDeletedIn(language));
        QVERIFY2(lines.at(1) == cause, qPrintable(said.first()));
        QVERIFY2(foreignWords(said.first(), language).isEmpty(),
                 qPrintable(foreignWords(said.first(), language).join(", ")));
        // The list and its filter as they were.
        QCOMPARE(w.model()->dataRows().size(), 2);
        QCOMPARE(w.clause(), filtered);
        QCOMPARE(w.model()->filterTexts().at(1), QString("FINISH"));

        // Nothing was deleted.
        lock.reset();
        if (writer.isOpen())
            QVERIFY(writer.rollback());
        writer.close();
        refuse.reset();
        if (damage == "log damaged")
            QCOMPARE(bytesOf(own.file()), damaged);
        else
            QCOMPARE(dbfixture::count("Logboek"), 3);
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestDamagedLists)
#include "test_damagedlists.moc"
