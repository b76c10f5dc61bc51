#pragma once

// The analysis view of the mask editor: a canvas that paints the grid picture
// Declaraties::PICmain at the offsets that two scroll bars set, and turns a click on it into the
// column and line of the sample text under the pointer.

#include <QWidget>

class QScrollBar;

class AnalyseCanvas : public QWidget {
    Q_OBJECT
public:
    explicit AnalyseCanvas(QWidget* parent = nullptr);

Q_SIGNALS:
    void released(QPoint at);
    void wheelTurned(QPoint angleDelta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class ContainerAnalyse;
    qint64 m_x = 0;
    qint64 m_y = 0;
};

class ContainerAnalyse : public QWidget {
    Q_OBJECT
public:
    explicit ContainerAnalyse(QWidget* parent = nullptr);

    // Offsets at which the picture's top-left corner is drawn: 0 or negative.
    qint64 XScroll = 0;
    qint64 YScroll = 0;
    // The offset of the axis that moved last, as it was before the move.
    qint64 TScroll = 0;

    AnalyseCanvas* CV() const { return m_cv; }
    QScrollBar* SBvert() const { return m_sbvert; }
    QScrollBar* SBhorz() const { return m_sbhorz; }

    // Declaraties::PICmain holds a new picture: the offsets follow the bars' values for its size
    // at once, and the canvas shows it.
    void pictureReplaced();

Q_SIGNALS:
    // A click on the canvas: column and line of the character cell, both from 1, not clamped.
    void CVclick(qint64 column, qint64 line);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CV_MouseWheel(QPoint angleDelta);
    void CV_MouseUp(QPoint at);
    void SBvert_ValueChanged(int value);
    void SBhorz_ValueChanged(int value);
    // Both offsets from the bars, the picture and the canvas as they are now.
    void placePicture();

    AnalyseCanvas* m_cv = nullptr;
    QScrollBar* m_sbvert = nullptr;
    QScrollBar* m_sbhorz = nullptr;
};
