#include "dialogs/shapewidgets.h"

#include "dialogs/captionfit.h"

#include <QPainter>
#include <QStyle>

FilledRectangle::FilledRectangle(QColor fill, QColor border, int cornerSize, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_border(border), m_corner(cornerSize) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FilledRectangle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, m_corner > 0);
    // A 1-pixel pen on a rectangle of w-1 by h-1 covers exactly the widget's w by h pixels.
    p.setPen(QPen(m_border, 1));
    p.setBrush(m_fill);
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    if (m_corner > 0)
        p.drawRoundedRect(r, m_corner / 2.0, m_corner / 2.0);
    else
        p.drawRect(r);
}

CounterLabel::CounterLabel(int designPixelSize, QWidget* parent)
    : QLabel(parent), m_designPixelSize(designPixelSize) {
    captionfit::sizesItself(this);
    // What is drawn keeps clear of the label's edges: a glyph's smoothed edge shades the pixel
    // beside its outline.
    setMargin(2);
    QFont f = font();
    f.setPixelSize(designPixelSize);
    setFont(f);
}

QFont CounterLabel::fittedFont() const {
    QFont f = font();
    f.setPixelSize(captionfit::pixelSizeToFit(font(), m_designPixelSize, text(),
                                              captionfit::textRoom(this), alignment()));
    return f;
}

void CounterLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(fittedFont());
    const int m = margin();
    style()->drawItemText(&p, contentsRect().adjusted(m, m, -m, -m), int(alignment()), palette(),
                          isEnabled(), text(), foregroundRole());
}
