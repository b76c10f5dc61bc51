// The mask editor's open, save and delete buttons on a real encrypted settings database, with
// the mask selector answered by the test.

#include "app/dbfixture.h"
#include "core/Declaraties.h"
#include "core/taalkeuze.h"
#include "dialogs/WindowSelectmasker.h"
#include "editor/CommandTable.h"
#include "editor/WindowEDIT.h"
#include "editorlists/fakedialogs.h"
#include "testsupport.h"
#include "valuepages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <optional>

// Drives the WindowEDIT mask editor through its buttons and slots. A fake dialog object records
// the messages the editor would show and gives the answer to the mask selector.
class TestWindowEditMasks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void saveNewThenAgain();
    void saveAndReopenExactly();
    void failedSaveKeepsStoredMaskAndId();
    void nilIdStopsTheSave();
    void unreachableDatabaseIsSaid();
    void failedOpenKeepsTheEditor_data();
    void failedOpenKeepsTheEditor();
    void openOrdersLinesAndKind();
    void selectorCancelOrNothingLeavesTheEditor_data();
    void selectorCancelOrNothingLeavesTheEditor();
    void openUnknownIdLeavesTheEditorEmpty();
    void deleteRemovesBothTablesAndClears();
    void realSelectorAnswers_data();
    void realSelectorAnswers();

private:
    // Fills the editor's fields and puts the lines in Declaraties::sGetCom, which is where the
    // save takes them from; sales picks index 0 of the kind box, purchase index 1.
    void fill(const QString& name, const QStringList& lines, bool sales = true);

    // Set in init and cleared in cleanup, so each test works on the editor that init showed.
    WindowEDIT* w = nullptr;
    // The editor owns the fake after setDialogs; this pointer is kept only to set answers and read
    // messages.
    FakeEditorDialogs* fake = nullptr;
};

void TestWindowEditMasks::initTestCase() {
    QVERIFY(dbfixture::createDatabase());
    Declaraties::sTaal = "NL";
    Functies::Taalkeuze();
}

void TestWindowEditMasks::init() {
    dbfixture::clearMasks();
    w = WindowEDIT::instance();
    auto dialogs = std::make_unique<FakeEditorDialogs>();
    fake = dialogs.get();
    // The fake is put in before show, so no real dialog can block a test.
    w->setDialogs(std::move(dialogs));
    w->show();
}

void TestWindowEditMasks::cleanup() {
    // The editor deletes itself when it closes.
    QPointer<WindowEDIT> closing = w;
    w->close();
    // deleteLater only runs when deferred deletes are handled, so they are handled here at once
    // and the QPointer can show that the editor is gone before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closing.isNull());
    w = nullptr;
}

void TestWindowEditMasks::fill(const QString& name, const QStringList& lines, bool sales) {
    w->TFnaam()->setText(name);
    w->TFadmnr()->setText("ADM 7");
    w->TFmail()->setText("boekhouding@example.org");
    w->PMinkoopverkoop()->setCurrentIndex(sales ? 0 : 1);
    Declaraties::sGetCom = lines;
    w->UpdateDemo();
}

// The first save makes ACME01 with five lines. The second save, with the ID now in the field,
// keeps ACME01 and replaces the lines with three. After Nieuw, the same name makes ACME02, and
// with no lines it stores no Commando rows.
void TestWindowEditMasks::saveNewThenAgain() {
    fill("Acme Trading", {"a", "b", "c", "d", "e"});
    QTest::mouseClick(w->PBopslaan(), Qt::LeftButton);
    QCOMPARE(w->TFcode()->text(), QString("ACME01"));
    QCOMPARE(dbfixture::commands("ACME01"), (QStringList{"1:a", "2:b", "3:c", "4:d", "5:e"}));
    QVERIFY(fake->messages.isEmpty());

    Declaraties::sGetCom = {"x", "y", "z"};
    w->PMinkoopverkoop()->setCurrentIndex(1);
    QTest::mouseClick(w->PBopslaan(), Qt::LeftButton);
    QCOMPARE(w->TFcode()->text(), QString("ACME01"));
    QCOMPARE(dbfixture::count("Maskers"), 1);
    QCOMPARE(dbfixture::commands("ACME01"), (QStringList{"1:x", "2:y", "3:z"}));

    // A second new mask of that name.
    w->Nieuw();
    fill("Acme Trading", {});
    w->PBopslaan_Action();
    QCOMPARE(w->TFcode()->text(), QString("ACME02"));
    QCOMPARE(dbfixture::count("Commando", "ACME02"), 0);
}

void TestWindowEditMasks::saveAndReopenExactly() {
    fill("Øresund 'Bygg'", {"SET|SUPLNAME|O'Brien|x", "SEARCH|Beløb €", "", "NEXT"}, false);
    w->sREGdata = "Factuur 'A'\nRegel|2\n\nØl";
    w->PBopslaan_Action();
    const QString id = w->TFcode()->text();
    // The non-ASCII first letter is kept and upper-cased in the ID.
    QCOMPARE(id, QString("ØRES01"));

    w->Nieuw();
    QVERIFY(w->TFnaam()->text().isEmpty());
    // Nieuw emptied the editor first, so every field checked below must come from the database.
    fake->maskAnswer = id;
    QTest::mouseClick(w->PBopen(), Qt::LeftButton);
    QCOMPARE(fake->selectorShown, 1);
    QCOMPARE(w->TFcode()->text(), id);
    QCOMPARE(w->TFnaam()->text(), QString("Øresund 'Bygg'"));
    QCOMPARE(w->TFadmnr()->text(), QString("ADM 7"));
    QCOMPARE(w->TFmail()->text(), QString("boekhouding@example.org"));
    // Index 1 is purchase, as fill(..., false) chose.
    QCOMPARE(w->PMinkoopverkoop()->currentIndex(), 1);
    QCOMPARE(w->sREGdata, QString("Factuur 'A'\nRegel|2\n\nØl"));
    // The sample text is split on "\n" into sRegels, and the empty line between is kept.
    QCOMPARE(w->sRegels, (QStringList{"Factuur 'A'", "Regel|2", "", "Øl"}));
    QCOMPARE(Declaraties::sGetCom,
             (QStringList{"SET|SUPLNAME|O'Brien|x", "SEARCH|Beløb €", "", "NEXT"}));
    // The empty command line is kept too, so the table shows four rows.
    QCOMPARE(w->LBcommandos()->rowCount(), 4);

    // Saved again unchanged, the stored rows stay the same.
    const QStringList rows = dbfixture::commands(id);
    w->PBopslaan_Action();
    QCOMPARE(dbfixture::commands(id), rows);
    QCOMPARE(dbfixture::count("Maskers"), 1);
}

void TestWindowEditMasks::failedSaveKeepsStoredMaskAndId() {
    fill("Staal", {"een", "twee"});
    w->PBopslaan_Action();
    QCOMPARE(w->TFcode()->text(), QString("STAA01"));
    {
        // The new save fails on its second line, so the message carries the engine's text and the
        // stored mask keeps its ID.
        dbfixture::Trigger trigger("BEFORE INSERT ON Commando WHEN NEW.Nr = 2 "
                                   "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
        QVERIFY(trigger.ok());
        Declaraties::sGetCom = {"1", "2", "3"};
        w->PBopslaan_Action();
        QCOMPARE(fake->messages.size(), 1);
        QVERIFY(fake->messages.first().contains("forced failure"));
        QCOMPARE(w->TFcode()->text(), QString("STAA01"));

        // A new mask that fails keeps its empty ID field.
        w->Nieuw();
        fill("Glas", {"a", "b"});
        w->PBopslaan_Action();
        // Each failed save shows exactly one message; a failed new mask leaves its ID field empty.
        QCOMPARE(fake->messages.size(), 2);
        QVERIFY(w->TFcode()->text().isEmpty());
    }
    // Both failures were undone: STAA01 keeps its old two lines and no second mask exists.
    QCOMPARE(dbfixture::commands("STAA01"), (QStringList{"1:een", "2:twee"}));
    QCOMPARE(dbfixture::count("Maskers"), 1);
}

void TestWindowEditMasks::nilIdStopsTheSave() {
    fill("Nul", {"NEXT"});
    {
        db::Connection c = settingsdb::openSettingsDatabase();
        // The same renaming as in the maskrecord tests, done here through the editor's save
        // button.
        QVERIFY(c.exec("ALTER TABLE Maskers RENAME TO MaskersWeg"));
    }
    w->PBopslaan_Action();
    {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("ALTER TABLE MaskersWeg RENAME TO Maskers"));
    }
    // No ID is shown for a save that did not happen.
    QVERIFY(w->TFcode()->text().isEmpty());
    QCOMPARE(fake->messages.size(), 1);
    // Said as the mask chooser says it: the masks cannot be read, and why.
    QCOMPARE(fake->messages.first(),
             QString::fromUtf8("Dit kan niet: de maskers in de instellingendatabase kunnen niet "
                               "worden gelezen. Er is niets opgeslagen of gewijzigd.\n"
                               "de database main.sqlite is beschadigd: de tabel Maskers "
                               "ontbreekt"));
    // Nothing was stored under any ID, "NIL" included.
    QCOMPARE(dbfixture::count("Commando"), 0);
}

void TestWindowEditMasks::unreachableDatabaseIsSaid() {
    dbfixture::addMask("HOUT01", "Hout");
    fill("Hout", {"NEXT"});
    dbfixture::UnreachableDatabase away;
    w->PBopslaan_Action();
    QVERIFY(w->TFcode()->text().isEmpty());
    // The open is tried with the database still unreachable, after the failed save.
    fake->maskAnswer = "HOUT01";
    w->PBopen_Action();
    QVERIFY(w->TFcode()->text().isEmpty());
    // What the editor held stays: nothing was read in its place.
    QCOMPARE(Declaraties::sGetCom, QStringList{"NEXT"});
    // Neither the save nor the open passes for done: each says why it could not be.
    QCOMPARE(fake->messages.size(), 2);
    for (const QString& message : fake->messages)
        QVERIFY2(message.startsWith("Dit kan niet: de instellingendatabase kan niet worden "
                                    "gebruikt.") &&
                     message.contains("\nde database main.sqlite.missing kan niet gelezen "
                                      "worden: "),
                 qPrintable(message));
}

// "Open masker" whose read fails: the database cannot be reached, the table of masks is gone, or
// the last page of the chosen mask's long last line or of its long sample text is damaged (which
// the engine hands back as zeros without a word). The box says that nothing was changed, and the
// editor holds the mask it held before, as it was: its ID, fields and lines.
void TestWindowEditMasks::failedOpenKeepsTheEditor_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("said"); // how the one message starts
    // The three failures that reach the database share this message; only the unreachable database
    // has a different one.
    const QString masks = "Dit kan niet: de maskers in de instellingendatabase kunnen niet worden "
                          "gelezen. Er is niets opgeslagen of gewijzigd.\n";
    QTest::newRow("database unreachable")
        << "database unreachable"
        << "Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er is niets "
           "opgeslagen of gewijzigd.\n";
    QTest::newRow("table of masks gone") << "table of masks gone" << masks;
    QTest::newRow("last page of a long line") << "last page of a long line" << masks;
    QTest::newRow("last page of a long sample") << "last page of a long sample" << masks;
}

void TestWindowEditMasks::failedOpenKeepsTheEditor() {
    QFETCH(QString, failure);
    QFETCH(QString, said);
    // BLIJ01 is the mask the editor must still hold after the failed open.
    fill("Blijft", {"NEXT", "GET|INVNR|ALL"});
    w->PBopslaan_Action();
    QCOMPARE(w->TFcode()->text(), QString("BLIJ01"));
    w->Nieuw();
    // LANG01 gets a command line of 3001 "n" and a sample text of 40 + 1 + 3000 characters, long
    // enough for its last page to be damaged in the two page rows.
    fill("Lang", {"NEXT", "SET|CUSTNAME|" + QString(3001, u'n')});
    w->sREGdata = QString(40, u's') + "\n" + QString(3000, u't');
    w->PBopslaan_Action();
    QCOMPARE(w->TFcode()->text(), QString("LANG01"));
    fake->maskAnswer = "BLIJ01";
    // Opens BLIJ01 so the editor holds a stored mask with its ID; no message may be shown yet.
    w->PBopen_Action();
    QCOMPARE(w->TFcode()->text(), QString("BLIJ01"));
    QVERIFY(fake->messages.isEmpty());

    const QString file = Declaraties::DBfolderALG;
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The whole database file is kept in memory and written back after the open, since every
    // failure row changes or hides it.
    const QByteArray sound = original.readAll();
    original.close();
    // Held in an optional so that only the unreachable row makes the database unreachable, and
    // that state ends before the file is written back.
    std::optional<dbfixture::UnreachableDatabase> away;
    if (failure == "database unreachable") {
        away.emplace();
    } else if (failure == "table of masks gone") {
        db::Connection c = settingsdb::openSettingsDatabase();
        QVERIFY(c.exec("ALTER TABLE Maskers RENAME TO MaskersWeg"));
    } else if (failure == "last page of a long line") {
        // The key is passed because the file is encrypted; a result above zero means a page was
        // really damaged.
        QVERIFY(valuepages::spoilLastPageOfValue(file, Declaraties::sALGkey,
                                                 "SELECT ID, Nr, Commando FROM Commando") > 0);
    } else {
        QVERIFY(valuepages::spoilLastPageOfValue(file, Declaraties::sALGkey,
                                                 "SELECT ID, Voorbeeld FROM Maskers") > 0);
    }
    fake->maskAnswer = "LANG01";
    w->PBopen_Action();
    away.reset();
    QFile back(file);
    QVERIFY(back.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(back.write(sound), qint64(sound.size()));
    back.close();

    // Exactly one message, starting with the row's text, and the editor still holds BLIJ01 with
    // all its fields and lines.
    QCOMPARE(fake->messages.size(), 1);
    QVERIFY2(fake->messages.first().startsWith(said), qPrintable(fake->messages.first()));
    QCOMPARE(w->TFcode()->text(), QString("BLIJ01"));
    QCOMPARE(w->TFnaam()->text(), QString("Blijft"));
    QCOMPARE(w->TFadmnr()->text(), QString("ADM 7"));
    QCOMPARE(w->TFmail()->text(), QString("boekhouding@example.org"));
    QCOMPARE(Declaraties::sGetCom, (QStringList{"NEXT", "GET|INVNR|ALL"}));
}

void TestWindowEditMasks::openOrdersLinesAndKind() {
    // A lower-case "v" is stored as the kind and "K1" as the administration number, with lines out
    // of Nr order and a repeated Nr 1.
    dbfixture::addMask("MIX001", "Mix", "v", "a@example.org", "", "K1");
    dbfixture::addCommand("MIX001", 3, "drie");
    dbfixture::addCommand("MIX001", 1, "een");
    dbfixture::addCommand("MIX001", 9, "negen");
    dbfixture::addCommand("MIX001", 1, "een bis");
    // Purchase is chosen first, so the switch to index 0 shows that the open set the kind from
    // "v".
    w->PMinkoopverkoop()->setCurrentIndex(1);
    fake->maskAnswer = "MIX001";
    w->PBopen_Action();
    QCOMPARE(Declaraties::sGetCom, (QStringList{"een", "een bis", "drie", "negen"}));
    QCOMPARE(w->PMinkoopverkoop()->currentIndex(), 0);
    QVERIFY(w->sRegels.isEmpty());
    QCOMPARE(w->TFadmnr()->text(), QString("K1"));

    // A mask with an empty kind opens as purchase, and with no lines it leaves sGetCom empty
    // rather than keeping MIX001's lines.
    dbfixture::addMask("INK001", "Inkoop", "");
    fake->maskAnswer = "INK001";
    w->PBopen_Action();
    QCOMPARE(w->PMinkoopverkoop()->currentIndex(), 1);
    QVERIFY(Declaraties::sGetCom.isEmpty());
}

void TestWindowEditMasks::selectorCancelOrNothingLeavesTheEditor_data() {
    QTest::addColumn<QString>("answer");
    // "**ANUL**" is the selector's answer for cancel and "" the answer for nothing chosen; neither
    // may change the editor.
    QTest::newRow("cancel") << "**ANUL**";
    QTest::newRow("nothing chosen") << "";
}

void TestWindowEditMasks::selectorCancelOrNothingLeavesTheEditor() {
    QFETCH(QString, answer);
    fill("Blijft", {"NEXT"});
    w->TFcode()->setText("BLIJ01");
    fake->maskAnswer = answer;
    w->PBopen_Action();
    QCOMPARE(w->TFnaam()->text(), QString("Blijft"));
    QCOMPARE(w->TFcode()->text(), QString("BLIJ01"));
    QCOMPARE(Declaraties::sGetCom, QStringList{"NEXT"});
}

// An answer that matches only orphan lines empties the editor without a message.
void TestWindowEditMasks::openUnknownIdLeavesTheEditorEmpty() {
    fill("Oud", {"NEXT"});
    dbfixture::addCommand("ID", 1, "zonder kop");
    fake->maskAnswer = "ID"; // the selector's filter row answers its first column
    w->PBopen_Action();
    QVERIFY(w->TFcode()->text().isEmpty());
    QVERIFY(w->TFnaam()->text().isEmpty());
    QVERIFY(Declaraties::sGetCom.isEmpty());
    QVERIFY(fake->messages.isEmpty());
    // A later save makes a new mask, never one stored under the answer.
    w->PBopslaan_Action();
    // With the name cleared by the failed open, the new ID is all counter: 000001.
    QCOMPARE(w->TFcode()->text(), QString("000001"));
    QCOMPARE(dbfixture::count("Maskers", "ID"), 0);
}

void TestWindowEditMasks::deleteRemovesBothTablesAndClears() {
    // With no ID in the editor, delete does nothing and says nothing.
    w->PBverwijder_Action(); // nothing stored yet: nothing happens
    QVERIFY(fake->messages.isEmpty());

    fill("Weg", {"a", "b"});
    w->PBopslaan_Action();
    const QString id = w->TFcode()->text();
    QCOMPARE(dbfixture::count("Commando", id), 2);
    // After the delete, the mask's rows are gone from both tables and the editor is emptied.
    w->PBverwijder_Action();
    QCOMPARE(dbfixture::count("Maskers", id), 0);
    QCOMPARE(dbfixture::count("Commando", id), 0);
    QVERIFY(w->TFcode()->text().isEmpty());
    QVERIFY(w->TFnaam()->text().isEmpty());
    QVERIFY(Declaraties::sGetCom.isEmpty());
}

void TestWindowEditMasks::realSelectorAnswers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    // The real selector's three buttons and the answer each must give: the chosen mask's ID, the
    // cancel answer, or "" for none.
    QTest::newRow("OK on the first mask") << "PBok"
                                          << "HOUT01";
    QTest::newRow("cancel") << "PBannuleren"
                            << "**ANUL**";
    QTest::newRow("none") << "PBgeen"
                          << "";
}

void TestWindowEditMasks::realSelectorAnswers() {
    QFETCH(QString, button);
    QFETCH(QString, answer);
    dbfixture::addMask("HOUT01", "Hout");
    Declaraties::sHuidig.clear();
    bool seen = false;
    // selectMask blocks in the selector's modal loop, so a zero timer does the clicking inside it.
    // Row 1 is chosen because row 0 is the filter row, which makes row 1 HOUT01.
    QTimer::singleShot(0, [&] {
        auto* selector = qobject_cast<WindowSelectmasker*>(QApplication::activeModalWidget());
        if (!selector)
            return;
        seen = true;
        selector->list()->selectRow(1);
        selector->findChild<QPushButton*>(button)->click();
    });
    // The real dialogs from makeEditorDialogs are used here, not the fake.
    const QString got = makeEditorDialogs()->selectMask(w);
    // seen shows that the selector really opened as the modal window and was answered.
    QVERIFY(seen);
    QCOMPARE(got, answer);
}

BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEditMasks)
#include "test_windowedit_masks.moc"
