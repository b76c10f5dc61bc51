// A list that cannot be read says why, in the interface language, and is never shown as if it
// were the whole list: the mask selector of "Selecteer masker", "Exporteer Masker", "Verwijder
// Masker" and the editor's "Open masker", and the log, after a damaged database, a table of masks
// alone damaged or altered, a wrong key, or a lock another process holds. A list that cannot be
// read again while it is open shows no rows and says why. Start-up says when only the masks
// cannot be read. The real lists and boxes are used: a watch answers every modal window.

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
#include "systemlocale.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <optional>

namespace {

UpdateThread::Check upToDate() {
    return [](std::stop_token) { return true; };
}

// Each modal window that opens, as "list:<name>:<data rows>" or "box:<text>", closed at once.
class ModalWatch : public QObject {
public:
    ModalWatch() {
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
        if (auto* list = qobject_cast<FilterListDialog*>(modal))
            seen << QString("list:%1:%2")
                        .arg(list->objectName())
                        .arg(list->model()->dataRows().size());
        else if (auto* box = qobject_cast<QMessageBox*>(modal))
            seen << "box:" + box->text();
        else
            seen << QString("other:") + modal->metaObject()->className();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }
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
        return Answer::Cancel;
    }
    QString saveFile(QWidget*, const QString& title, const QString&, const QString&,
                     const QString&) override {
        asked << "saveFile:" + title;
        return QString();
    }
    QString openFile(QWidget*, const QString& title, const QString&) override {
        asked << "openFile:" + title;
        return QString();
    }
};

QString notDoneIn(const QString& language) {
    return language == "EN" ? "This cannot be done: the settings database cannot be used. "
                              "Nothing was stored or changed."
           : language == "DK"
               ? "Dette kan ikke lade sig gøre: indstillingsdatabasen kan ikke bruges. Intet er "
                 "gemt eller ændret."
               : "Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er is niets "
                 "opgeslagen of gewijzigd.";
}

QString listNotReadIn(const QString& language) {
    return language == "EN"   ? "The list cannot be read: the settings database cannot be used."
           : language == "DK" ? "Listen kan ikke læses: indstillingsdatabasen kan ikke bruges."
                              : "De lijst kan niet worden gelezen: de instellingendatabase kan "
                                "niet worden gebruikt.";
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
    if (damage == "masks altered")
        return damageddb::alterMasksTable();
    if (damage == "wrong key")
        qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
    return true;
}

void closeEditor() {
    if (WindowEDIT* editor = WindowEDIT::openInstance())
        editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    // interface language, and shows no list; the log, which a damaged table of masks does not
    // touch, is shown whole. Every list meets every language.
    void listsSayWhyTheyCannotBeRead_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        const QStringList lists{"select", "export", "delete", "editor", "log"};
        const QStringList damages{"damaged file", "masks damaged", "masks altered", "wrong key",
                                  "lock"};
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
        const testsupport::SystemLocale locale(QByteArray(), QByteArray(), localeOf(language));
        damageddb::OwnDatabase own;
        QVERIFY(own.ok());
        fillDatabase(language);
        QVERIFY(damageBeforeStart(damage, own.file()));
        const startup::Result started = startup::run();
        qunsetenv("BRUNVELT_DB_KEY");
        QVERIFY(started.ok);
        std::optional<testsupport::LockHolder> lock;
        if (damage == "lock") {
            lock.emplace(own.file(), Declaraties::sALGkey);
            QVERIFY2(lock->holds(), qPrintable(lock->error()));
        }

        auto real = std::make_unique<ListDialogs>();
        ListDialogs* dialogs = real.get();
        Hoofdscherm w(std::move(real), upToDate());
        w.Event_Open(started);
        QCOMPARE(Declaraties::sTaal, language);
        dialogs->messages.clear(); // what start-up said is another test's

        WindowEDIT* editor = nullptr;
        if (list == "editor") {
            editor = WindowEDIT::instance();
            editor->setDialogs(makeEditorDialogs());
            editor->TFnaam()->setText("Blijft");
        }
        const bool logShown = list == "log" && damage.startsWith("masks");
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

            if (logShown) {
                // Only the masks are damaged: the log is all there, and shown.
                QCOMPARE(watch.seen, QStringList{"list:WindowShowLOG:3"});
                QCOMPARE(dialogs->messages, QStringList());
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
            QCOMPARE(lines.at(0), notDoneIn(language));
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
        QTest::newRow("selector, lock, NL")
            << "select"
            << "lock"
            << "NL"
            << "de database main.sqlite is vergrendeld door een ander programma";
        QTest::newRow("log, lock, DK") << "log"
                                       << "lock"
                                       << "DK"
                                       << "databasen main.sqlite er låst af et andet program";
        QTest::newRow("selector, table gone, NL")
            << "select"
            << "table gone"
            << "NL"
            << "de database main.sqlite is beschadigd: de tabel Maskers ontbreekt";
        QTest::newRow("log, database gone, EN")
            << "log"
            << "database gone"
            << "EN"
            << "the database main.sqlite.missing cannot be read: ";
    }
    void openListThatCannotBeReadAgain() {
        QFETCH(QString, list);
        QFETCH(QString, damage);
        QFETCH(QString, language);
        QFETCH(QString, cause);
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
                QVERIFY(c.exec("ALTER TABLE Maskers RENAME TO MaskersOud"));
            }
            // Every row holds a "0" in its first column: a list that could be read keeps them all.
            typeFilter(*w, 0, "0");
            QCOMPARE(w->model()->dataRows().size(), 0);
            QCOMPARE(w->selectedFirstCell(), QString());
            QVERIFY(!w->loadProblem().isEmpty());
            QCOMPARE(said.size(), 1);
            const QStringList lines = said.first().split('\n');
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(0), listNotReadIn(language));
            QVERIFY2(lines.at(1).startsWith(cause), qPrintable(said.first()));
            QVERIFY2(foreignWords(said.first(), language).isEmpty(),
                     qPrintable(foreignWords(said.first(), language).join(", ")));
        }
        if (damage == "table gone") {
            db::Connection c = settingsdb::openSettingsDatabase();
            QVERIFY(c.exec("ALTER TABLE MaskersOud RENAME TO Maskers"));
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
        QTest::newRow("sound, EN, fixed mask") << "none"
                                               << "EN" << true;
    }
    void startUpSaysWhenOnlyTheMasksCannotBeRead() {
        QFETCH(QString, damage);
        QFETCH(QString, language);
        QFETCH(bool, fixed);
        damageddb::OwnDatabase own;
        QVERIFY(own.ok());
        fillDatabase(language);
        Functies::SetALGEMEEN("FIXMASK", fixed ? "ACME01" : "");
        QVERIFY(damageBeforeStart(damage, own.file()));
        Declaraties::MAILsmtp.clear();
        const startup::Result started = startup::run();
        QVERIFY(started.ok);
        QVERIFY(started.databaseOpen);
        QCOMPARE(Declaraties::MAILsmtp, QString("smtp.ons.example"));

        auto real = std::make_unique<ListDialogs>();
        ListDialogs* dialogs = real.get();
        Hoofdscherm w(std::move(real), upToDate());
        w.Event_Open(started);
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
        if (fixed) {
            const QString second = dialogs->messages.at(1);
            QVERIFY2(second.startsWith(language == "EN" ? "The mask ACME01 cannot be read."
                                                        : "Het masker ACME01 kan niet worden "
                                                          "gelezen."),
                     qPrintable(second));
        }
        QVERIFY(!w.selectedMask().isSelected());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestDamagedLists)
#include "test_damagedlists.moc"
