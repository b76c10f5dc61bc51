#pragma once

// What a list shows as the tooltip of a cell when the mouse rests on it: the tooltip event the
// view gets, and the text of the tooltip that appears ("" when none does).

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace celltip {

inline QString shownFor(QAbstractItemView* view, const QModelIndex& index) {
    QToolTip::hideText();
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace celltip
