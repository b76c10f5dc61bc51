// The mask editor's command list wiring: clicks select, the arrows move the highlighted line and
// keep it highlighted, the context menu removes the clicked line, a drop reorders, and the
// plain-text editor hands the lines out and back.

#include "core/Declaraties.h"
#include "core/taalkeuze.h"
#include "editor/CommandTable.h"
#include "editor/WindowEDIT.h"
#include "fakedialogs.h"
#include "testsupport.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the WindowEDIT window through its buttons, slots and table with fake dialogs. The list
// itself lives in Declaraties::sGetCom and the chosen line in iSelregel; both are checked against
// what the table shows.
class TestWindowEditList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void arrowsMoveTheHighlightedLine();
    void arrowsNeedAHighlightedRow();
    void contextMenuOffersTwoItems();
    void removeTheClickedLine();
    void dropReorders_data();
    void dropReorders();
    void dropCanLandBelowARow();
    void plainTextEditorConfirmed();
    void plainTextEditorCancelled();
    void plainTextEditorEmptied();

private:
    void load(const QStringList& lines);
    void clickRow(int row);
    QStringList rowTexts() const;
    QList<int> highlightedRows() const;

    WindowEDIT* w = nullptr;
    FakeEditorDialogs* fake = nullptr;
};

// Picks Dutch, so the menu texts the tests pass by name, "Verwijder regel" and "Alles wissen", are
// the ones the window offers.
void TestWindowEditList::initTestCase() {
    Declaraties::sTaal = "NL";
    Functies::Taalkeuze();
}

void TestWindowEditList::init() {
    w = WindowEDIT::instance();
    // The window takes the fake through a unique_ptr; fake keeps a raw pointer to it, valid only
    // until the window is deleted in cleanup.
    auto dialogs = std::make_unique<FakeEditorDialogs>();
    fake = dialogs.get();
    w->setDialogs(std::move(dialogs));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestWindowEditList::cleanup() {
    // The editor deletes itself when it closes.
    QPointer<WindowEDIT> closing = w;
    w->close();
    // Runs the pending deleteLater at once, so the QPointer can prove the window is gone before
    // the next test calls instance() again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closing.isNull());
    w = nullptr;
}

// The table is rebuilt from the global list only by UpdateDemo, so every test goes through here to
// fill it.
void TestWindowEditList::load(const QStringList& lines) {
    Declaraties::sGetCom = lines;
    w->UpdateDemo();
}

void TestWindowEditList::clickRow(int row) {
    CommandTable* t = w->LBcommandos();
    // Column 1 holds the line text; the rectangle is in viewport coordinates, so the click is sent
    // to the viewport, not the table.
    const QRect r = t->visualItemRect(t->item(row, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

// Reads column 1 only; column 0 holds the two-digit line number.
QStringList TestWindowEditList::rowTexts() const {
    QStringList out;
    for (int r = 0; r < w->LBcommandos()->rowCount(); ++r)
        out << w->LBcommandos()->item(r, 1)->text();
    return out;
}

// The view's highlight is kept apart from iSelregel, and the arrows need both, so tests check each
// on its own.
QList<int> TestWindowEditList::highlightedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : w->LBcommandos()->selectionModel()->selectedRows())
        rows << i.row();
    return rows;
}

void TestWindowEditList::arrowsMoveTheHighlightedLine() {
    load({"a", "b", "c", "d"});
    clickRow(0);
    QCOMPARE(w->iSelregel, 0);
    // After each click, the line that was clicked first is highlighted one row lower: rows 1, 2,
    // then 3.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(w->BBdown(), Qt::LeftButton);
        QCOMPARE(highlightedRows(), QList<int>{i + 1});
    }
    QCOMPARE(Declaraties::sGetCom, (QStringList{"b", "c", "d", "a"}));
    QCOMPARE(rowTexts(), Declaraties::sGetCom);
    QCOMPARE(w->iSelregel, 3);
    // The last row goes no further down.
    QTest::mouseClick(w->BBdown(), Qt::LeftButton);
    QCOMPARE(Declaraties::sGetCom, (QStringList{"b", "c", "d", "a"}));

    // From bcda with "a" at row 3, up swaps it with "d", giving bcad, and the highlight follows to
    // row 2.
    QTest::mouseClick(w->BBup(), Qt::LeftButton);
    QCOMPARE(Declaraties::sGetCom, (QStringList{"b", "c", "a", "d"}));
    QCOMPARE(highlightedRows(), QList<int>{2});
    // Row 0 has no line above it, so up changes nothing and iSelregel stays 0.
    clickRow(0);
    QTest::mouseClick(w->BBup(), Qt::LeftButton);
    QCOMPARE(Declaraties::sGetCom, (QStringList{"b", "c", "a", "d"}));
    QCOMPARE(w->iSelregel, 0);
}

void TestWindowEditList::arrowsNeedAHighlightedRow() {
    load({"a", "b", "c"});
    // Before any click.
    QCOMPARE(w->iSelregel, -1);
    QTest::mouseClick(w->BBdown(), Qt::LeftButton);
    QTest::mouseClick(w->BBup(), Qt::LeftButton);
    QCOMPARE(Declaraties::sGetCom, (QStringList{"a", "b", "c"}));
    // After a rebuild the highlight is gone, and with it the arrows' target.
    clickRow(1);
    // The rebuild drops the highlight but leaves iSelregel at 1, as the check after Nieuw shows.
    w->UpdateDemo();
    QTest::mouseClick(w->BBdown(), Qt::LeftButton);
    QTest::mouseClick(w->BBup(), Qt::LeftButton);
    QCOMPARE(Declaraties::sGetCom, (QStringList{"a", "b", "c"}));
    // A new mask empties the list under a selection that names no line any more.
    w->Nieuw();
    QCOMPARE(w->iSelregel, 1);
    // The slots are called directly here, with iSelregel still 1 while the list is empty, so a
    // selection that names no line must make all three do nothing.
    w->BBdown_Action();
    w->BBup_Action();
    w->LBcommandos_ContextualMenuAction("Verwijder regel");
    QVERIFY(Declaraties::sGetCom.isEmpty());
}

void TestWindowEditList::contextMenuOffersTwoItems() {
    load({"a", "b"});
    QStringList offered;
    // The zero timer can only fill offered before the comparison if the menu runs its own event
    // loop; closing the menu lets the call on the next line return.
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (const QAction* a : menu->actions())
            offered << a->text();
        menu->close();
    });
    w->LBcommandos_ConstructContextualMenu(QPoint(5, 5));
    QCOMPARE(offered, (QStringList{"Verwijder regel", "Alles wissen"}));
    // Opening and closing the menu without choosing leaves the list as it was.
    QCOMPARE(Declaraties::sGetCom, (QStringList{"a", "b"}));
}

void TestWindowEditList::removeTheClickedLine() {
    load({"a", "b", "c", "d", "e"});
    clickRow(2);
    // Passing the clear-all text to this slot leaves all five lines.
    w->LBcommandos_ContextualMenuAction("Alles wissen");
    QCOMPARE(Declaraties::sGetCom.size(), 5);
    w->LBcommandos_ContextualMenuAction("Verwijder regel");
    QCOMPARE(Declaraties::sGetCom, (QStringList{"a", "b", "d", "e"}));
    // The numbers in column 0 are rebuilt after a removal: the four lines are 01 to 04.
    QCOMPARE(w->LBcommandos()->item(0, 0)->text(), QString("01"));
    QCOMPARE(w->LBcommandos()->item(3, 0)->text(), QString("04"));
    // iSelregel still names row 2: the line that moved up into it goes next.
    w->LBcommandos_ContextualMenuAction("Verwijder regel");
    QCOMPARE(Declaraties::sGetCom, (QStringList{"a", "b", "e"}));
    // With iSelregel at 2, the first call removes "e" from abe; the second finds no row 2 in ab
    // and changes nothing.
    w->LBcommandos_ContextualMenuAction("Verwijder regel");
    w->LBcommandos_ContextualMenuAction("Verwijder regel");
    QCOMPARE(Declaraties::sGetCom, (QStringList{"a", "b"}));
    QCOMPARE(rowTexts(), Declaraties::sGetCom);
    // The first and the last row.
    clickRow(1);
    w->LBcommandos_ContextualMenuAction("Verwijder regel");
    clickRow(0);
    w->LBcommandos_ContextualMenuAction("Verwijder regel");
    QVERIFY(Declaraties::sGetCom.isEmpty());
    QCOMPARE(w->LBcommandos()->rowCount(), 0);
}

// Unlike dropLine's to, landsBefore counts rows of the list before the move: the line goes in
// front of that row, and 5 means after the last row.
void TestWindowEditList::dropReorders_data() {
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("landsBefore");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("d up before b") << 3 << 1 << QStringList{"a", "d", "b", "c", "e"};
    QTest::newRow("b down before e") << 1 << 4 << QStringList{"a", "c", "d", "b", "e"};
    QTest::newRow("first to the end") << 0 << 5 << QStringList{"b", "c", "d", "e", "a"};
    QTest::newRow("last to the top") << 4 << 0 << QStringList{"e", "a", "b", "c", "d"};
    QTest::newRow("on itself") << 2 << 2 << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("just below itself") << 2 << 3 << QStringList{"a", "b", "c", "d", "e"};
}

void TestWindowEditList::dropReorders() {
    QFETCH(int, dragged);
    QFETCH(int, landsBefore);
    QFETCH(QStringList, expected);
    load({"a", "b", "c", "d", "e"});
    clickRow(dragged);
    // Emits the table's reorder signal directly, with the target first, so the window's own
    // handling is tested without a mouse drag.
    Q_EMIT w->LBcommandos()->rowsReordered(landsBefore, dragged);
    QCOMPARE(Declaraties::sGetCom, expected);
    QCOMPARE(rowTexts(), expected);
    // The moved line is selected where it landed, and the arrows move it from there.
    const int landed = landsBefore > dragged ? landsBefore - 1 : landsBefore;
    const bool moved = landed != dragged;
    // When nothing moved, the selection stays on the clicked row.
    QCOMPARE(w->iSelregel, moved ? landed : dragged);
    if (moved) {
        QCOMPARE(highlightedRows(), QList<int>{landed});
        QCOMPARE(w->LBcommandos()->item(landed, 1)->text(),
                 QStringList({"a", "b", "c", "d", "e"})[dragged]);
    }
}

void TestWindowEditList::dropCanLandBelowARow() {
    // In overwrite mode Qt reports every drop on a row as "on" it, never below it, so a line
    // dragged down could not be put after the last line of a full list.
    QVERIFY(!w->LBcommandos()->dragDropOverwriteMode());
}

void TestWindowEditList::plainTextEditorConfirmed() {
    // The list starts with an empty line, has one in the middle, and ends with a line of two
    // spaces.
    load({"", "SET|INVCUR|EUR", "", "NEXT", "  "});
    fake->onEdit = [](WindowEditor& e) {
        // The editor widget shows LF line ends, where the text handed to it, checked below, has CR
        // LF, and the leading empty line is gone.
        QCOMPARE(e.text(), QString("SET|INVCUR|EUR\n\nNEXT\n  "));
        e.TAedit()->appendPlainText("ADDROW");
        e.PBok_Action();
    };
    QTest::mouseClick(w->PBeditor(), Qt::LeftButton);
    QCOMPARE(fake->editorTexts, QStringList{"SET|INVCUR|EUR\r\n\r\nNEXT\r\n  "});
    // On confirm the empty line is dropped, the line of spaces is kept, and the appended line
    // comes last.
    QCOMPARE(Declaraties::sGetCom, (QStringList{"SET|INVCUR|EUR", "NEXT", "  ", "ADDROW"}));
    QCOMPARE(rowTexts().size(), 4);
    // sTEMP holds the confirmed text with each line end as a lone CR and keeps the empty line that
    // sGetCom dropped.
    QCOMPARE(Declaraties::sTEMP, QString("SET|INVCUR|EUR\r\rNEXT\r  \rADDROW"));

    // Unchanged text comes back as the same lines.
    fake->onEdit = [](WindowEditor& e) { e.PBok_Action(); };
    const QStringList before = Declaraties::sGetCom;
    w->PBeditor_Action();
    QCOMPARE(Declaraties::sGetCom, before);
}

void TestWindowEditList::plainTextEditorCancelled() {
    load({"a", "b"});
    // Starting at true shows that cancelling sets bOK to false itself.
    Declaraties::bOK = true; // left over from an earlier hand-off
    fake->onEdit = [](WindowEditor& e) {
        e.TAedit()->setPlainText("x");
        e.PBannuleren_Action();
    };
    w->PBeditor_Action();
    QVERIFY(!Declaraties::bOK);
    // The "x" typed before cancelling never reaches the list.
    QCOMPARE(Declaraties::sGetCom, (QStringList{"a", "b"}));
}

void TestWindowEditList::plainTextEditorEmptied() {
    load({"a", "b"});
    fake->onEdit = [](WindowEditor& e) {
        // An empty confirmed text is not taken as a cancel: it empties the list and the table.
        e.TAedit()->clear();
        e.PBok_Action();
    };
    w->PBeditor_Action();
    QVERIFY(Declaraties::sGetCom.isEmpty());
    QCOMPARE(w->LBcommandos()->rowCount(), 0);
}

BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEditList)
#include "test_windowedit_list.moc"
