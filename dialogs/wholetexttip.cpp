#include "dialogs/wholetexttip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

QString WholeTextDelegate::asPlainTip(const QString& text) {
    // A tooltip that looks like markup is drawn as markup; a cell may hold anything a log row or
    // an invoice holds, so such a text is escaped and shown as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
           QStringLiteral("</qt>");
}

QString WholeTextDelegate::tipFor(const QModelIndex& index) {
    const QString own = index.data(Qt::ToolTipRole).toString();
    return own.isEmpty() ? index.data(Qt::DisplayRole).toString() : own;
}

bool WholeTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = index.isValid() ? tipFor(index) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), asPlainTip(tip), view->viewport(), option.rect);
    return true;
}
