#pragma once

// Captions that can be read whole. The design tables give labels, buttons, check boxes and radio
// buttons widths that leave many captions little room in the desktop's font, and the three
// languages differ in length; a caption that does not fit its control first takes free room beside
// it, then a smaller font. The measures follow the style that draws the control, so what is called
// room here is what the text really gets.

#include <QString>
#include <Qt>

class QFont;
class QFontMetricsF;
class QWidget;

namespace captionfit {

// The width a line of text takes where it is drawn in fm's font, aligned as alignment says: its
// advance, widened by what its glyphs draw beyond it (a bearing that reaches out of the advance
// differs between fonts of one name). Text in the middle of its room needs that overhang on both
// sides, since it is placed by its advance.
int drawnWidth(const QFontMetricsF& fm, const QString& text, Qt::Alignment alignment);

// The width the control's text needs in the control's font: the widest line of a label, the
// caption of a button without its mnemonic marks, as drawn.
int textWidth(const QWidget* control);

// The width the control gives its text: a label's contents rectangle less its margins; a push
// button less the bevel and margins the style puts round its label; a check box or radio button
// less its indicator and the spacing after it.
int textRoom(const QWidget* control);

// Whether the whole caption can be read: it is no wider than its room, and a label that wraps
// its words needs no more lines than its height holds. Controls of other kinds always fit.
bool fits(const QWidget* control);

// Makes control's caption fit with the least change. maxWidth is the free room from the
// control's left edge (which stays) to the next control. The control takes the width and font it
// was designed with; a caption that needs more than that width gets it, up to maxWidth; one that
// needs more than maxWidth has its font made a point smaller at a time, at most maxShrink points.
// Call it after every change of the caption. Answers whether the caption now fits in maxWidth.
bool fit(QWidget* control, int maxWidth, int maxShrink = 1);

// What a reader needs between the end of a caption and the next control.
inline constexpr int kGap = 4;

// The free room from control's left edge: up to the nearest control beside it on its right (one
// its height overlaps) or the right edge of its parent, less the gap.
int freeWidth(const QWidget* control);

// Fits every caption among the direct children of form that are not hidden into its free room,
// a point smaller at most. A control that sizes its own text (a counter) is left alone.
void fitAll(QWidget* form);

// Marks control as one that fitAll leaves alone.
void sizesItself(QWidget* control);

// The largest pixel size, at most designPixelSize, at which text drawn with alignment fits in
// width pixels in font. A figure that grows (a counter) takes it on every change, so it shrinks
// only as far as its current text needs.
int pixelSizeToFit(const QFont& font, int designPixelSize, const QString& text, int width,
                   Qt::Alignment alignment);

} // namespace captionfit
