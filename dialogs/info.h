#pragma once

// The About window: product name and version in a red banner, the two logos, a link to the
// maker's home page and an OK button. A modeless floating window, transient for the main window:
// it stays in front of the program's own window, not of other programs, and it does not keep
// the program running once the main window has closed. Its texts are fixed and do not follow the
// interface language.

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>

class QPushButton;

// A canvas that draws one picture, fitted by aboutgeometry::logoRect.
class LogoCanvas : public QWidget {
    Q_OBJECT
public:
    LogoCanvas(QImage picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

// The link label: red while the mouse moves over it, black when it leaves; a press opens the
// maker's home page.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);
    void setTextColour(const QColor& colour);
    QColor textColour() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class info : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 576;
    static constexpr int kHeight = 350;

    // The open About window brought to the front, or a new one for owner (the main window),
    // centred over mainWindow (its position and content size), and shown.
    static info* showAbout(QWidget* owner, const QRect& mainWindow);
    static info* openInstance();

    QWidget* Rectangle1() const { return m_Rectangle1; }
    QLabel* LBprogram() const { return m_LBprogram; }
    LogoCanvas* Canvas1() const { return m_Canvas1; }
    QPushButton* OKknop() const { return m_OKknop; }
    LinkLabel* Label2() const { return m_Label2; }
    LogoCanvas* Canvas2() const { return m_Canvas2; }
    QLabel* Label3() const { return m_Label3; }

    void OKknop_Action();

private:
    explicit info(QWidget* owner);
    void Event_Open(const QRect& mainWindow);

    QWidget* m_Rectangle1 = nullptr;
    QLabel* m_LBprogram = nullptr;
    LogoCanvas* m_Canvas1 = nullptr;
    QPushButton* m_OKknop = nullptr;
    LinkLabel* m_Label2 = nullptr;
    LogoCanvas* m_Canvas2 = nullptr;
    QLabel* m_Label3 = nullptr;
};
