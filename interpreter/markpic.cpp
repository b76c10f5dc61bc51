#include "markpic.h"

#include "core/Declaraties.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <cmath>

namespace Functies {

namespace {

// The picture remembers the colour of its last mark, so that a mark of another kind continues in
// it; a new picture starts with the painter's default.
const QString penKey = QStringLiteral("BrunveltMarkPen");

// No picture is this large: a box further out cannot show and must not reach the rasteriser.
constexpr double farOut = 1 << 24;

// The outline of the box whose pixels run from x to x + width - 1 and y to y + height - 1.
void frame(QPainter& painter, double x, double y, double width, double height) {
    if (width < 1 || height < 1)
        return;
    painter.drawRect(QRectF(x, y, width - 1, height - 1));
}

} // namespace

void MarkPIC(qint64 line, qint64 fromColumn, qint64 toColumn, qint64 cell, qint64 kind) {
    QImage& picture = Declaraties::PICmain;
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

    const double c = double(cell);
    const double x = c + (double(fromColumn) - 1) * c / 2;
    const double y = c * (double(line) - 1) + 12;
    const double width = (double(toColumn) - double(fromColumn)) * c / 2;
    const double height = c;
    for (const double v : {x, y, width, height}) {
        if (!std::isfinite(v) || std::abs(v) > farOut)
            return;
    }

    if (kind == 1 || kind == 2)
        picture.setText(penKey, QString::number(colour.rgba()));
    QPainter painter(&picture);
    if (!painter.isActive())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    frame(painter, x, y, width, height);
    frame(painter, x + 1, y + 1, width - 2, height - 2);
}

} // namespace Functies
