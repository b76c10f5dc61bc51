#pragma once

// The About window's two placement rules, kept apart from the window so they can be tested as
// plain arithmetic.

#include <QRectF>
#include <cmath>

namespace aboutgeometry {

// One coordinate of the About window centred over the main window: (main size - own size) / 2
// in floating point, plus the main window's coordinate, truncated toward zero. Not limited to
// the screen.
inline int centred(int mainPos, int mainSize, int ownSize) {
    return int(std::trunc((mainSize - ownSize) / 2.0 + mainPos));
}

// Where a picture of pw x ph goes on a canvas of cw x ch: at its natural size, centred, when it
// fits; otherwise scaled by the smaller of cw/pw and ch/ph, centred. Offsets are truncated toward
// zero; a scaled size keeps its fraction.
inline QRectF logoRect(int pw, int ph, int cw, int ch) {
    if (pw <= 0 || ph <= 0)
        return {};
    if (pw <= cw && ph <= ch)
        return QRectF(std::trunc((cw - pw) / 2.0), std::trunc((ch - ph) / 2.0), pw, ph);
    const double s = std::min(double(cw) / pw, double(ch) / ph);
    const double w = pw * s;
    const double h = ph * s;
    // A result of -0.0 (a width that overshoots by a rounding fraction) is 0.
    return QRectF(std::trunc((cw - w) / 2.0) + 0.0, std::trunc((ch - h) / 2.0) + 0.0, w, h);
}

} // namespace aboutgeometry
