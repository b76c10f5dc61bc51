#include "markpic.h"

#include "core/Declaraties.h"
#include "core/previewpicture.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace Functies {

namespace {

// The picture remembers the colour of its last mark, so that a mark of another kind continues in
// it; a new picture starts with the painter's default.
const QString penKey = QStringLiteral("BrunveltMarkPen");

// The outline of the box whose pixels run from left to right - 1 and top to bottom - 1. Edges
// beyond the picture are held just outside it, so that a box reaching far past the picture shows
// the part that lies on it and no huge number reaches the rasteriser.
void frame(QPainter& painter, const QSize& size, double left, double top, double right,
           double bottom) {
    if (right - left < 1 || bottom - top < 1)
        return;
    const auto hold = [](double v, int extent) { return std::clamp(v, -2.0, extent + 1.0); };
    const double l = hold(left, size.width());
    const double t = hold(top, size.height());
    const double r = hold(right - 1, size.width());
    const double b = hold(bottom - 1, size.height());
    // Four lines rather than one rectangle: the raster engine drops the bottom right corner of a
    // rectangle that starts left of or above the picture.
    painter.drawLine(QLineF(l, t, r, t));
    painter.drawLine(QLineF(r, t, r, b));
    painter.drawLine(QLineF(r, b, l, b));
    painter.drawLine(QLineF(l, b, l, t));
}

} // namespace

void MarkPIC(qint64 line, qint64 fromColumn, qint64 toColumn, qint64 cell, qint64 kind) {
    drawMark(Declaraties::PICmain, line, fromColumn, toColumn, cell, kind);
}

void drawMark(QImage& picture, qint64 line, qint64 fromColumn, qint64 toColumn, qint64 cell,
              qint64 kind) {
    if (picture.isNull())
        return;

    QColor colour;
    if (kind == 1)
        colour = QColor(255, 0, 9);
    else if (kind == 2)
        colour = QColor(5, 255, 13);
    else if (!picture.text(penKey).isEmpty())
        colour = QColor::fromRgba(picture.text(penKey).toUInt());
    else
        colour = Qt::black;

    // The right and bottom edges are worked out on their own rather than as left + width, so
    // that a box starting far to the left still ends where its last column ends.
    const double c = double(cell);
    const double left = c + (double(fromColumn) - 1) * c / 2;
    const double right = c + (double(toColumn) - 1) * c / 2;
    const double top = c * (double(line) - 1) + 12;
    const double bottom = top + c;

    if (kind == 1 || kind == 2)
        picture.setText(penKey, QString::number(colour.rgba()));
    QPainter painter(&picture);
    if (!painter.isActive())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    frame(painter, picture.size(), left, top, right, bottom);
    frame(painter, picture.size(), left + 1, top + 1, right - 1, bottom - 1);
}

} // namespace Functies
