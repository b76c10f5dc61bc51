#pragma once

// Plain drawn shapes of the design tables: a filled rectangle with a 1-pixel border, with or
// without rounded corners. They take no focus and no mouse.

#include <QColor>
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
