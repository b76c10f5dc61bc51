#include "editor/chargrid.h"

#include "interpreter/textpieces.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace chargrid {

QSize pictureSize(const QStringList& lines) {
    qint64 longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, textpieces::charCount(line));
    const qsizetype count = lines.size();
    return QSize(int(kCellWidth * longest + 20), int(kCellHeight * (count - 1) + 20));
}

QPoint characterOrigin(qint64 column, qint64 lineIndex) {
    return QPoint(int(kLeftMargin + kCellWidth * (column - 1)),
                  int(kCellHeight * lineIndex + kBaseline));
}

Cell cellAt(qint64 x, qint64 y, qint64 xScroll, qint64 yScroll) {
    Cell cell;
    cell.column = qint64(std::floor(double(x - xScroll - kLeftMargin) / kCellWidth)) + 1;
    cell.line = qint64(std::floor(double(y - yScroll - 12) / kCellHeight)) + 2;
    return cell;
}

qint64 scrollOffset(int value, int extent, int canvasExtent) {
    const qint64 beyond = qint64(extent) - canvasExtent;
    if (beyond <= 0)
        return 0;
    const double fraction = double(qBound(0, value, 100)) / 100.0;
    return qint64(std::trunc(-fraction * double(beyond)));
}

namespace {

bool leftBlank(QChar c) {
    const char16_t u = c.unicode();
    return u <= 0x20 || (u >= 0x7f && u <= 0xa0);
}

QFont gridFont() {
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(kPixelSize);
    return font;
}

} // namespace

QImage drawGrid(const QStringList& lines) {
    QImage picture;
    drawGridInto(picture, lines);
    return picture;
}

void drawGridInto(QImage& picture, const QStringList& lines) {
    const QSize size = pictureSize(lines);
    if (picture.size() != size || picture.format() != QImage::Format_RGB32 || !picture.isDetached())
        picture = QImage(size, QImage::Format_RGB32);
    picture.fill(Qt::white);

    QPainter painter(&picture);
    if (!painter.isActive())
        return;
    const QFont font = gridFont();
    painter.setFont(font);
    painter.setPen(Qt::black);

    // One glyph run per line with every glyph placed on its own cell: the same picture as drawing
    // the characters one by one, at a fraction of the cost. Characters the grid font lacks are
    // drawn on their own so the font fallback can find them.
    const QRawFont raw = QRawFont::fromFont(font);
    QHash<char16_t, quint32> glyphOf;
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    for (qsizetype j = 0; j < lines.size(); ++j) {
        const QString& line = lines[j];
        glyphs.clear();
        positions.clear();
        // Cells are characters as the interpreter counts them: a surrogate pair (an emoji) is one
        // cell, so every character after it stands in the column the mask commands read it in.
        qint64 column = 0;
        for (qsizetype k = 0, units = 1; k < line.size(); k += units) {
            const QChar c = line[k];
            const bool pair =
                c.isHighSurrogate() && k + 1 < line.size() && line[k + 1].isLowSurrogate();
            units = pair ? 2 : 1;
            ++column;
            if (leftBlank(c))
                continue;
            const QPoint at = characterOrigin(column, j);
            if (pair) {
                painter.drawText(at, line.mid(k, 2));
                continue;
            }
            // A lone half of a pair is no character to show; it keeps its cell blank.
            if (c.isSurrogate())
                continue;
            auto found = glyphOf.constFind(c.unicode());
            if (found == glyphOf.constEnd()) {
                quint32 glyph = 0;
                int count = 1;
                if (raw.isValid())
                    raw.glyphIndexesForChars(&c, 1, &glyph, &count);
                found = glyphOf.insert(c.unicode(), count == 1 ? glyph : 0);
            }
            if (*found == 0) {
                painter.drawText(at, QString(c));
                continue;
            }
            glyphs << *found;
            positions << QPointF(at);
        }
        if (glyphs.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
}

} // namespace chargrid
