// The command builder in the mask editor: choosing commands, typing and adding lines, changing a
// stored line, and filling fields by clicking in the sample.

#include "core/Declaraties.h"
#include "editor/CommandTable.h"
#include "editor/ContainerAnalyse.h"
#include "editor/WindowEDIT.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace {

// Stands in for the editor's dialogs so no test waits on a user: every file choice comes back
// empty, and each message is collected for cleanup() to check instead of being shown.
class QuietDialogs : public EditorDialogs {
public:
    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    // Appends the text in the order the messages were raised, so a failing cleanup lists them all.
    void message(QWidget*, const QString& text) override { messages << text; }
    QStringList messages;
};

// A user's pick of a row: the pop-up selects it and reports the choice, also when the row was
// already the chosen one (then Qt reports no change of index).
void pick(QComboBox* box, const QString& row) {
    // findText gives -1 when no row has that exact text; the failure then names the missing row.
    const int i = box->findText(row);
    QVERIFY2(i >= 0, qPrintable(row));
    box->setCurrentIndex(i);
    Q_EMIT box->activated(i);
}

// The texts of all rows in order, used to count the sub-commands a command offers.
QStringList rows(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The line a row of the command list shows, without its indent.
QString listed(const QTableWidget* table, int row) {
    // Column 1 holds the line text; a row without an item gives an empty string, so the comparison
    // fails rather than dereferencing null.
    const QTableWidgetItem* item = table->item(row, 1);
    return item ? item->text().trimmed() : QString();
}

} // namespace

class TestBuilderWindow : public QObject {
    Q_OBJECT

    WindowEDIT* w = nullptr;
    QuietDialogs* dialogs = nullptr;

    // Finds a control by object name anywhere under the window; a missing name ends the whole run
    // at once instead of letting a test use a null pointer.
    template <typename T> T* child(const char* name) {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }

    // Gives focus with the reason a click would give, then waits, since focus arrives through
    // events and only reaches an active window.
    void focusOn(QWidget* field) {
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
    }

    // Clears the field before typing, so the text replaces what was there. An editable combo box
    // gets its keys through its line edit; any other widget passed here is taken as a QLineEdit.
    void typeInto(QWidget* field, const QString& text) {
        if (auto* box = qobject_cast<QComboBox*>(field)) {
            box->setEditText(QString());
            QTest::keyClicks(box->lineEdit(), text);
        } else {
            auto* edit = static_cast<QLineEdit*>(field);
            edit->clear();
            QTest::keyClicks(edit, text);
        }
    }

    void doubleClickRow(int row) {
        auto* table = child<QTableWidget>("LBcommandos");
        QVERIFY(table->item(row, 1));
        // Aims at the middle of the line's cell in column 1, in viewport coordinates, which is
        // where QTest delivers the mouse events.
        const QPoint at = table->visualItemRect(table->item(row, 1)).center();
        // What a user's double click delivers: press, release, double click, release (QTest's
        // double click alone is only the third).
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    }

    // A click on the canvas at the cell of column (from 1) and line (from 1), as the view shows
    // the sample now.
    void clickSample(qint64 column, qint64 line) {
        ContainerAnalyse* view = w->ContainerAnalyse1();
        const QPoint at(int(12 + 6 * (column - 1) + 3 + view->XScroll),
                        int(12 * (line - 1) + 6 + view->YScroll));
        // A point outside the canvas would land on another widget, so it fails the test instead.
        QVERIFY2(view->CV()->rect().contains(at), "cell not in view");
        QTest::mouseClick(view->CV(), Qt::LeftButton, {}, at);
    }

    // Replaces the shared command lines and redraws the editor; the list must then show one row
    // per line.
    void setLines(const QStringList& lines) {
        Declaraties::sGetCom = lines;
        w->UpdateDemo();
        QCOMPARE(w->LBcommandos()->rowCount(), lines.size());
    }

private Q_SLOTS:
    // The command lines are shared state, so they are emptied before the window is opened to show
    // them.
    void init() {
        Declaraties::sGetCom.clear();
        w = WindowEDIT::instance();
        auto d = std::make_unique<QuietDialogs>();
        // The pointer is kept before ownership moves into the window, so cleanup() can still read
        // the collected messages.
        dialogs = d.get();
        w->setDialogs(std::move(d));
        w->show();
        w->activateWindow();
        // Focus and key clicks only reach a window that is active, so each test starts from one.
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    void cleanup() {
        // Nothing here asks the user anything.
        QCOMPARE(dialogs->messages, QStringList());
        w->close();
        // Runs the deletions that closing queued, so the check below sees the window gone and the
        // next init() gets a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!WindowEDIT::openInstance());
        // Emptied again so lines added here cannot reach the next test.
        Declaraties::sGetCom.clear();
    }

    void choosingCommands() {
        auto* code = child<QComboBox>("PMcode");
        auto* sub = child<QComboBox>("PMsubcode");
        pick(code, "GET");
        QVERIFY(sub->isVisible());
        // The builder stacks its fields 32 px apart under the command box, so a shown field moves
        // up into the row a hidden one leaves.
        QCOMPARE(sub->y(), code->y() + 32);
        QCOMPARE(sub->currentIndex(), -1);
        QCOMPARE(rows(sub).size(), 12);
        QVERIFY(!child<QComboBox>("CBvariabele")->isVisible());

        pick(sub, "MID");
        QVERIFY(child<QComboBox>("CBvariabele")->isVisible());
        QCOMPARE(child<QComboBox>("CBvariabele")->y(), sub->y() + 32);
        QCOMPARE(child<QLabel>("LBgetal1")->text(), "vanaf");
        QCOMPARE(child<QLabel>("LBgetal2")->text(), "lengte");
        QCOMPARE(child<QLineEdit>("TFgetal2")->y(), sub->y() + 64);

        // A value typed for MID must survive the switch to LEFT, which shows only the first number
        // field, under a new label.
        typeInto(child<QLineEdit>("TFgetal1"), "12");
        pick(sub, "LEFT");
        QVERIFY(!child<QLineEdit>("TFgetal2")->isVisible());
        QCOMPARE(child<QLabel>("LBgetal1")->text(), "Tot kolom");
        QCOMPARE(child<QLineEdit>("TFgetal1")->text(), "12");

        pick(code, "SUBSTITUTE");
        QVERIFY(!sub->isVisible());
        QCOMPARE(child<QLabel>("LBtext")->text(), "Oud");
        QCOMPARE(child<QLineEdit>("TFtext2")->y(), code->y() + 96);
        pick(code, "NEXT");
        for (const char* name : {"CBvariabele", "TFtext", "TFtext2", "TFgetal1", "PMsubcode"})
            QVERIFY2(!child<QWidget>(name)->isVisible(), name);
        // Hiding the sub-commands for NEXT leaves their 12 rows in place.
        QCOMPARE(rows(sub).size(), 12);
    }

    void choosingTheCurrentRowAgain() {
        auto* code = child<QComboBox>("PMcode");
        auto* sub = child<QComboBox>("PMsubcode");
        // The editor opens on SET; choosing SET again shows its fields.
        QCOMPARE(code->currentText(), "SET");
        pick(code, "SET");
        QVERIFY(child<QComboBox>("CBvariabele")->isVisible());
        QVERIFY(child<QLineEdit>("TFtext")->isVisible());

        pick(code, "GET");
        pick(sub, "LEFT");
        QVERIFY(child<QLineEdit>("TFgetal1")->isVisible());
        // The same command again refills the sub-commands with none chosen.
        pick(code, "GET");
        QCOMPARE(sub->currentIndex(), -1);
        QVERIFY(!child<QLineEdit>("TFgetal1")->isVisible());
        // And the same sub-command again lays it out again, keeping what was typed.
        pick(sub, "LEFT");
        typeInto(child<QComboBox>("CBvariabele"), "INVNR");
        pick(sub, "LEFT");
        QVERIFY(child<QLineEdit>("TFgetal1")->isVisible());
        QCOMPARE(child<QComboBox>("CBvariabele")->currentText(), "INVNR");
        // An index of -1 means the kept text is typed text, not one of the box's rows.
        QCOMPARE(child<QComboBox>("CBvariabele")->currentIndex(), -1);
    }

    void aRealPopUpPick() {
        auto* code = child<QComboBox>("PMcode");
        code->showPopup();
        QAbstractItemView* view = code->view();
        QTRY_VERIFY(view->isVisible());
        // The pop-up ignores a release that follows its opening too closely.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // Row 0 is SET, as the check after the click shows.
        const QRect r = view->visualRect(code->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(code->currentText(), "SET");
        QVERIFY(child<QLineEdit>("TFtext")->isVisible());
    }

    void typingAndAdding() {
        auto* code = child<QComboBox>("PMcode");
        auto* sub = child<QComboBox>("PMsubcode");
        auto* add = child<QPushButton>("PBadd");
        pick(code, "SET");
        typeInto(child<QComboBox>("CBvariabele"), "INVNR");
        typeInto(child<QLineEdit>("TFtext"), "2024");
        // Adding clears the value but keeps the variable, ready for the next line.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom, QStringList{"SET|INVNR|2024"});
        QCOMPARE(child<QLineEdit>("TFtext")->text(), "");
        QCOMPARE(child<QComboBox>("CBvariabele")->currentText(), "INVNR");
        QCOMPARE(w->LBcommandos()->rowCount(), 1);
        QCOMPARE(listed(w->LBcommandos(), 0), "SET|INVNR|2024");

        pick(code, "GET");
        pick(sub, "LEFT");
        typeInto(child<QLineEdit>("TFgetal1"), "10");
        QTest::mouseClick(add, Qt::LeftButton);
        // The first add resets the number to "0", so the second add stores a line with 0.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom.mid(1),
                 (QStringList{"GET|INVNR|LEFT|10", "GET|INVNR|LEFT|0"}));
        QCOMPARE(child<QLineEdit>("TFgetal1")->text(), "0");

        // No sub-command chosen: nothing is added, and the focus target is dropped.
        pick(code, "IF");
        // Set directly to show that a failed add also drops the field waiting for sample clicks.
        w->sFocus = "TEXT";
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom.size(), 3);
        QCOMPARE(w->sFocus, "");
        QCOMPARE(w->LBcommandos()->rowCount(), 3);
    }

    // The list follows its lines: an added line and a changed one are scrolled into view and
    // selected, and the arrows then move that line.
    void theListFollowsAddedAndChangedLines() {
        auto* code = child<QComboBox>("PMcode");
        auto* add = child<QPushButton>("PBadd");
        CommandTable* list = w->LBcommandos();
        QStringList many;
        // Forty lines fill more than the visible part of the list, so following a line needs
        // scrolling.
        for (int i = 1; i <= 40; ++i)
            many << QString("SET|V%1|%1").arg(i);
        setLines(many);
        // True only when the whole cell of the row lies inside the viewport.
        const auto shown = [list](int row) {
            return list->viewport()->rect().contains(list->visualItemRect(list->item(row, 1)));
        };
        QVERIFY(!shown(39)); // the list holds far fewer rows than 40

        pick(code, "NEXT");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom.size(), 41);
        // The appended line is row 40 (rows count from 0), and the selected-line index follows it,
        // which the arrow buttons work on.
        QCOMPARE(list->currentRow(), 40);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(list->selectionModel()->selectedRows().first().row(), 40);
        QVERIFY(shown(40));
        QCOMPARE(w->iSelregel, 40);
        // The arrows move the line that was just added.
        QTest::mouseClick(w->BBup(), Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom[39], "NEXT");
        QCOMPARE(list->currentRow(), 39);

        // A change of the first line brings it back into view, selected.
        doubleClickRow(39);
        list->scrollToTop();
        w->iRowchange = 2;
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom[2], "NEXT");
        QCOMPARE(list->currentRow(), 2);
        QVERIFY(shown(2));
        list->scrollToTop();
        // Change mode again, this time on row 0 with the list scrolled to the bottom, so the add
        // must scroll back up.
        doubleClickRow(0);
        list->scrollToBottom();
        QVERIFY(!shown(0));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(shown(0));

        // Nothing composed: nothing added, nothing to follow.
        pick(code, "IF");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom.size(), 41);
        QVERIFY(list->selectionModel()->selectedRows().isEmpty());
    }

    // Tab leaves the command list for the next control instead of walking its cells.
    void tabLeavesTheList() {
        setLines({"NEXT", "BACK"});
        CommandTable* list = w->LBcommandos();
        // Column 0 is current, so a Tab that walked the cells would move it to column 1.
        list->setCurrentCell(0, 0);
        focusOn(list);
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());
        QCOMPARE(list->currentColumn(), 0);
        // The variables table is set up the same way.
        QVERIFY(!w->LBvariabelen()->tabKeyNavigation());
    }

    void doubleClickChangeAndAdd() {
        auto* code = child<QComboBox>("PMcode");
        auto* sub = child<QComboBox>("PMsubcode");
        auto* add = child<QPushButton>("PBadd");
        // The last line is lower case, as a user could type it by hand.
        setLines({"SET|A|1", "GET|B|LEFT|5", "NEXT", "set|c|lower"});

        // A double click loads the line's parts into the builder and turns the add button into the
        // change button.
        doubleClickRow(1);
        QCOMPARE(add->text(), "Wijzigen");
        QCOMPARE(code->currentText(), "GET");
        QCOMPARE(sub->currentText(), "LEFT");
        QVERIFY(child<QLineEdit>("TFgetal1")->isVisible());
        QCOMPARE(child<QComboBox>("CBvariabele")->currentText(), "B");
        QCOMPARE(child<QLineEdit>("TFgetal1")->text(), "5");
        typeInto(child<QLineEdit>("TFgetal1"), "7");
        // The change replaces row 1 in place and ends change mode.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom,
                 (QStringList{"SET|A|1", "GET|B|LEFT|7", "NEXT", "set|c|lower"}));
        QCOMPARE(add->text(), "Toevoegen");
        QCOMPARE(listed(w->LBcommandos(), 1), "GET|B|LEFT|7");

        // A hand-typed lower-case SET line while SET is not chosen, then one while it is.
        doubleClickRow(3);
        QCOMPARE(code->currentText(), "SET");
        QVERIFY(child<QLineEdit>("TFtext")->isVisible());
        QCOMPARE(child<QComboBox>("CBvariabele")->currentText(), "c");
        QCOMPARE(child<QLineEdit>("TFtext")->text(), "lower");
        // Row 0 is also a SET line, so SET is already the chosen command this time.
        doubleClickRow(0);
        QVERIFY(child<QLineEdit>("TFtext")->isVisible());
        QCOMPARE(child<QComboBox>("CBvariabele")->currentText(), "A");
        QCOMPARE(child<QLineEdit>("TFtext")->text(), "1");
        typeInto(child<QLineEdit>("TFtext"), "2");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom.first(), "SET|A|2");
        QCOMPARE(Declaraties::sGetCom.size(), 4);

        // The next line is appended again.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom.size(), 5);
    }

    void aLineTheBuilderCannotReadKeepsTheBuilder() {
        auto* code = child<QComboBox>("PMcode");
        auto* add = child<QPushButton>("PBadd");
        // The builder cannot lay out the CONVERT line, so the double click only enters change
        // mode, keeping the SEARCH fields already filled, and the change writes them over row 0.
        setLines({"CONVERT|A|DATE|DD-MM-YYYY", "NEXT"});
        pick(code, "SEARCH");
        typeInto(child<QLineEdit>("TFtext"), "Totaal");
        doubleClickRow(0);
        QCOMPARE(add->text(), "Wijzigen");
        QCOMPARE(code->currentText(), "SEARCH");
        QCOMPARE(child<QLineEdit>("TFtext")->text(), "Totaal");
        QVERIFY(child<QLineEdit>("TFtext")->isVisible());
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom, (QStringList{"SEARCH|Totaal", "NEXT"}));
    }

    void aChangeOutsideTheListAppends() {
        auto* code = child<QComboBox>("PMcode");
        auto* add = child<QPushButton>("PBadd");
        setLines({"NEXT", "BACK", "ADDROW"});
        doubleClickRow(2);
        QCOMPARE(code->currentText(), "ADDROW");
        // The list shrinks before the change is added.
        setLines({"NEXT"});
        pick(code, "SET");
        typeInto(child<QComboBox>("CBvariabele"), "X");
        typeInto(child<QLineEdit>("TFtext"), "Y");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom, (QStringList{"NEXT", "SET|X|Y"}));
        QCOMPARE(add->text(), "Toevoegen");
        QVERIFY(!w->bWijzig);
        // Out of change mode, a second click appends again.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom.size(), 3);
    }

    void nieuwEndsChangeMode() {
        auto* add = child<QPushButton>("PBadd");
        setLines({"NEXT", "BACK"});
        doubleClickRow(1);
        QCOMPARE(add->text(), "Wijzigen");
        // The new-line button ends change mode but keeps the fields loaded from BACK, so the add
        // appends a second BACK.
        QTest::mouseClick(child<QPushButton>("PBnwcode"), Qt::LeftButton);
        QCOMPARE(add->text(), "Toevoegen");
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom, (QStringList{"NEXT", "BACK", "BACK"}));
    }

    void clicksOnTheSampleFillFields() {
        QStringList sample;
        for (int i = 1; i <= 120; ++i)
            sample << QString("Regel %1   Bedrag %2,00   einde").arg(i, 3, 10, QChar('0')).arg(i);
        sample[2] = "    Factuurnummer   INV-42   end";
        w->sRegels = sample;
        w->UpdateDemo();

        auto* code = child<QComboBox>("PMcode");
        auto* sub = child<QComboBox>("PMsubcode");
        auto* text = child<QLineEdit>("TFtext");
        pick(code, "SET");
        focusOn(text);
        QCOMPARE(w->sFocus, "TEXT");
        // Two clicks mark the first and last column of the text put into the focused field.
        clickSample(5, 3);
        clickSample(17, 3);
        QCOMPARE(text->text(), "Factuurnummer");
        QCOMPARE(w->sFocus, "");
        // The canvas took no focus; the next click fills nothing.
        QVERIFY(text->hasFocus());
        clickSample(1, 1);
        clickSample(9, 1);
        QCOMPARE(text->text(), "Factuurnummer");

        pick(code, "GET");
        pick(sub, "MID");
        auto* start = child<QLineEdit>("TFgetal1");
        auto* length = child<QLineEdit>("TFgetal2");
        focusOn(start);
        // MID takes its start from the clicked column, 7; the click on column 16 then gives the
        // length as 16 - 7 = 9.
        clickSample(7, 2);
        QCOMPARE(start->text(), "7");
        focusOn(length);
        clickSample(16, 2);
        QCOMPARE(length->text(), "9");

        // Scrolled down: the clicked cell is still the cell of the text under the pointer.
        QScrollBar* bar = w->ContainerAnalyse1()->SBvert();
        bar->setValue(bar->maximum());
        QVERIFY(w->ContainerAnalyse1()->YScroll < -12 * 40);
        // The fourth visible line, counted from 1, once the view has scrolled down.
        const qint64 line = -w->ContainerAnalyse1()->YScroll / 12 + 4;
        pick(sub, "RIGHTFROM");
        focusOn(text);
        // Columns 7 to 9 hold that line's padded number.
        clickSample(7, line);
        clickSample(9, line);
        QCOMPARE(text->text(), QString::number(line).rightJustified(3, '0'));

        pick(sub, "RIGHT");
        focusOn(start);
        // Line line + 1 counted from 1 is sample[line]; RIGHT stores the count from the clicked
        // column to the end, the line's length minus 30.
        clickSample(30, line + 1);
        QCOMPARE(start->text(), QString::number(sample[line].size() - 30));

        // Picks change neither the command list nor the preview's variables.
        QVERIFY(Declaraties::sGetCom.isEmpty());
        QCOMPARE(w->LBcommandos()->rowCount(), 0);
    }

    void aPickedAndAddedLineRunsInThePreview() {
        // Columns 9 to 12 of the first line hold "2024".
        w->sRegels = {"Factuur 2024-001", "Totaal 12,50"};
        w->UpdateDemo();
        auto* text = child<QLineEdit>("TFtext");
        pick(child<QComboBox>("PMcode"), "SET");
        typeInto(child<QComboBox>("CBvariabele"), "KOP");
        focusOn(text);
        clickSample(9, 1);
        clickSample(12, 1);
        QTest::mouseClick(child<QPushButton>("PBadd"), Qt::LeftButton);
        QCOMPARE(Declaraties::sGetCom, QStringList{"SET|KOP|2024"});
        QTableWidget* vars = w->LBvariabelen();
        // Exactly one variable named KOP in the preview, and the value the added SET line gave it.
        const QList<QTableWidgetItem*> found = vars->findItems("KOP", Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QCOMPARE(vars->item(found.first()->row(), 1)->text(), "2024");
    }

    void focusMovesBetweenFields() {
        w->sRegels = {"Factuur 2024-001"};
        w->UpdateDemo();
        auto* text = child<QLineEdit>("TFtext");
        pick(child<QComboBox>("PMcode"), "SET");
        focusOn(text);
        // The first click of the pair; the second comes after the focus has been away and back.
        clickSample(9, 1);
        // Away to the mask name and back keeps the first click.
        focusOn(child<QLineEdit>("TFnaam"));
        focusOn(text);
        clickSample(12, 1);
        QCOMPARE(text->text(), "2024");
    }
};

// Starts a widgets application and runs the slots above, init() and cleanup() around each test.
BRUNVELT_WIDGETS_TEST_MAIN(TestBuilderWindow)
#include "test_builder_window.moc"
