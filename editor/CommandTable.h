#pragma once

// The command list of the mask editor: a two-column table whose rows the user reorders by
// dragging. Qt does not move the cells itself; the table reports the drag and the editor moves
// the command line, after which the preview rebuilds the rows.

#include <QTableWidget>

class CommandTable : public QTableWidget {
    Q_OBJECT
public:
    explicit CommandTable(QWidget* parent = nullptr);

Q_SIGNALS:
    // A row was dropped: dropRow is the row before which it lands (the row count for the end),
    // draggedRow the row that was dragged.
    void rowsReordered(int dropRow, int draggedRow);

protected:
    void dropEvent(QDropEvent* event) override;
};
