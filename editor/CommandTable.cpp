#include "editor/CommandTable.h"

#include <QDropEvent>

CommandTable::CommandTable(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    // A table drops "on" a row by default; between rows lets a line also land after the last one.
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
}

void CommandTable::dropEvent(QDropEvent* event) {
    const int dragged = currentRow();
    if (event->source() != this || dragged < 0) {
        event->ignore();
        return;
    }
    int drop = rowAt(int(event->position().y()));
    if (drop < 0)
        drop = rowCount();
    else if (dropIndicatorPosition() == QAbstractItemView::BelowItem)
        ++drop;
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    Q_EMIT rowsReordered(drop, dragged);
}
