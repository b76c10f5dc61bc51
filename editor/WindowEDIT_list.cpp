// Editing the command list: selecting, moving, deleting and the plain-text editor.

#include "core/Declaraties.h"
#include "editor/CommandTable.h"
#include "editor/WindowEDIT.h"
#include "editor/commandlist.h"

#include <QItemSelectionModel>
#include <QMenu>

namespace {

// The item texts also serve as keys: LBcommandos_ContextualMenuAction compares the chosen item's
// text against these same strings.
const QString kVerwijderRegel = QStringLiteral("Verwijder regel");
const QString kAllesWissen = QStringLiteral("Alles wissen");

// This is true only for a row inside the table that is selected; a row out of range, such as -1,
// gives false without asking the selection model.
bool isHighlighted(const QTableWidget* table, qint64 row) {
    return row >= 0 && row < table->rowCount() &&
           table->selectionModel()->isRowSelected(int(row), QModelIndex());
}

} // namespace

void WindowEDIT::LBcommandos_ConstructContextualMenu(const QPoint& pos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("LBcommandosMenu"));
    menu.addAction(kVerwijderRegel);
    menu.addAction(kAllesWissen);
    // exec blocks until an item is chosen or the menu is dismissed; a dismissed menu gives no
    // action, so an empty text is passed on and it matches no item.
    const QAction* chosen = menu.exec(LBcommandos()->viewport()->mapToGlobal(pos));
    LBcommandos_ContextualMenuAction(chosen ? chosen->text() : QString());
}

void WindowEDIT::LBcommandos_ContextualMenuAction(const QString& row) {
    // "Alles wissen" is offered but does nothing.
    if (row == kVerwijderRegel && commandlist::removeLine(Declaraties::sGetCom, iSelregel))
        UpdateDemo();
}

void WindowEDIT::LBcommandos_CellClick(int row, int column) {
    Q_UNUSED(column);
    // iSelregel is the line that the delete, move-up, move-down and drop handlers act on.
    iSelregel = row;
}

void WindowEDIT::LBcommandos_DragReorderRows(int dropRow, int draggedRow) {
    Q_UNUSED(draggedRow);
    // The table reports the row the line lands before; below its old place that is one past the
    // index the line takes once it has left.
    const qint64 target = dropRow > iSelregel ? qint64(dropRow) - 1 : qint64(dropRow);
    // With iSelregel 2, dropping at row 5 gives target 4, and dropping at row 1 gives target 1.
    const bool moved = commandlist::dropLine(Declaraties::sGetCom, iSelregel, target);
    // The rows are rebuilt from sGetCom whether or not the line moved.
    UpdateDemo();
    // The row is clamped to the last index so that a drop past the end still selects the moved
    // line.
    if (moved)
        followLine(qMin(target, qint64(Declaraties::sGetCom.size()) - 1));
}

void WindowEDIT::BBup_Action() {
    // The highlight flag goes to commandlist along with the index; a false result means nothing
    // moved, so the preview and the selection stay as they are.
    if (!commandlist::moveUp(Declaraties::sGetCom, iSelregel,
                             isHighlighted(LBcommandos(), iSelregel)))
        return;
    UpdateDemo();
    followLine(iSelregel);
}

void WindowEDIT::BBdown_Action() {
    if (!commandlist::moveDown(Declaraties::sGetCom, iSelregel,
                               isHighlighted(LBcommandos(), iSelregel)))
        return;
    UpdateDemo();
    followLine(iSelregel);
}

// Rows outside the table are ignored. Otherwise the row becomes iSelregel again, is selected, and
// its text column is scrolled into view.
void WindowEDIT::followLine(qint64 row) {
    CommandTable* table = LBcommandos();
    if (row < 0 || row >= table->rowCount())
        return;
    iSelregel = row;
    table->selectRow(int(row));
    table->scrollTo(table->model()->index(int(row), 1), QAbstractItemView::EnsureVisible);
}

void WindowEDIT::PBeditor_Action() {
    const QString text = commandlist::joinForEditor(Declaraties::sGetCom);
    // bOK is cleared first, so an editor closed without confirming leaves it false and the list
    // keeps its lines.
    Declaraties::bOK = false;
    dialogs().editCommands(this, text);
    if (!Declaraties::bOK)
        return;
    // The editor hands back CR LF line ends; turning them into lone CRs gives the split a single
    // kind of line end.
    Declaraties::sTEMP.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    Declaraties::sGetCom = commandlist::splitFromEditor(Declaraties::sTEMP);
    UpdateDemo();
}

// This always answers false, whatever rows it is given.
bool WindowEDIT::DragReorderRows(int dropRow, int draggedRow) {
    Q_UNUSED(dropRow);
    Q_UNUSED(draggedRow);
    return false;
}
