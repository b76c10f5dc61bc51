// Draws the program's own pictures (flags, logos, arrows) as PNG files. Run by hand when a
// picture changes; the PNGs are kept in resources/pictures/:
//   draw_pictures <folder>
// Shapes only, no text, so the result does not depend on the fonts of the machine.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <functional>

namespace {

// Each picture starts fully transparent in a format with alpha, so any pixel that no shape covers,
// such as the corners outside a rounded square, stays see-through in the PNG.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Three full-width bands of 11, 10 and 11 rows that together fill the 32 rows exactly.
QImage netherlands() {
    QImage image = canvas(48, 32);
    QPainter p(&image);
    p.fillRect(0, 0, 48, 11, QColor(174, 28, 40));
    p.fillRect(0, 11, 48, 10, Qt::white);
    p.fillRect(0, 21, 48, 11, QColor(33, 70, 139));
    return image;
}

QImage unitedKingdom() {
    QImage image = canvas(48, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(1, 33, 105), red(200, 16, 46);
    p.fillRect(0, 0, 48, 32, blue);
    // The diagonals are drawn twice, 7 wide and then 2.5 wide in the second colour, so each keeps
    // a border around its centre; the upright cross that follows is painted over them.
    p.setPen(QPen(Qt::white, 7));
    p.drawLine(0, 0, 48, 32);
    p.drawLine(48, 0, 0, 32);
    p.setPen(QPen(red, 2.5));
    p.drawLine(0, 0, 48, 32);
    p.drawLine(48, 0, 0, 32);
    // The upright cross is centred on x 24 and y 16: the outer bands span 19..28 and 11..20, the
    // inner ones 21..26 and 13..18.
    p.fillRect(19, 0, 10, 32, Qt::white);
    p.fillRect(0, 11, 48, 10, Qt::white);
    p.fillRect(21, 0, 6, 32, red);
    p.fillRect(0, 13, 48, 6, red);
    return image;
}

QImage denmark() {
    QImage image = canvas(48, 32);
    QPainter p(&image);
    p.fillRect(0, 0, 48, 32, QColor(200, 16, 46));
    // The upright bar at x 14..18 sits left of centre, while the crossbar at y 13..18 is centred
    // on row 16.
    p.fillRect(14, 0, 5, 32, Qt::white);
    p.fillRect(0, 13, 48, 6, Qt::white);
    return image;
}

// A sheet of paper with text lines, turning into an angle-bracket document.
QImage productLogo() {
    QImage image = canvas(240, 240);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    // The outline cuts off the top-right corner from (140,20) to (180,60), and the triangle drawn
    // next fills that cut as a folded corner.
    sheet.moveTo(40, 20);
    sheet.lineTo(140, 20);
    sheet.lineTo(180, 60);
    sheet.lineTo(180, 200);
    sheet.lineTo(40, 200);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 4));
    p.setBrush(QColor(250, 250, 245));
    p.drawPath(sheet);
    p.setBrush(QColor(220, 220, 210));
    p.drawPolygon(QPolygonF({{140, 20}, {140, 60}, {180, 60}}));
    p.setPen(QPen(QColor(150, 150, 150), 6, Qt::SolidLine, Qt::RoundCap));
    // Three text lines, at y 80, 100 and 120.
    for (int y = 80; y <= 120; y += 20)
        p.drawLine(60, y, 160, y);
    p.setPen(QPen(QColor(192, 0, 0), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{95, 145}, {70, 165}, {95, 185}}));
    p.drawPolyline(QPolygonF({{125, 145}, {150, 165}, {125, 185}}));
    p.drawLine(115, 140, 105, 190);
    // The arrow from the sheet to the result.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 60));
    // Seven points: the tip at (230,160), the head's base on x 185, and a shaft from x 160 that is
    // 24 high.
    p.drawPolygon(QPolygonF(
        {{185, 130}, {230, 160}, {185, 190}, {185, 172}, {160, 172}, {160, 148}, {185, 148}}));
    return image;
}

// Three stacked bars in a rounded square.
QImage makerLogo() {
    QImage image = canvas(90, 70);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 60, 120));
    // The square leaves 10 pixels on each side and 2 above and below in the 90 by 70 canvas; the
    // three bars, 46, 34 and 40 wide, all start at x 22.
    p.drawRoundedRect(QRectF(10, 2, 70, 66), 12, 12);
    p.setBrush(QColor(255, 255, 128));
    p.drawRoundedRect(QRectF(22, 14, 46, 10), 4, 4);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(22, 30, 34, 10), 4, 4);
    p.drawRoundedRect(QRectF(22, 46, 40, 10), 4, 4);
    return image;
}

QImage arrow(bool up) {
    QImage image = canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 20), 2));
    p.setBrush(QColor(60, 160, 60));
    // The shape is defined pointing up with its tip at (32,6); for down each y becomes 64 - y, so
    // the tip moves to (32,58) and the base to y 6.
    QPolygonF shape({{32, 6}, {58, 34}, {42, 34}, {42, 58}, {22, 58}, {22, 34}, {6, 34}});
    if (!up)
        for (QPointF& point : shape)
            point.setY(64 - point.y());
    p.drawPolygon(shape);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // A wrong argument count exits with 2, a failed write with 1.
    if (argc != 2) {
        QTextStream(stderr) << "usage: draw_pictures <folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // std::function lets the plain drawing functions and the two lambdas that fix arrow's argument
    // sit in one table.
    const std::pair<const char*, std::function<QImage()>> pictures[] = {
        {"Netherlands_flat", netherlands},
        {"UnitedKingdom_flat", unitedKingdom},
        {"Denmark_flat", denmark},
        {"ProductLogo", productLogo},
        {"MakerLogo", makerLogo},
        {"up64", [] { return arrow(true); }},
        {"down64", [] { return arrow(false); }},
    };
    // Pictures are written in table order, and the first failed save stops the run, leaving files
    // already written in place; e.g. folder "out" gives "out/up64.png".
    for (const auto& [name, draw] : pictures) {
        const QString file = folder + '/' + QString::fromLatin1(name) + ".png";
        if (!draw().save(file, "PNG")) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}
