#pragma once

// Plain drawn shapes of the design tables: a filled rectangle with a 1-pixel border, with or
// without rounded corners. They take no focus and no mouse. And the counter's figure.

#include <QColor>
#include <QLabel>
#include <QWidget>

class FilledRectangle : public QWidget {
    Q_OBJECT
public:
    // cornerSize is the width and height of the ellipse that rounds each corner; 0 for none.
    FilledRectangle(QColor fill, QColor border, int cornerSize, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    int m_corner;
};

// A label for a figure that grows (a counter): its text is drawn in its font at the design pixel
// size, or as much smaller as the current text needs to fit the label's width by what its glyphs
// draw, so "1000 / 1000" is read whole in any font where "9 / 9" keeps the full size.
class CounterLabel : public QLabel {
    Q_OBJECT
public:
    CounterLabel(int designPixelSize, QWidget* parent);

    // The font the current text is drawn in.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_designPixelSize;
};
