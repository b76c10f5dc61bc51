/*
 * A Qt Test suite that drives the log viewer, the mask selector and the mail settings window
 * through their widgets, then checks the results both on screen and in the settings database.
 * initTestCase creates the database once. Before each test, init resets the language to NL, clears
 * sHuidig and refills Logboek with five rows and the mask table with three masks. The helpers in
 * the anonymous namespace act like a user: they type into the filter row (model row 0), click
 * headers and buttons, and read model columns and table Algemeen back. The globals sWHERE,
 * sHuidig, sALGkey and the MAIL values are shared state: the dialogs write them and the tests read
 * them, and WrongKey swaps the key for one scope.
 */
#include "app/dbfixture.h"
#include "celltip.h"
#include "core/settingsstore.h"
#include "core/taalkeuze.h"
#include "dialogs/WindowSelectmasker.h"
#include "dialogs/WindowShowLOG.h"
#include "mail/WINDemailSETUP.h"
#include "testsupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace Declaraties;

namespace {

// Each call opens its own settings connection. A failed insert marks the current test failed but
// only returns from this helper, so the calling test runs on and fails at its own checks.
void addLog(const QString& tijd, const QString& soort, const QString& masker, const QString& info) {
    db::Connection c = settingsdb::openSettingsDatabase();
    QVERIFY(c.exec("INSERT INTO Logboek (DATTIJD, Soort, Masker, Info) VALUES (?, ?, ?, ?)",
                   {tijd, soort, masker, info}));
}

// Starts at row 1 because row 0 of these models is the filter row. An empty result therefore means
// only the filter row is left.
QStringList columnOf(const FilterListDialog& w, int k) {
    QStringList out;
    for (int r = 1; r < w.model()->rowCount(); ++r)
        out << w.model()->cellText(r, k);
    return out;
}

// Types text into filter cell column and leaves it with Tab, as a user would.
void typeFilter(FilterListDialog& w, int column, const QString& text) {
    QTableView* list = w.list();
    const QModelIndex cell = w.model()->index(0, column);
    list->setCurrentIndex(cell); // a filter cell opens its editor as it becomes current
    // The editor is found through the application's focus widget, so the window must be shown and
    // active first. QVERIFY fails the test if no line edit has the focus.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // Clearing first makes the new text replace any earlier filter, so typing an empty text
    // removes that column's filter.
    editor->clear();
    QTest::keyClicks(editor, text);
    // Leaving the cell is what applies the filter: tests check sWHERE and the rows right after
    // this call.
    QTest::keyClick(editor, Qt::Key_Tab);
}

void clickHeader(FilterListDialog& w, int column) {
    QHeaderView* h = w.list()->horizontalHeader();
    // Clicks 5 pixels inside the section's left edge at half the header height, so the click lands
    // on the intended section. In these tests the first click sorts descending and a second click
    // reverses it.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
}

void selectRow(FilterListDialog& w, int row) {
    // Clearing first leaves exactly one selected row. Selecting row 0 selects the filter row,
    // which the dialogs treat as no choice.
    w.list()->selectionModel()->clearSelection();
    w.list()->selectRow(row);
}

void click(QWidget& w, const char* button) {
    // Looks the button up by object name. A missing button fails the test instead of dereferencing
    // null.
    auto* b = w.findChild<QPushButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

void setLanguage(const QString& taal) {
    // Sets the global language code, then reloads the texts. Only dialogs built after this call
    // show the new language.
    sTaal = taal;
    Functies::Taalkeuze();
}

// Every row of table Algemeen as "Tag=Info", in table order.
QStringList algemeen() {
    db::Connection c = settingsdb::openSettingsDatabase();
    // Ordered by rowid, so two snapshots compare equal only if no row was added, removed, changed
    // or reordered.
    db::Statement st = c.prepare("SELECT Tag, Info FROM Algemeen ORDER BY rowid");
    QStringList out;
    while (st.next())
        out << st.text(0) + "=" + st.text(1);
    return out;
}

// Scoped guard: it saves sALGkey, replaces it for the guard's lifetime and restores it in the
// destructor. The restore also runs when a QVERIFY returns early from the test.
class WrongKey {
public:
    WrongKey() : m_saved(sALGkey) { sALGkey = "WrongKeyWrongKey00"; }
    ~WrongKey() { sALGkey = m_saved; }

private:
    QString m_saved;
};

// The time stamps of the five rows init inserts, in insert order. Tests use it where the whole log
// must be left untouched.
const QStringList kAllTimes{"2026-01-02 10:00:00", "2026-01-02 10:00:05", "2026-01-03 09:00:00",
                            "2026-01-03 09:00:01", "2026-01-04 12:00:00"};

} // namespace

// QtTest runs initTestCase once, runs init before every other slot, and feeds each slot ending in
// _data into the slot of the same name, once per row.
class TestWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The database is built once for the whole run. init refills only the two tables the tests
    // change.
    void initTestCase() { QVERIFY(dbfixture::createDatabase()); }

    void init() {
        setLanguage("NL");
        // Cleared so each test sees only the answer its own dialog wrote.
        sHuidig = "";
        db::Connection c = settingsdb::openSettingsDatabase();
        // Tests append log rows, so the table is emptied before the fixed rows go back in.
        QVERIFY(c.exec("DELETE FROM Logboek"));
        addLog("2026-01-02 10:00:00", "ERROR", "ACME01", "Geen factuurnummer in a.pdf");
        addLog("2026-01-02 10:00:05", "FINISH", "ACME01", "Acme BV");
        // Lower-case Soort: typing ERROR still matches this row, which shows that the LIKE filter
        // ignores case.
        addLog("2026-01-03 09:00:00", "error", "HOUT01", "PDF kan niet gelezen worden");
        // A quote, angle brackets and an ampersand, used to show the text is listed as it is and
        // escaped only in the tooltip.
        addLog("2026-01-03 09:00:01", "FINISH", "HOUT01", "O'Brien <b>&</b>");
        addLog("2026-01-04 12:00:00", "ERROR", "HOUT01", "Geen factuurdatum");
        // The third mask has no log rows. The mask selector lists all three.
        dbfixture::clearMasks();
        dbfixture::addMask("ACME01", "Acme BV", "V", "", "", "K-17");
        dbfixture::addMask("HOUT01", "Houthandel de Vries", "I", "", "", "K-02");
        dbfixture::addMask("ZEEM01", "Zeeman & Zn", "I", "", "", "K-30");
    }

    void logViewerOpensWithTheWholeLog() {
        // Junk beforehand shows that opening the viewer resets the clause to empty.
        sWHERE = "left over";
        WindowShowLOG w;
        QCOMPARE(w.windowTitle(), QString("Logboek"));
        QCOMPARE(w.size(), QSize(808, 574));
        QCOMPARE(w.findChild<QPushButton*>("PBdelAll")->text(), QString("Verwijder selectie"));
        QCOMPARE(w.findChild<QPushButton*>("PBdelAll")->geometry(), QRect(343, 537, 127, 22));
        QCOMPARE(w.model()->headerData(0, Qt::Horizontal).toString(), QString("Tijdstip"));
        QCOMPARE(w.model()->headerData(3, Qt::Horizontal).toString(), QString("Info"));
        QCOMPARE(sWHERE, QString());
        // With no filter and no sort, rows come in insert order.
        QCOMPARE(columnOf(w, 0), kAllTimes);
        // Row 4 is the fourth data row, because row 0 is the filter row.
        QCOMPARE(w.model()->cellText(4, 3), QString("O'Brien <b>&</b>"));
        // One empty filter text per column, four columns.
        QCOMPARE(w.model()->filterTexts(), (QStringList{"", "", "", ""}));
    }

    // The columns cannot be resized, so the time column must show a whole time stamp in the
    // font at hand; the room comes from the text column, and the columns still fill the list.
    void logViewerShowsWholeTimes() {
        WindowShowLOG w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTableView* list = w.list();
        // The width the view itself asks for to show the column's rows unclipped.
        const int need = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(0);
        QVERIFY2(list->columnWidth(0) >= need,
                 qPrintable(QString("%1 < %2").arg(list->columnWidth(0)).arg(need)));
        int sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += list->columnWidth(k);
        // The columns may fall short of the viewport by at most 4 pixels, and never exceed it.
        QVERIFY(sum <= list->viewport()->width());
        QVERIFY(sum >= list->viewport()->width() - 4);
        QVERIFY(list->columnWidth(3) > list->columnWidth(0)); // Info still the widest
    }

    // The columns can be neither widened nor scrolled: a long text cut with "..." is read whole
    // in the cell's tooltip, in both list dialogs; markup in a row is shown as it is.
    void longCellsShowTheirWholeText_data() {
        QTest::addColumn<bool>("log");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        const QString reason =
            "Mail not sent / file 3 / factuur-2026-0042.pdf: the server refused the sender "
            "verkoop@ons.example (553 5.7.1 sender address rejected: not owned by user)";
        QTest::newRow("log Info") << true << reason << reason;
        // The expected tip is wrapped in qt tags with the markup escaped, so the tooltip shows the
        // characters rather than bold text.
        QTest::newRow("log markup") << true << "O'Brien <b>&</b>"
                                    << "<qt>O'Brien &lt;b&gt;&amp;&lt;/b&gt;</qt>";
        const QString name = "Houthandel de Vries en Zonen, vestiging Noordoostpolder-Emmeloord";
        QTest::newRow("mask name") << false << name << name;
    }
    void longCellsShowTheirWholeText() {
        QFETCH(bool, log);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        // The row is added before the dialog is built, so the dialog's first load contains it.
        if (log)
            addLog("2026-01-05 08:00:00", "ERROR", "ACME01", text);
        else
            dbfixture::addMask("LANG01", text, "I");
        std::unique_ptr<FilterListDialog> w;
        if (log)
            w = std::make_unique<WindowShowLOG>();
        else
            w = std::make_unique<WindowSelectmasker>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The long text sits in Info (column 3) of the log and in the name column (column 2) of
        // the mask selector.
        const int column = log ? 3 : 2;
        int row = 1;
        // The search skips the filter row. The QVERIFY below fails if the text was not listed at
        // all.
        while (row < w->model()->rowCount() && w->model()->cellText(row, column) != text)
            ++row;
        QVERIFY(row < w->model()->rowCount());
        QCOMPARE(celltip::shownFor(w->list(), w->model()->index(row, column)), tip);
        // Short cells too, so every cell reads the same way.
        QCOMPARE(celltip::shownFor(w->list(), w->model()->index(row, 0)),
                 w->model()->cellText(row, 0));
    }

    void typingIntoAFilterCellFilters() {
        WindowShowLOG w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeFilter(w, 1, "ERROR");
        // The typed text goes in as a bound parameter: the clause holds only a placeholder.
        QCOMPARE(sWHERE, QString(" WHERE Soort LIKE ?"));
        QCOMPARE(columnOf(w, 0), (QStringList{"2026-01-02 10:00:00", "2026-01-03 09:00:00",
                                              "2026-01-04 12:00:00"}));
        // Quotes meant to widen the clause. The result shows they are matched as plain text.
        typeFilter(w, 3, "' OR '1'='1");
        QCOMPARE(sWHERE, QString(" WHERE Soort LIKE ? AND Info LIKE ?"));
        QCOMPARE(w.model()->rowCount(), 1); // the filter row alone: the quote only filtered
        // An empty text drops the Info condition again.
        typeFilter(w, 3, "");
        // Matches the second mask's code regardless of case, leaving its two error rows.
        typeFilter(w, 2, "hout");
        QCOMPARE(columnOf(w, 0), (QStringList{"2026-01-03 09:00:00", "2026-01-04 12:00:00"}));
        QCOMPARE(w.model()->filterTexts(), (QStringList{"", "ERROR", "hout", ""}));

        // A reload keeps the filter texts; rows appended meanwhile show after it.
        addLog("2026-01-05 08:00:00", "ERROR", "HOUT01", "nieuw");
        // toevoegen reloads from the database with the filter texts still in place.
        w.toevoegen();
        QCOMPARE(w.model()->filterTexts(), (QStringList{"", "ERROR", "hout", ""}));
        // The filter row, the two earlier matches and the newly added row: four in all.
        QCOMPARE(w.model()->rowCount(), 4);

        // After a sort, a reload lists the rows in the log's order again: the header no longer
        // marks a sorted column.
        clickHeader(w, 0);
        // The first click sorts descending, so the newest row comes first.
        QCOMPARE(w.model()->cellText(1, 0), QString("2026-01-05 08:00:00"));
        QVERIFY(w.list()->horizontalHeader()->isSortIndicatorShown());
        // Any filter change reloads, and the reload drops the sort and its header mark.
        typeFilter(w, 2, "");
        QCOMPARE(w.model()->cellText(1, 0), QString("2026-01-02 10:00:00"));
        QVERIFY(!w.list()->horizontalHeader()->isSortIndicatorShown());
    }

    // Leaving a filter cell by clicking a data row: the reload finds the same rows and the
    // click still selects its row.
    void clickAfterEditingSelectsTheRow() {
        WindowSelectmasker w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTableView* list = w.list();
        // Opens the editor on the filter cell. The click below both ends the edit, which reloads,
        // and selects a row.
        const QModelIndex cell = w.model()->index(0, 1);
        list->setCurrentIndex(cell);
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        // Row 2 is the second data row, that is, the second mask.
        const QRect row2 = list->visualRect(w.model()->index(2, 2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2.center());
        QCOMPARE(w.selectedFirstCell(), QString("HOUT01"));
    }

    void headerSortKeepsTheFilterRowOnTop() {
        WindowShowLOG w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeFilter(w, 2, "01");
        clickHeader(w, 1);
        // Descending by code point: lower case sorts above upper case, and F sorts above E.
        QCOMPARE(columnOf(w, 1), (QStringList{"error", "FINISH", "FINISH", "ERROR", "ERROR"}));
        QCOMPARE(w.model()->filterTexts(), (QStringList{"", "", "01", ""}));
        clickHeader(w, 1);
        QCOMPARE(columnOf(w, 1), (QStringList{"ERROR", "ERROR", "FINISH", "FINISH", "error"}));
        // Even after sorting, row 0 still carries the filter row's tag.
        QCOMPARE(w.model()->index(0, 0).data(FilterListModel::FilterRowTagRole).toString(),
                 QString("invul"));
        QVERIFY(w.model()->flags(w.model()->index(0, 2)) & Qt::ItemIsEditable);
        QCOMPARE(sWHERE, QString(" WHERE Masker LIKE ?")); // a sort changes no clause
        QVERIFY(w.list()->horizontalHeader()->isSortIndicatorShown());

        // The filter row is drawn light blue, in every column.
        w.findChild<QPushButton*>("PBok")->setFocus();
        w.list()->clearSelection();
        const QImage shot = w.list()->viewport()->grab().toImage();
        const QRect cell = w.list()->visualRect(w.model()->index(0, 3));
        // Samples column 3 of the filter row, a third of the cell width right of centre.
        QCOMPARE(QColor(shot.pixel(cell.center() + QPoint(cell.width() / 3, 0))),
                 QColor(204, 229, 255));
    }

    void deleteRemovesExactlyTheFilteredRows_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        // Yes removes the three error rows whatever their case, leaving the two FINISH rows.
        QTest::newRow("yes") << int(QMessageBox::Yes)
                             << QStringList{"2026-01-02 10:00:05", "2026-01-03 09:00:01"};
        // Both No and Cancel keep all five rows.
        QTest::newRow("no") << int(QMessageBox::No) << kAllTimes;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << kAllTimes;
    }
    void deleteRemovesExactlyTheFilteredRows() {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        WindowShowLOG w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeFilter(w, 1, "ERROR");
        clickHeader(w, 0); // a sort changes nothing of what goes
        int asked = 0;
        // Replaces the question box with a lambda that counts the calls and returns the row's
        // answer, so no modal box blocks the test.
        w.setDeleteQuestion([&](QWidget*) {
            ++asked;
            return QMessageBox::StandardButton(answer);
        });
        click(w, "PBdelAll");
        QCOMPARE(asked, 1);
        // The viewer stays open whatever the answer.
        QVERIFY(w.isVisible());
        // Reads the table itself with no filter, independent of the dialog's model.
        const auto stored = listfilter::loadRows(listfilter::logTable(), {});
        QStringList times;
        for (const QStringList& r : *stored)
            times << r.at(0);
        QCOMPARE(times, left);
        if (answer == QMessageBox::Yes) {
            // The clause is gone and the whole remaining log is listed; the texts stay.
            QCOMPARE(sWHERE, QString());
            QCOMPARE(columnOf(w, 0), left);
            QCOMPARE(w.model()->filterTexts(), (QStringList{"", "ERROR", "", ""}));
        } else {
            QCOMPARE(sWHERE, QString(" WHERE Soort LIKE ?"));
            // Declined: the filter row plus the three matching rows are still listed.
            QCOMPARE(w.model()->rowCount(), 4);
        }
    }

    void deleteWithoutFilterEmptiesTheLog() {
        WindowShowLOG w;
        w.setDeleteQuestion([](QWidget*) { return QMessageBox::Yes; });
        // Called directly, without showing the window. The answer is Yes and no filter is set.
        w.PBdelAll_Action();
        QCOMPARE(dbfixture::count("Logboek"), 0);
        // Only the filter row is left in the model.
        QCOMPARE(w.model()->rowCount(), 1);
        // An empty log still asks, and stays empty.
        int asked = 0;
        w.setDeleteQuestion([&](QWidget*) {
            ++asked;
            return QMessageBox::Yes;
        });
        w.PBdelAll_Action();
        // The question is asked even with an empty log.
        QCOMPARE(asked, 1);
        QCOMPARE(dbfixture::count("Logboek"), 0);
    }

    void logViewerAnswers() {
        {
            WindowShowLOG w;
            w.show();
            // Row 3 is the third data row. OK answers that row's time stamp.
            selectRow(w, 3);
            click(w, "PBok");
            QCOMPARE(sHuidig, QString("2026-01-03 09:00:00"));
            QVERIFY(!w.isVisible());
        }
        {
            WindowShowLOG w;
            w.show();
            // With the filter row selected, OK clears the answer.
            selectRow(w, 0);
            sHuidig = "x";
            click(w, "PBok");
            QCOMPARE(sHuidig, QString());
        }
        {
            WindowShowLOG w;
            w.show();
            click(w, "PBannuleren");
            // Cancel writes the cancel marker and closes.
            QCOMPARE(sHuidig, QString("**ANUL**"));
            QVERIFY(!w.isVisible());
        }
    }

    void enterAndEscapeChooseNothing_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("log viewer") << 0;
        QTest::newRow("mask selector") << 1;
        QTest::newRow("smtp settings") << 2;
    }
    void enterAndEscapeChooseNothing() {
        QFETCH(int, which);
        // Held as a QDialog so all three windows share one check.
        std::unique_ptr<QDialog> w;
        if (which == 0)
            w = std::make_unique<WindowShowLOG>();
        else if (which == 1)
            w = std::make_unique<WindowSelectmasker>();
        else
            w = std::make_unique<WINDemailSETUP>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        sHuidig = "unchanged";
        // With no default or auto-default button, Return and Enter trigger nothing.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            QVERIFY(!b->isDefault() && !b->autoDefault());
        // Escape, which a QDialog normally turns into a reject, must leave the window open too.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTest::keyClick(w.get(), Qt::Key_Return);
        QTest::keyClick(w.get(), Qt::Key_Enter);
        QVERIFY(w->isVisible());
        QCOMPARE(sHuidig, QString("unchanged"));
        // The close box still closes, and leaves the caller's answer alone.
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(sHuidig, QString("unchanged"));
    }

    void maskSelectorAnswers() {
        {
            WindowSelectmasker w;
            QCOMPARE(w.windowTitle(), QString("Selecteer masker"));
            // Masks are listed in insert order, and column 1 holds each mask's administration
            // number.
            QCOMPARE(columnOf(w, 0), (QStringList{"ACME01", "HOUT01", "ZEEM01"}));
            QCOMPARE(columnOf(w, 1), (QStringList{"K-17", "K-02", "K-30"}));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Matches the name regardless of case, leaving one data row.
            typeFilter(w, 2, "vries");
            QCOMPARE(columnOf(w, 0), QStringList{"HOUT01"});
            selectRow(w, 1);
            click(w, "PBok");
            QCOMPARE(sHuidig, QString("HOUT01"));
        }
        {
            // Sorted by name descending, the chosen row still answers its ID.
            WindowSelectmasker w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            clickHeader(w, 2);
            // The first header click sorts the names descending.
            QCOMPARE(columnOf(w, 2),
                     (QStringList{"Zeeman & Zn", "Houthandel de Vries", "Acme BV"}));
            selectRow(w, 1);
            click(w, "PBok");
            // The answer comes from column 0 of the chosen sorted row, not from the row's position
            // at load time.
            QCOMPARE(sHuidig, QString("ZEEM01"));
        }
        {
            // A filter typed but the filter row still selected: no selection.
            WindowSelectmasker w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            typeFilter(w, 0, "ACME");
            // Row 0 is the filter row, which now holds the typed text: still no choice.
            selectRow(w, 0);
            sHuidig = "x";
            click(w, "PBok");
            QCOMPARE(sHuidig, QString());
        }
        {
            WindowSelectmasker w;
            w.show();
            selectRow(w, 2);
            click(w, "PBannuleren");
            QCOMPARE(sHuidig, QString("**ANUL**"));
        }
        {
            WindowSelectmasker w;
            w.show();
            selectRow(w, 2);
            sHuidig = "x";
            click(w, "PBgeen");
            // PBgeen clears the answer and closes, unlike Cancel's marker.
            QCOMPARE(sHuidig, QString());
            QVERIFY(!w.isVisible());
        }
        // A new showing has no filter left.
        WindowSelectmasker again;
        // A new dialog starts with empty filter texts: the filter row plus three masks.
        QCOMPARE(again.model()->filterTexts(), (QStringList{"", "", ""}));
        QCOMPARE(again.model()->rowCount(), 4);
    }

    void maskSelectorTexts_data() {
        QTest::addColumn<QString>("taal");
        QTest::addColumn<QStringList>("texts"); // title, OK, cancel, none, three headings
        QTest::newRow("EN") << "EN"
                            << QStringList{"Select Mask",        "OK",  "Cancel", "None", "Code",
                                           "Administration no.", "Name"};
        QTest::newRow("DK")
            << "DK"
            << QStringList{QString::fromUtf8("Vælg Mask"), "Okay", "Afbestille", "Ingen", "Kode",
                           "Administrationsnr.",           "Navn"};
    }
    void maskSelectorTexts() {
        QFETCH(QString, taal);
        QFETCH(QStringList, texts);
        // The language must change before the dialog is built, because texts are set at
        // construction.
        setLanguage(taal);
        WindowSelectmasker w;
        QStringList got{w.windowTitle(), w.findChild<QPushButton*>("PBok")->text(),
                        w.findChild<QPushButton*>("PBannuleren")->text(),
                        w.findChild<QPushButton*>("PBgeen")->text()};
        for (int k = 0; k < 3; ++k)
            got << w.model()->headerData(k, Qt::Horizontal).toString();
        QCOMPARE(got, texts);
        WindowShowLOG log;
        // The log viewer keeps its Dutch texts in both languages tested here.
        QCOMPARE(log.windowTitle(), QString("Logboek"));
        QCOMPARE(log.model()->headerData(0, Qt::Horizontal).toString(), QString("Tijdstip"));
    }

    // With the wrong key the lists stay usable and empty, and nothing is written or asked.
    void wrongKeyLeavesEverythingAlone() {
        WrongKey wrong;
        WindowSelectmasker selector;
        // With the database unreadable, only the filter row is listed.
        QCOMPARE(selector.model()->rowCount(), 1);
        click(selector, "PBok");
        // OK with no data row clears the answer.
        QCOMPARE(sHuidig, QString());

        WindowShowLOG log;
        QStringList said;
        // Captures the viewer's messages instead of showing boxes.
        log.setMessage([&](QWidget*, const QString& text) { said << text; });
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QCOMPARE(log.model()->rowCount(), 1);
        typeFilter(log, 1, "ERROR");
        // The clause is still built from the typed text even though the reload cannot read.
        QCOMPARE(sWHERE, QString(" WHERE Soort LIKE ?"));
        // The reload triggered by leaving the cell reports once.
        QCOMPARE(said.size(), 1);
        QCOMPARE(log.model()->rowCount(), 1);
        int asked = 0;
        log.setDeleteQuestion([&](QWidget*) {
            ++asked;
            return QMessageBox::Yes;
        });
        click(log, "PBdelAll");
        // The delete question is never asked when the log cannot be opened.
        QCOMPARE(asked, 0);
        QCOMPARE(sWHERE, QString(" WHERE Soort LIKE ?"));
        // Not asked, but told once that nothing was deleted, and why (after the list, read again
        // as the filter cell lost the focus, said once more that it cannot be read).
        QCOMPARE(said.filter("Er is niets uit het logboek verwijderd.").size(), 1);
        QVERIFY2(said.last().startsWith("Er is niets uit het logboek verwijderd.\nde "
                                        "databasesleutel opent main.sqlite niet "),
                 qPrintable(said.last()));
    }

    void smtpWindowShowsTheVariables_data() {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<bool>("ssl");
        // Mode 0 checks the TLS button. Every nonzero mode here checks the SSL button.
        QTest::newRow("0 is STARTTLS") << qint64(0) << false;
        QTest::newRow("1 is SSLTLS") << qint64(1) << true;
        QTest::newRow("2 is SSLTLS") << qint64(2) << true;
    }
    void smtpWindowShowsTheVariables() {
        QFETCH(qint64, mode);
        QFETCH(bool, ssl);
        mailsettings::Values v;
        v.smtp = "smtp.example.org";
        v.ww = "geheim";
        // A negative port is shown as it is.
        v.poort = -5;
        // A value past 32 bits is shown whole.
        v.sleep = 1234567890123LL;
        v.mode = mode;
        // Publishing sets the globals the window reads when it is built.
        mailsettings::publish(v);
        WINDemailSETUP w;
        QCOMPARE(w.windowTitle(), QString("Brunvelt e-mail instellingen"));
        QCOMPARE(w.size(), QSize(466, 468));
        QCOMPARE(w.findChild<QLineEdit*>("TFsmtp")->text(), QString("smtp.example.org"));
        QCOMPARE(w.findChild<QLineEdit*>("TFpoort")->text(), QString("-5"));
        QCOMPARE(w.findChild<QLineEdit*>("TFemailMS")->text(), QString("1234567890123"));
        QCOMPARE(w.findChild<QLineEdit*>("TFww")->echoMode(), QLineEdit::Password);
        QCOMPARE(w.findChild<QRadioButton*>("RBssl")->isChecked(), ssl);
        QCOMPARE(w.findChild<QRadioButton*>("RBtls")->isChecked(), !ssl);
        QCOMPARE(w.findChild<QLabel*>("LBemailinkoop")->text(),
                 QString::fromUtf8("E-mail adres ïnkoop"));
        QCOMPARE(w.findChild<QPushButton*>("PBok")->text(), QString("Opslaan"));
        // Labels start where the form puts them and end before the fields.
        for (QLabel* label : w.findChildren<QLabel*>()) {
            // Every label starts at x 20 and ends left of 182, where the fields begin.
            QCOMPARE(label->x(), 20);
            QVERIFY(label->geometry().right() < 182);
        }
    }

    void smtpSaveAndReopen() {
        // Blank globals, so only the typed values can be saved.
        mailsettings::publish(mailsettings::Values{});
        {
            WINDemailSETUP w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.findChild<QLineEdit*>("TFsmtp")->setText("mail.example.org:587");
            w.findChild<QLineEdit*>("TFgebruiker")->setText("jan");
            w.findChild<QLineEdit*>("TFww")->setText("pa'ss");
            // 25.9 is saved as 25, as the checks below show.
            w.findChild<QLineEdit*>("TFpoort")->setText("25.9");
            // Text that is not a number is saved as 0.
            w.findChild<QLineEdit*>("TFemailMS")->setText("abc");
            w.findChild<QLineEdit*>("TFemailVK")->setText("verkoop@example.org");
            w.findChild<QLineEdit*>("TFemailINK")->setText("inkoop@example.org");
            // Choosing TLS saves mode 0.
            QTest::mouseClick(w.findChild<QRadioButton*>("RBtls"), Qt::LeftButton);
            QVERIFY(!w.findChild<QRadioButton*>("RBssl")->isChecked());
            click(w, "PBok");
            QVERIFY(!w.isVisible());
        }
        QCOMPARE(MAILww, QString("pa'ss"));
        QCOMPARE(MAILpoort, qint64(25));
        QCOMPARE(MAILsleep, qint64(0));
        QCOMPARE(MAILmode, qint64(0));
        // The saved values land both in the globals and in table Algemeen.
        QCOMPARE(Functies::sGetALGEMEEN("MAILww"), QString("pa'ss"));
        QCOMPARE(Functies::sGetALGEMEEN("MAILpoort"), QString("25"));
        QCOMPARE(Functies::sGetALGEMEEN("MAILsleep"), QString("0"));
        QCOMPARE(Functies::sGetALGEMEEN("MAILmode"), QString("0"));

        // Start-up reads what was saved, and the window shows it again.
        mailsettings::publish(mailsettings::Values{});
        QVERIFY(startup::openSchemaAndLoadSettings());
        WINDemailSETUP again;
        QCOMPARE(again.findChild<QLineEdit*>("TFww")->text(), QString("pa'ss"));
        QCOMPARE(again.findChild<QLineEdit*>("TFpoort")->text(), QString("25"));
        QCOMPARE(again.findChild<QLineEdit*>("TFemailMS")->text(), QString("0"));
        QVERIFY(again.findChild<QRadioButton*>("RBtls")->isChecked());

        // Mode 2 stored by someone else is shown as SSLTLS and saved as 1.
        Functies::SetALGEMEEN("MAILmode", "2");
        QVERIFY(startup::openSchemaAndLoadSettings());
        WINDemailSETUP third;
        QVERIFY(third.findChild<QRadioButton*>("RBssl")->isChecked());
        // Saving maps any SSL choice to mode 1.
        third.PBok_Action();
        QCOMPARE(Functies::sGetALGEMEEN("MAILmode"), QString("1"));
    }

    void smtpCancelAndCloseChangeNothing() {
        mailsettings::publish(mailsettings::Values{});
        // Saving blank values first gives the table a known set of rows to compare against.
        mailsettings::save(mailsettings::Values{});
        const QStringList before = algemeen();
        // Pass 0 cancels and pass 1 uses the close box. Both must discard the edit.
        for (int how = 0; how < 2; ++how) {
            WINDemailSETUP w;
            w.show();
            w.findChild<QLineEdit*>("TFsmtp")->setText("changed");
            if (how == 0)
                click(w, "PBannuleren");
            else
                w.close();
            QVERIFY(!w.isVisible());
        }
        QCOMPARE(MAILsmtp, QString());
        // Neither the global nor the table changed.
        QCOMPARE(algemeen(), before);
    }

    // Nothing stored is said, and the window stays open with what was typed.
    void smtpWrongKeyReportsAndWritesNothing() {
        mailsettings::publish(mailsettings::Values{});
        const QStringList before = algemeen();
        {
            // Scoped so the real key is back before the checks after the block.
            WrongKey wrong;
            WINDemailSETUP w;
            QStringList reported;
            // Captures the error instead of showing a box.
            w.setErrorReporter([&](QWidget*, const QString& m) { reported << m; });
            w.show();
            w.findChild<QLineEdit*>("TFsmtp")->setText("changed");
            click(w, "PBok");
            // The window stays open so the typed text is not lost.
            QVERIFY(w.isVisible());
            QCOMPARE(reported.size(), 1);
            QVERIFY2(reported.at(0).startsWith("Dit kan niet: de instellingendatabase kan niet "
                                               "worden gebruikt. Er is niets opgeslagen"),
                     qPrintable(reported.at(0)));
            QVERIFY2(reported.at(0).contains("\nde databasesleutel opent main.sqlite niet (") &&
                         reported.at(0).endsWith("een verkeerde sleutel, of het bestand is "
                                                 "beschadigd"),
                     qPrintable(reported.at(0)));
            QCOMPARE(w.findChild<QLineEdit*>("TFsmtp")->text(), QString("changed"));
            w.close();
        }
        // Nothing was published and nothing written. A new window shows the blank host.
        QCOMPARE(MAILsmtp, QString());
        QCOMPARE(algemeen(), before);
        WINDemailSETUP next;
        QCOMPARE(next.findChild<QLineEdit*>("TFsmtp")->text(), QString());
    }

    void smtpFailedSaveRollsBackAndKeepsTheWindow() {
        mailsettings::Values old;
        old.smtp = "old.example.org";
        mailsettings::publish(old);
        // Establishes a stored baseline for the rollback check.
        QCOMPARE(mailsettings::save(old).status, settingrows::Status::Stored);
        const QStringList before = algemeen();
        // The trigger aborts only the insert of the MAILmode row, so the save fails partway
        // through.
        dbfixture::Trigger refuse("BEFORE INSERT ON Algemeen WHEN NEW.Tag = 'MAILmode' "
                                  "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
        QVERIFY(refuse.ok());
        WINDemailSETUP w;
        QStringList reported;
        w.setErrorReporter([&](QWidget*, const QString& m) { reported << m; });
        w.show();
        w.findChild<QLineEdit*>("TFsmtp")->setText("new.example.org");
        click(w, "PBok");
        QVERIFY(w.isVisible());
        QCOMPARE(reported.size(), 1);
        QVERIFY(reported.at(0).startsWith("De e-mail instellingen zijn niet opgeslagen. Fout : "));
        QVERIFY(reported.at(0).contains("disk says no"));
        // An unchanged table shows that the rows written before the failure were rolled back.
        QCOMPARE(algemeen(), before);
        // The global keeps its old value and the window keeps the new text.
        QCOMPARE(MAILsmtp, QString("old.example.org"));
        QCOMPARE(w.findChild<QLineEdit*>("TFsmtp")->text(), QString("new.example.org"));
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestWindows)
#include "test_windows.moc"
