#pragma once

// Lists whose columns cannot be widened or scrolled sideways cut a long cell text with "...".
// This delegate shows the cell's whole text as its tooltip, so a long reason, IBAN or name can
// still be read.

#include <QStyledItemDelegate>

class WholeTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The tooltip of a cell: its own tooltip when the model gives one, else its whole text.
    static QString tipFor(const QModelIndex& index);
    // What the tooltip is given for text, so that it shows text as it is.
    static QString asPlainTip(const QString& text);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
