#pragma once

#include <QtGlobal>

class QImage;

namespace Functies {

// Frames the character columns fromColumn .. toColumn - 1 of text line `line` (0-based) on the
// preview picture Declaraties::PICmain, two pixels thick along the inside of the characters'
// cells. cell is the height of a grid row (a column is half as wide). kind 1 draws red, kind 2
// green; any other kind keeps the colour last used on that picture. Does nothing when the
// picture is missing or cannot be painted on.
void MarkPIC(qint64 line, qint64 fromColumn, qint64 toColumn, qint64 cell, qint64 kind);
// The same on picture, for a preview drawn apart from the program-wide pictures (on any thread).
void drawMark(QImage& picture, qint64 line, qint64 fromColumn, qint64 toColumn, qint64 cell,
              qint64 kind);

} // namespace Functies
