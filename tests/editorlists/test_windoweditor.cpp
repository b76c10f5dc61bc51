// The plain-text command editor: the hand-off of the command lines and back, its context menu on
// the text area's own character positions, and the keys and buttons that do or do not close it.

#include "core/Declaraties.h"
#include "core/taalkeuze.h"
#include "editor/WindowEditor.h"
#include "editor/commandlist.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

class TestWindowEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void shape();
    void roundTripUnchanged_data();
    void roundTripUnchanged();
    void typedLineBreaksComeBackAsCrLf();
    void cancelAndCloseBoxLeaveTheHandOffAlone();
    void enterAndEscapeDoNotClose();
    void contextMenuItems();
    void contextMenu_data();
    void contextMenu();
    void captionsFollowTheLanguage();
    void growsWithTheWindow();
    void modalHandOff();
};

// Runs once before all tests: with Dutch chosen here, the menu items and captions checked below
// are the Dutch texts, and captionsFollowTheLanguage switches back to "NL" when it is done.
void TestWindowEditor::initTestCase() {
    Declaraties::sTaal = "NL";
    Functies::Taalkeuze();
}

// Runs before every test, so each test starts with bOK false and sTEMP set to a marker that only
// an OK hand-off overwrites; a test can then tell that cancel, close or a key left both alone.
void TestWindowEditor::init() {
    Declaraties::bOK = false;
    Declaraties::sTEMP = "unchanged";
}

void TestWindowEditor::shape() {
    WindowEditor w;
    QCOMPARE(w.windowTitle(), QString("Editor"));
    // The default size is 816 by 594; growsWithTheWindow measures its offsets from these numbers.
    QCOMPARE(w.size(), QSize(816, 594));
    QCOMPARE(w.minimumSize(), QSize(64, 64));
    QVERIFY(w.findChild<QPlainTextEdit*>("TAedit"));
    // The text area starts at x 9 and is 799 wide, so its right edge is at 808, 8 pixels from the
    // 816-wide window; it ends at y 62 + 521 = 583, 11 above the bottom.
    QCOMPARE(w.findChild<QPlainTextEdit*>("TAedit")->geometry(), QRect(9, 62, 799, 521));
    // Cancel spans 695 to 796 and OK spans 564 to 665, both at the top right of the window; OK
    // sits 30 pixels to the left of Cancel.
    QCOMPARE(w.findChild<QPushButton*>("PBannuleren")->geometry(), QRect(695, 12, 101, 30));
    QCOMPARE(w.findChild<QPushButton*>("PBok")->geometry(), QRect(564, 12, 101, 30));
    QCOMPARE(w.findChild<QLabel*>("LBinfo")->text(), QString());
    // With Tab moving focus, a tab key never lands in the command text as a character.
    QVERIFY(w.TAedit()->tabChangesFocus());
    // Neither button is default or auto-default, so Return in the dialog has no button to press;
    // enterAndEscapeDoNotClose relies on this.
    QVERIFY(!w.PBok()->isDefault() && !w.PBok()->autoDefault());
    QVERIFY(!w.PBannuleren()->isDefault() && !w.PBannuleren()->autoDefault());
}

// Each row gives the lines handed to the editor and the lines expected after OK and
// splitFromEditor: a truly empty line is dropped, but a line of spaces, repeated lines, a
// non-breaking space, non-ASCII letters and trailing spaces all come back as they were.
void TestWindowEditor::roundTripUnchanged_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("back");
    QTest::newRow("plain") << QStringList{"SET|INVCUR|EUR", "GET|INVNR|RIGHTFROM|Nr:", "NEXT"}
                           << QStringList{"SET|INVCUR|EUR", "GET|INVNR|RIGHTFROM|Nr:", "NEXT"};
    QTest::newRow("empty line dropped")
        << QStringList{"SET|A|b", "", "NEXT"} << QStringList{"SET|A|b", "NEXT"};
    QTest::newRow("blanks, repeats, non-breaking space, non-ASCII")
        << QStringList{"   ", "NEXT", "NEXT", QString("SEARCH|Bel\u00f8b\u00a0\u20ac ")}
        << QStringList{"   ", "NEXT", "NEXT", QString("SEARCH|Bel\u00f8b\u00a0\u20ac ")};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
}

void TestWindowEditor::roundTripUnchanged() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, back);
    WindowEditor w;
    const QString joined = commandlist::joinForEditor(lines);
    w.setText(joined);
    // The text area shows each CR LF as one line break, so its block count is the number of CR LF
    // plus one; "plain" joins three lines with two CR LF and shows 3 blocks, and an empty text
    // still holds one block, hence the qMax.
    QCOMPARE(w.TAedit()->blockCount(), qMax(1, int(joined.count("\r\n")) + 1));
    w.show();
    // A real mouse click on OK must hide the dialog as Accepted and write the text back.
    QTest::mouseClick(w.PBok(), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(Declaraties::bOK);
    // OK turns the text area's own line breaks back into CR LF, so the text handed back equals the
    // text handed in, character for character.
    QCOMPARE(Declaraties::sTEMP, joined);
    QCOMPARE(commandlist::splitFromEditor(Declaraties::sTEMP), back);
}

// Return and Enter typed into the text area both insert a line break rather than closing. The text
// comes back with CR LF after each line, including the one after NEXT, and splitFromEditor drops
// that last empty piece, giving two lines.
void TestWindowEditor::typedLineBreaksComeBackAsCrLf() {
    WindowEditor w;
    w.show();
    w.TAedit()->setFocus();
    QTest::keyClicks(w.TAedit(), "SET|A|1");
    QTest::keyClick(w.TAedit(), Qt::Key_Return);
    QTest::keyClicks(w.TAedit(), "NEXT");
    QTest::keyClick(w.TAedit(), Qt::Key_Enter);
    QVERIFY(w.isVisible());
    // Calls the OK slot directly; it makes the same hand-off as the click in roundTripUnchanged.
    w.PBok_Action();
    QCOMPARE(Declaraties::sTEMP, QString("SET|A|1\r\nNEXT\r\n"));
    QCOMPARE(commandlist::splitFromEditor(Declaraties::sTEMP), (QStringList{"SET|A|1", "NEXT"}));
}

// Two separate editors: one left with Cancel, one closed through the window, each after its text
// was edited. Neither may set bOK or touch sTEMP, which keeps init's "unchanged".
void TestWindowEditor::cancelAndCloseBoxLeaveTheHandOffAlone() {
    {
        WindowEditor w;
        w.setText("NEXT");
        w.show();
        w.TAedit()->setPlainText("iets anders");
        QTest::mouseClick(w.PBannuleren(), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }
    {
        WindowEditor w;
        w.show();
        w.TAedit()->setPlainText("nog iets");
        // close() returning true means an edited editor does not refuse to close.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
    }
    QVERIFY(!Declaraties::bOK);
    QCOMPARE(Declaraties::sTEMP, QString("unchanged"));
}

void TestWindowEditor::enterAndEscapeDoNotClose() {
    WindowEditor w;
    w.setText("NEXT");
    w.show();
    // Waits until the window is really shown, so the key clicks reach a live window.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The same three keys go to the dialog itself and to each button. Escape would reject a plain
    // QDialog, and Return or Enter would press a default button; the editor must stay open in all
    // nine cases.
    for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.PBok()),
                            static_cast<QWidget*>(w.PBannuleren())}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QVERIFY(w.isVisible());
    }
    QVERIFY(!Declaraties::bOK);
    // The text is still "NEXT", so the Return and Enter keys sent to the buttons did not reach the
    // text area.
    QCOMPARE(w.text(), QString("NEXT"));
}

void TestWindowEditor::contextMenuItems() {
    WindowEditor w;
    QMenu menu;
    // ConstructContextualMenu adds its items to the menu it is given.
    w.TAedit_ConstructContextualMenu(&menu);
    QStringList texts;
    for (const QAction* a : menu.actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{"Kopieren", "Knippen", "Plakken"}));
    // Made afresh on every request.
    QMenu again;
    // Filled into a second, empty menu, the items again number exactly three.
    w.TAedit_ConstructContextualMenu(&again);
    QCOMPARE(again.actions().size(), 3);
}

void TestWindowEditor::contextMenu_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("clipboard"); // null: the clipboard holds no text
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedClipboard");
    QTest::addColumn<int>("expectedCursor"); // -1: not looked at

    // Positions count QString characters, and "\n" counts as one: in "SET|A|1\nNEXT", "A" is at 4,
    // the break at 7 and "N" at 8, 12 characters in all. So 7 with length 5 selects "\nNEXT", and
    // pasting "BACK\n" at 8 leaves the cursor at 8 + 5 = 13.
    const QString two = "SET|A|1\nNEXT";
    QTest::newRow("copy selection") << two << 4 << 1 << "x"
                                    << "Kopieren" << two << "A" << -1;
    QTest::newRow("copy across the line break") << two << 6 << 3 << "x"
                                                << "Kopieren" << two << "1\nN" << -1;
    // Copy with nothing selected empties the clipboard, while cut with nothing selected below
    // keeps "x" on the clipboard.
    QTest::newRow("copy nothing selected") << two << 2 << 0 << "x"
                                           << "Kopieren" << two << "" << -1;
    QTest::newRow("cut selection") << two << 7 << 5 << "x"
                                   << "Knippen"
                                   << "SET|A|1"
                                   << "\nNEXT" << 7;
    QTest::newRow("cut nothing selected") << two << 3 << 0 << "x"
                                          << "Knippen" << two << "x" << -1;
    QTest::newRow("paste at the cursor") << two << 8 << 0 << "BACK\n"
                                         << "Plakken"
                                         << "SET|A|1\nBACK\nNEXT"
                                         << "BACK\n"
                                         << 13;
    // Pasting "INVNR" over the "A" at 4 leaves the cursor after it, at 4 + 5 = 9.
    QTest::newRow("paste over a selection") << two << 4 << 1 << "INVNR"
                                            << "Plakken"
                                            << "SET|INVNR|1\nNEXT"
                                            << "INVNR" << 9;
    // The clipboard keeps its CR LF, but the text area holds one break, so the cursor ends at 6
    // ("ENDIF" plus one break), not 7.
    QTest::newRow("paste CR LF text") << two << 0 << 0 << "ENDIF\r\n"
                                      << "Plakken"
                                      << "ENDIF\nSET|A|1\nNEXT"
                                      << "ENDIF\r\n"
                                      << 6;
    // The selection 3 to 7 is "|A|1"; an empty clipboard still removes it, leaving "SET\nNEXT"
    // with the cursor at 3.
    QTest::newRow("paste empty clipboard over a selection")
        << two << 3 << 4 << QString() << "Plakken"
        << "SET\nNEXT"
        << "" << 3;
    // An item text the handler does not know, and an empty one, change neither the text nor the
    // clipboard.
    QTest::newRow("other item") << two << 0 << 3 << "x"
                                << "Alles wissen" << two << "x" << -1;
    QTest::newRow("no item") << two << 0 << 3 << "x"
                             << "" << two << "x" << -1;
    // Each of these letters and the euro sign is one UTF-16 character, so the positions match the
    // text area's: cutting 2 to 4 removes the third letter and "|", and the cursor ends at 2.
    QTest::newRow("non-ASCII positions")
        << QString("\u00c6\u00d8\u00c5|\u20ac") << 2 << 2 << "x"
        << "Knippen" << QString("\u00c6\u00d8\u20ac") << QString("\u00c5|") << 2;
}

void TestWindowEditor::contextMenu() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, clipboard);
    QFETCH(QString, item);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedClipboard);
    QFETCH(int, expectedCursor);

    // The clipboard is the application's shared one, so every row sets or clears it first and no
    // row sees text left by the one before.
    QClipboard* cb = QGuiApplication::clipboard();
    if (clipboard.isNull())
        cb->clear();
    else
        cb->setText(clipboard);

    WindowEditor w;
    w.setText(text);
    QTextCursor c = w.TAedit()->textCursor();
    // Anchors at start and moves the position with KeepAnchor, which selects exactly the given
    // length; length 0 only places the cursor.
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    w.TAedit()->setTextCursor(c);

    // Calls the action handler with the item text directly, so texts that no menu shows, such as
    // "" and "Alles wissen", can be fed to it too.
    w.TAedit_ContextualMenuAction(item);

    QCOMPARE(w.text(), expectedText);
    QCOMPARE(cb->text(), expectedClipboard);
    // The cursor is only checked where the row gives one; there the action must also leave nothing
    // selected.
    if (expectedCursor >= 0) {
        QCOMPARE(w.TAedit()->textCursor().position(), expectedCursor);
        QVERIFY(!w.TAedit()->textCursor().hasSelection());
    }
}

// The captions of an editor that is already open follow the language switch at once, without
// making a new window.
void TestWindowEditor::captionsFollowTheLanguage() {
    WindowEditor w;
    QCOMPARE(w.PBok()->text(), QString("OK"));
    QCOMPARE(w.PBannuleren()->text(), QString("Annuleren"));
    Declaraties::sTaal = "DK";
    Functies::Taalkeuze();
    QCOMPARE(w.PBok()->text(), QString("Okay"));
    QCOMPARE(w.PBannuleren()->text(), QString("Afbestille"));
    // Sets Dutch back, so the tests after this one see the same captions as before.
    Declaraties::sTaal = "NL";
    Functies::Taalkeuze();
}

void TestWindowEditor::growsWithTheWindow() {
    WindowEditor w;
    // 200 wider and 100 higher than the default 816 by 594.
    w.resize(1016, 694);
    w.show();
    // The text area keeps its top-left corner at 9, 62 and grows by the full 200 by 100, from 799
    // by 521 to 999 by 621.
    QCOMPARE(w.TAedit()->geometry(), QRect(9, 62, 999, 621));
    // Both buttons move 200 to the right (OK 564 to 764, Cancel 695 to 895) and keep their top and
    // size.
    QCOMPARE(w.PBok()->geometry(), QRect(764, 12, 101, 30));
    QCOMPARE(w.PBannuleren()->geometry(), QRect(895, 12, 101, 30));
}

void TestWindowEditor::modalHandOff() {
    // Starts true so the check inside the modal loop shows that editModal clears bOK before the
    // user can act.
    Declaraties::bOK = true; // left over from an earlier hand-off
    QString shown;
    // editModal blocks in a modal loop, so the test's actions are queued with a zero timer that
    // fires inside that loop. If the active modal widget is not an editor, the lambda does nothing
    // and the checks after editModal fail.
    QTimer::singleShot(0, [&shown] {
        auto* editor = qobject_cast<WindowEditor*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        shown = editor->text();
        QVERIFY(!Declaraties::bOK);
        // appendPlainText adds "NEXT" as a new paragraph after "BACK", which becomes one more CR
        // LF in the hand-off.
        editor->TAedit()->appendPlainText("NEXT");
        editor->PBok()->click();
    });
    WindowEditor::editModal(nullptr, "SET|A|1\r\nBACK");
    // The CR LF handed in is shown as a single "\n" in the text area.
    QCOMPARE(shown, QString("SET|A|1\nBACK"));
    QVERIFY(Declaraties::bOK);
    QCOMPARE(Declaraties::sTEMP, QString("SET|A|1\r\nBACK\r\nNEXT"));
}

BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEditor)
#include "test_windoweditor.moc"
