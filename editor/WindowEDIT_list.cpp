// Editing the command list: selecting, moving, deleting and the plain-text editor.

#include "editor/WindowEDIT.h"

void WindowEDIT::LBcommandos_ConstructContextualMenu(const QPoint& pos) {
    Q_UNUSED(pos);
}

void WindowEDIT::LBcommandos_ContextualMenuAction(const QString& row) {
    Q_UNUSED(row);
}

void WindowEDIT::LBcommandos_CellClick(int row, int column) {
    Q_UNUSED(row);
    Q_UNUSED(column);
}

void WindowEDIT::LBcommandos_DragReorderRows(int dropRow, int draggedRow) {
    Q_UNUSED(dropRow);
    Q_UNUSED(draggedRow);
}

void WindowEDIT::BBup_Action() {}

void WindowEDIT::BBdown_Action() {}

void WindowEDIT::PBeditor_Action() {}

bool WindowEDIT::DragReorderRows(int dropRow, int draggedRow) {
    Q_UNUSED(dropRow);
    Q_UNUSED(draggedRow);
    return false;
}
