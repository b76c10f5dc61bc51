// The mask editor window offscreen: its form per language, opening and closing, a new mask, the
// command lines it keeps, and the menu command of the main window.

#include "app/Hoofdscherm.h"
#include "core/previewpicture.h"
#include "dialogs/captionfit.h"
#include "editor/CommandTable.h"
#include "editor/ContainerAnalyse.h"
#include "editorwindowtest.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace editorwindowtest;

// Each test gets the base class's setup: Dutch is chosen before every test, and any editor still
// open is closed and deleted afterwards, with sGetCom emptied. So a test may leave its last editor
// open.
class TestWindowEdit : public EditorWindowTest {
    Q_OBJECT

private Q_SLOTS:
    // One row per control: its object name, its design geometry, whether it starts hidden, and its
    // caption in NL, EN and DK.
    void controlTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("nl");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("dk");
        // A null en or dk falls back to the Dutch text, so a caption that stays the same in every
        // language is given once. An empty "" expects an empty text in all three languages. {} is
        // used for controls that are not a button, label, line edit or combo box, whose text stays
        // empty.
        const auto row = [](const char* name, QRect r, bool hidden, QString nl, QString en = {},
                            QString dk = {}) {
            QTest::newRow(name) << QString(name) << r << hidden << nl << (en.isNull() ? nl : en)
                                << (dk.isNull() ? nl : dk);
        };
        // Given only in Dutch, so the test expects "Voorbeeld pdf" in EN and DK too.
        // languageSwitchRelabelsOpenEditor expects the same after a switch.
        row("PBvoorbeeld", {948, 599, 114, 20}, false, "Voorbeeld pdf");
        row("PBannuleren", {948, 759, 116, 20}, false, "Annuleren", "Cancel", "Afbestille");
        row("ContainerAnalyse1", {0, 0, 572, 814}, false, {});
        row("LBvariabelen", {584, 583, 339, 211}, false, {});
        row("LBcode", {932, 37, 48, 20}, false, "Code", "Code", "Kode");
        row("TFcode", {984, 35, 80, 22}, false, "");
        row("LBnaam", {584, 36, 48, 20}, false, "Naam", "Name", "Navn");
        row("TFnaam", {708, 36, 215, 22}, false, "");
        row("LBklant", {584, 62, 104, 28}, false, "Administratie nr.", "Administration no.",
            "Administrationsnr.");
        row("TFadmnr", {708, 66, 356, 22}, false, "");
        row("LBcode1", {584, 97, 140, 20}, false, "Email administratie", "Email administration",
            "Email administration");
        row("TFmail", {708, 96, 253, 22}, false, "");
        row("LBalgemeen", {584, 5, 150, 20}, false, "Algemene gegevens", "General data",
            "Generelle oplysninger");
        row("LBvars", {584, 551, 150, 20}, false, "Variabelen", "Variables", "Variabler");
        row("LBcomm", {584, 139, 150, 20}, false, "Stuurcodes", "Control codes", "Kontrolkoder");
        row("LBcommandos", {584, 363, 433, 164}, false, {});
        row("PMcode", {708, 171, 160, 20}, false, "SET");
        row("PBadd", {584, 331, 104, 20}, false, "Toevoegen");
        // The fields of SET, the command the editor opens on, stand in its rows.
        row("CBvariabele", {708, 203, 160, 22}, false, "");
        row("LBcodenaam", {584, 172, 70, 20}, false, "Stuurcode", "Control code", "Kontrolkode");
        row("LBvar1", {584, 203, 70, 20}, false, "Variabele");
        row("LBtext", {584, 235, 70, 20}, false, "Inhoud");
        row("TFtext", {708, 235, 233, 22}, false, "");
        // The rows marked hidden are the fields that SET does not use. They lie under the SET
        // fields and show only for other commands.
        row("LBsubcode", {584, 270, 70, 20}, true, "Subcode");
        row("PMsubcode", {708, 269, 160, 22}, true, "");
        row("TFgetal1", {708, 297, 88, 22}, true, "");
        row("TFgetal2", {935, 297, 88, 22}, true, "");
        row("LBgetal1", {584, 298, 70, 20}, true, "Getal1");
        row("LBgetal2", {833, 298, 70, 20}, true, "Getal2");
        row("LBvar2", {584, 222, 70, 20}, true, "Variabele");
        row("CBvariabele2", {708, 221, 160, 22}, true, "");
        row("LBtext2", {584, 254, 70, 20}, true, "Inhoud");
        row("TFtext2", {708, 253, 233, 22}, true, "");
        row("BBup", {1019, 379, 66, 63}, false, "");
        row("BBdown", {1019, 464, 66, 63}, false, "");
        row("PBopslaan", {948, 727, 116, 20}, false, "Opslaan", "Save", "Gemme");
        row("PBopen", {948, 631, 116, 20}, false, "Open masker");
        row("PMinkoopverkoop", {973, 96, 89, 22}, false, "Verkoop");
        row("PBnieuw", {948, 663, 116, 20}, false, "Nieuw", "New", "Ny");
        row("PBverwijder", {948, 695, 116, 20}, true, "Verwijder");
        row("PBnwcode", {717, 331, 104, 20}, false, "Nieuw", "New", "Ny");
        row("PBeditor", {857, 331, 104, 20}, false, "Editor");
    }
    // A fresh editor is built per language, so each caption comes from the form as it is made in
    // that language, not from a relabelling.
    void controlTable() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(bool, hidden);
        QFETCH(QString, nl);
        QFETCH(QString, en);
        QFETCH(QString, dk);
        for (const QString& language :
             {QStringLiteral("NL"), QStringLiteral("EN"), QStringLiteral("DK")}) {
            // The language must be set before openEditor, because the captions checked are the
            // ones the window gets when it is built.
            setLanguage(language);
            WindowEDIT* editor = openEditor();
            QCOMPARE(editor->windowTitle(), QStringLiteral("Masker edit"));
            QCOMPARE(editor->size(), QSize(1092, 814));
            auto* control = editor->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            // Every control must be a direct child of the window, so its pos() is in window
            // coordinates like the table.
            QCOMPARE(control->parentWidget(), editor);
            // A caption that needs more than its design width grows into the free room beside
            // it; nothing else moves or changes size.
            QCOMPARE(control->pos(), geometry.topLeft());
            QCOMPARE(control->height(), geometry.height());
            QVERIFY(control->width() >= geometry.width());
            // A wider caption may only take the room captionfit::freeWidth reports beside it. For
            // example, a label designed 150 wide may grow to 170 only if freeWidth allows 170.
            if (control->width() > geometry.width())
                QVERIFY(control->width() <= captionfit::freeWidth(control));
            QCOMPARE(control->isHidden(), hidden);
            QString text;
            if (auto* b = qobject_cast<QPushButton*>(control))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(control))
                text = l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(control))
                text = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(control))
                text = c->currentText();
            // The expected text is chosen by language: NL takes nl, EN takes en, anything else
            // takes dk.
            const QString expected = language == "NL" ? nl : language == "EN" ? en : dk;
            QCOMPARE(text, expected);
            // The editor is deleted here because showFromMenu would otherwise return the open one,
            // still in the previous language.
            closeAndDelete(editor);
        }
    }

    // Opening the editor empties sGetCom, so the "SET|INVNR|1" set here must be gone.
    void initialState() {
        Declaraties::sGetCom = {"SET|INVNR|1"};
        WindowEDIT* editor = openEditor();
        QVERIFY(Declaraties::sGetCom.isEmpty());
        QVERIFY(!editor->TFcode()->isEnabled());
        // The command list holds 20 entries, with RESETIF at index 19.
        QCOMPARE(editor->PMcode()->count(), 20);
        QCOMPARE(editor->PMcode()->itemText(19), QStringLiteral("RESETIF"));
        QCOMPARE(editor->PMinkoopverkoop()->count(), 2);
        QCOMPARE(editor->PMinkoopverkoop()->itemText(1), QStringLiteral("Inkoop"));
        QCOMPARE(editor->PMsubcode()->count(), 0);
        QVERIFY(editor->CBvariabele()->isEditable());
        QVERIFY(!editor->CBvariabele()->completer());
        QCOMPARE(editor->LBcommandos()->rowCount(), 0);
        QCOMPARE(editor->LBvariabelen()->rowCount(), 0);
        QCOMPARE(editor->LBvariabelen()->horizontalHeaderItem(0)->text(), QStringLiteral("Naam"));
        QCOMPARE(editor->LBvariabelen()->horizontalHeaderItem(1)->text(), QStringLiteral("Inhoud"));
        QCOMPARE(editor->LBcommandos()->horizontalHeaderItem(0)->text(), QStringLiteral("NR"));
        QCOMPARE(editor->LBcommandos()->horizontalHeaderItem(1)->text(),
                 QStringLiteral("Stuurcode"));
        QCOMPARE(editor->LBcommandos()->dragDropMode(), QAbstractItemView::InternalMove);
        // Before any preview run both pictures are 100 by 100. An empty preview gives 20 by 8
        // instead, as nieuwEmptiesTheMask shows.
        QCOMPARE(Declaraties::PICmain.size(), QSize(100, 100));
        QCOMPARE(Declaraties::PICbasis.size(), QSize(100, 100));
        QCOMPARE(editor->iSelregel, qint64(-1));
        QVERIFY(!editor->bWijzig);
        QVERIFY(editor->sRegels.isEmpty());
        QCOMPARE(editor->ContainerAnalyse1()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(editor->ContainerAnalyse1()->CV()->focusPolicy(), Qt::NoFocus);
        // Enter presses no button.
        for (QPushButton* b : editor->findChildren<QPushButton*>()) {
            // With autoDefault and default off, Enter in a field clicks no button.
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->isDefault());
        }
        QVERIFY(!editor->BBup()->icon().isNull());
        QVERIFY(!editor->BBdown()->icon().isNull());
    }

    // The editor opens on SET with its fields shown, and "Toevoegen" adds what they hold; the
    // next opening shows them again, whatever was chosen before.
    void opensWithTheFieldsOfItsCommand_data() {
        // One row per language, since the SET fields must show whatever the captions are.
        QTest::addColumn<QString>("language");
        QTest::newRow("NL") << "NL";
        QTest::newRow("EN") << "EN";
        QTest::newRow("DK") << "DK";
    }
    void opensWithTheFieldsOfItsCommand() {
        QFETCH(QString, language);
        setLanguage(language);
        // The second opening checks that NEXT, chosen before the first window closed, does not
        // carry over.
        for (int opening = 0; opening < 2; ++opening) {
            WindowEDIT* editor = openEditor();
            // The window must be exposed before isVisible can tell the shown fields from the
            // hidden ones.
            QVERIFY(QTest::qWaitForWindowExposed(editor));
            QCOMPARE(editor->PMcode()->currentText(), QStringLiteral("SET"));
            for (QWidget* shown : std::initializer_list<QWidget*>{
                     editor->LBvar1(), editor->CBvariabele(), editor->LBtext(), editor->TFtext()})
                QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
            for (QWidget* hidden : std::initializer_list<QWidget*>{
                     editor->PMsubcode(), editor->CBvariabele2(), editor->TFtext2(),
                     editor->TFgetal1(), editor->TFgetal2()})
                QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
            QCOMPARE(editor->LBvar1()->y(), editor->CBvariabele()->y());
            // SET's text field stands two rows under the command box: PMcode at y 171 plus 64
            // gives 235, the design y of TFtext.
            QCOMPARE(editor->TFtext()->y(), editor->PMcode()->y() + 64);
            editor->CBvariabele()->setFocus();
            // keyClicks types into the widget that has focus, so each field gets focus first.
            QTest::keyClicks(editor->CBvariabele(), "INVNR");
            editor->TFtext()->setFocus();
            QTest::keyClicks(editor->TFtext(), "2026-0042");
            QTest::mouseClick(editor->PBadd(), Qt::LeftButton);
            // "Toevoegen" joins the command and its fields with "|" into one line of sGetCom, and
            // the table shows the same text in column 1.
            QCOMPARE(Declaraties::sGetCom, QStringList{"SET|INVNR|2026-0042"});
            QCOMPARE(columnTexts(editor->LBcommandos(), 1), QStringList{"SET|INVNR|2026-0042"});
            // Another command chosen before the window closes is not what the next one opens on.
            editor->PMcode()->setCurrentIndex(editor->PMcode()->findText("NEXT"));
            QVERIFY(!editor->TFtext()->isVisible());
            QCOMPARE(m_dialogs->messages, QStringList());
            // The editor is closed and deleted so the next pass opens a new one instead of
            // bringing this one forward.
            closeAndDelete(editor);
        }
    }

    // Switching language on an open editor relabels its captions. "Voorbeeld pdf" and the header
    // "NR" stay as they are in Dutch.
    void languageSwitchRelabelsOpenEditor() {
        WindowEDIT* editor = openEditor();
        setLanguage("EN");
        QCOMPARE(editor->LBalgemeen()->text(), QStringLiteral("General data"));
        QCOMPARE(editor->PBnwcode()->text(), QStringLiteral("New"));
        QCOMPARE(editor->PBvoorbeeld()->text(), QStringLiteral("Voorbeeld pdf"));
        QCOMPARE(editor->LBcommandos()->horizontalHeaderItem(0)->text(), QStringLiteral("NR"));
    }

    // Growing the window by 100 by 100 widens the analysis view by 100 and shifts the right column
    // 100 to the right: 948 becomes 1048, 584 becomes 684 and 935 becomes 1035. Every y stays the
    // same.
    void resizeKeepsTheRightColumnOnTheRightEdge() {
        WindowEDIT* editor = openEditor();
        editor->resize(1192, 914);
        QCOMPARE(editor->ContainerAnalyse1()->geometry(), QRect(0, 0, 672, 914));
        QCOMPARE(editor->PBopslaan()->geometry(), QRect(1048, 727, 116, 20));
        QCOMPARE(editor->LBcommandos()->geometry(), QRect(684, 363, 433, 164));
        QCOMPARE(editor->TFgetal2()->geometry(), QRect(1035, 297, 88, 22));
        // The analysis view's own controls follow its size.
        ContainerAnalyse* view = editor->ContainerAnalyse1();
        // Inside the view, the canvas is 20 narrower and 20 shorter than the view: 672 by 914
        // gives 652 by 894. The vertical bar runs the full 914 height at x 653.
        QCOMPARE(view->CV()->geometry(), QRect(0, 0, 652, 894));
        QCOMPARE(view->SBvert()->geometry(), QRect(653, 0, 16, 914));
        QCOMPARE(view->SBhorz()->geometry(), QRect(0, 898, 644, 16));
        // Shrinking back restores the design layout, so the geometry follows the size both ways
        // and not only on growth.
        editor->resize(1092, 814);
        QCOMPARE(view->CV()->geometry(), QRect(0, 0, 552, 794));
        QCOMPARE(view->SBvert()->geometry(), QRect(553, 0, 16, 814));
        QCOMPARE(view->SBhorz()->geometry(), QRect(0, 798, 544, 16));
        QCOMPARE(editor->PBopslaan()->geometry(), QRect(948, 727, 116, 20));
    }

    // "Nieuw" empties the header fields, the sample, sGetCom and both tables. The variables fall
    // back to INVDATE and INVDUEDATE, each with an empty value.
    void nieuwEmptiesTheMask() {
        WindowEDIT* editor = openEditor();
        editor->TFnaam()->setText("Hout");
        editor->TFcode()->setText("HOUT01");
        editor->TFadmnr()->setText("12");
        editor->TFmail()->setText("a@b.example");
        editor->PMinkoopverkoop()->setCurrentIndex(1);
        editor->sRegels = {"Factuur 12"};
        editor->sREGdata = "Factuur 12";
        editor->bWijzig = true;
        editor->PBadd()->setText("Wijzigen");
        Declaraties::sGetCom = {"SET|INVNR|12"};
        QTest::mouseClick(editor->PBnieuw(), Qt::LeftButton);
        for (QLineEdit* e :
             {editor->TFnaam(), editor->TFcode(), editor->TFadmnr(), editor->TFmail()})
            QVERIFY(e->text().isEmpty());
        QVERIFY(editor->sRegels.isEmpty());
        QVERIFY(editor->sREGdata.isEmpty());
        QVERIFY(Declaraties::sGetCom.isEmpty());
        QCOMPARE(columnTexts(editor->LBvariabelen(), 0), (QStringList{"INVDATE", "INVDUEDATE"}));
        QCOMPARE(columnTexts(editor->LBvariabelen(), 1), (QStringList{"", ""}));
        QCOMPARE(editor->LBcommandos()->rowCount(), 0);
        // 20 by 8 is the picture an empty preview draws, so the picture was redrawn from nothing.
        QCOMPARE(Declaraties::PICmain.size(), QSize(20, 8));
        // Kind and change mode stay.
        QCOMPARE(editor->PMinkoopverkoop()->currentIndex(), 1);
        QVERIFY(editor->bWijzig);
        QCOMPARE(editor->PBadd()->text(), QStringLiteral("Wijzigen"));
        QTest::mouseClick(editor->PBnwcode(), Qt::LeftButton);
        QVERIFY(!editor->bWijzig);
        QCOMPARE(editor->PBadd()->text(), QStringLiteral("Toevoegen"));
    }

    // Both ways of closing must empty sGetCom.
    void closingEmptiesTheCommandLines_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Annuleren") << true;
        QTest::newRow("close box") << false;
    }
    void closingEmptiesTheCommandLines() {
        QFETCH(bool, byButton);
        // A QPointer lets the test see the window being deleted, which a raw pointer could not
        // show.
        QPointer<WindowEDIT> editor = openEditor();
        Declaraties::sGetCom = {"SET|INVNR|1", "NEXT"};
        editor->TFnaam()->setText("Hout");
        if (byButton)
            QTest::mouseClick(editor->PBannuleren(), Qt::LeftButton);
        else
            editor->close();
        QVERIFY(Declaraties::sGetCom.isEmpty());
        // openInstance is already null right after closing, before the deferred delete has run.
        QVERIFY(!WindowEDIT::openInstance());
        // This runs the pending deleteLater, so the window is gone before the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor.isNull());
        // The next editor starts from the beginning.
        WindowEDIT* again = openEditor();
        QVERIFY(again->TFnaam()->text().isEmpty());
    }

    // Choosing "Bewerk Masker" again brings the open editor forward with its lines.
    void menuTwiceKeepsTheLines() {
        // UpdateDemo fills the command table from sGetCom, so the table can be compared after the
        // second menu call.
        WindowEDIT* first = openEditor();
        Declaraties::sGetCom = {"SET|INVNR|1", "NEXT"};
        first->UpdateDemo();
        // The window is lowered first, so the second call has to bring it back forward.
        first->lower();
        WindowEDIT* second = WindowEDIT::showFromMenu();
        QCOMPARE(second, first);
        // Opening from the menu empties sGetCom only when no editor is open. Here the existing
        // lines stay.
        QCOMPARE(Declaraties::sGetCom, (QStringList{"SET|INVNR|1", "NEXT"}));
        QCOMPARE(columnTexts(first->LBcommandos(), 1), Declaraties::sGetCom);
        QVERIFY(second->isVisible());
    }

    // The same through the main window's menu item "Bewerk Masker".
    void menuItemOfTheMainWindow() {
        // The main window is built on the stack. Its menu entry is looked up by object name, and a
        // missing entry fails the test.
        Hoofdscherm main;
        QAction* item = main.menuEntry("MENUeditMASK");
        QVERIFY(item);
        Declaraties::sGetCom = {"SET|INVNR|7"};
        // The first trigger opens the editor and empties sGetCom, as openEditor does. The second
        // trigger brings the same window forward with the new lines kept.
        item->trigger();
        QPointer<WindowEDIT> editor = WindowEDIT::openInstance();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QVERIFY(Declaraties::sGetCom.isEmpty());
        Declaraties::sGetCom = {"SET|INVNR|8", "NEXT"};
        item->trigger();
        QCOMPARE(WindowEDIT::openInstance(), editor.data());
        QCOMPARE(Declaraties::sGetCom, (QStringList{"SET|INVNR|8", "NEXT"}));
        // Closing the window empties sGetCom again, as in closingEmptiesTheCommandLines.
        closeAndDelete(editor);
        QVERIFY(Declaraties::sGetCom.isEmpty());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEdit)
#include "test_windowedit.moc"
