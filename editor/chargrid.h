#pragma once

// The character grid on which the mask editor shows a sample invoice. Every character of the
// sample (a code point, as the interpreter counts columns: an emoji is one) owns a cell 6 pixels
// wide and 12 high: column c (from 1) of the line with index j (from 0) lies from
// x = 12 + 6 (c - 1) to 12 + 6 c and from y = 12 j to 12 j + 12, its baseline at 12 j + 10. The
// grid picture, the preview's marks and the analysis view's click mapping rest on these numbers;
// they live here once so the three cannot drift apart.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QStringList>

namespace chargrid {

inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 12;
inline constexpr int kLeftMargin = 12;
inline constexpr int kBaseline = 10;
inline constexpr int kPixelSize = 12;

// 6 L + 20 by 12 (N - 1) + 20, L the longest line in characters (trailing blanks count) and N the
// number of lines; 20 by 8 for no lines.
QSize pictureSize(const QStringList& lines);

// Left edge and baseline of character column (from 1) on the line with index lineIndex (from 0).
QPoint characterOrigin(qint64 column, qint64 lineIndex);

// The cell a point of the picture falls in: column from 1 and line from 1 (line 1 is index 0).
// Not clamped: the left margin gives 0 or -1, points past the text give numbers past it.
struct Cell {
    qint64 column = 0;
    qint64 line = 0;
    bool operator==(const Cell&) const = default;
};
// x and y are canvas coordinates; the picture is drawn at (xScroll, yScroll).
Cell cellAt(qint64 x, qint64 y, qint64 xScroll, qint64 yScroll);

// Where a scroll bar at value (0 .. 100) puts the picture's edge along an axis on which the
// picture measures extent pixels and the canvas canvasExtent: 0 at 0; at 100 the picture's far
// edge lies on the canvas's far edge, so every part of the sample can be brought into view. A
// picture no larger than the canvas stays at 0. Truncated toward zero.
qint64 scrollOffset(int value, int extent, int canvasExtent);

// The sample drawn on the grid: white background, black 12-pixel "Courier", one character per
// cell at the fixed pitch whatever the font's own widths. Control characters (the form feed that
// ends a page) keep their cell and stay blank.
QImage drawGrid(const QStringList& lines);
// The same into picture, which is reused when nothing else shares it and it already has the
// grid's size (fresh memory for a picture of many pages costs more than drawing it).
void drawGridInto(QImage& picture, const QStringList& lines);

} // namespace chargrid
