#include "editor/ContainerAnalyse.h"

#include "core/Declaraties.h"
#include "core/previewpicture.h"
#include "editor/chargrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The view's design size; the three controls keep their distance to the edges they are tied to.
constexpr int kDesignWidth = 372;
constexpr int kDesignHeight = 340;

void setUpBar(QScrollBar* bar) {
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setSingleStep(1);
    bar->setPageStep(20);
    bar->setTracking(true);
    bar->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

AnalyseCanvas::AnalyseCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CV"));
    setFocusPolicy(Qt::NoFocus);
}

void AnalyseCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The canvas has no colour of its own: what the picture does not cover shows the window.
    painter.fillRect(rect(), palette().window());
    const QImage& picture = Declaraties::PICmain;
    if (!picture.isNull())
        painter.drawImage(QPoint(int(m_x), int(m_y)), picture);
}

void AnalyseCanvas::mousePressEvent(QMouseEvent* event) {
    // Claiming the press makes the release come here, wherever it happens.
    event->accept();
}

void AnalyseCanvas::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT released(event->position().toPoint());
}

void AnalyseCanvas::wheelEvent(QWheelEvent* event) {
    Q_EMIT wheelTurned(event->angleDelta());
    // The view does not claim the wheel.
    event->ignore();
}

ContainerAnalyse::ContainerAnalyse(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContainerAnalyse"));
    setFocusPolicy(Qt::NoFocus);
    resize(kDesignWidth, kDesignHeight);

    m_cv = new AnalyseCanvas(this);
    m_cv->setGeometry(0, 0, 352, 320);
    m_sbvert = new QScrollBar(Qt::Vertical, this);
    m_sbvert->setObjectName(QStringLiteral("SBvert"));
    m_sbvert->setGeometry(353, 0, 16, 340);
    setUpBar(m_sbvert);
    m_sbhorz = new QScrollBar(Qt::Horizontal, this);
    m_sbhorz->setObjectName(QStringLiteral("SBhorz"));
    m_sbhorz->setGeometry(0, 324, 344, 16);
    setUpBar(m_sbhorz);
    setTabOrder(m_sbvert, m_sbhorz);

    connect(m_cv, &AnalyseCanvas::released, this, &ContainerAnalyse::CV_MouseUp);
    connect(m_cv, &AnalyseCanvas::wheelTurned, this, &ContainerAnalyse::CV_MouseWheel);
    connect(m_sbvert, &QScrollBar::valueChanged, this, &ContainerAnalyse::SBvert_ValueChanged);
    connect(m_sbhorz, &QScrollBar::valueChanged, this, &ContainerAnalyse::SBhorz_ValueChanged);
}

void ContainerAnalyse::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int dw = width() - kDesignWidth;
    const int dh = height() - kDesignHeight;
    m_cv->setGeometry(0, 0, 352 + dw, 320 + dh);
    m_sbvert->setGeometry(353 + dw, 0, 16, 340 + dh);
    m_sbhorz->setGeometry(0, 324 + dh, 344 + dw, 16);
    // A larger canvas shows more of the picture: the far edge stays at the canvas's edge.
    placePicture();
}

void ContainerAnalyse::pictureReplaced() {
    placePicture();
}

void ContainerAnalyse::placePicture() {
    XScroll =
        chargrid::scrollOffset(m_sbhorz->value(), Declaraties::PICmain.width(), m_cv->width());
    YScroll =
        chargrid::scrollOffset(m_sbvert->value(), Declaraties::PICmain.height(), m_cv->height());
    m_cv->m_x = XScroll;
    m_cv->m_y = YScroll;
    m_cv->update();
}

void ContainerAnalyse::CV_MouseWheel(QPoint angleDelta) {
    // Qt counts a turn away from the user (scrolling up or left) as positive; the bars go the
    // other way: scrolling down or right raises their value, one step per event.
    if (angleDelta.y() < 0)
        m_sbvert->setValue(m_sbvert->value() + 1);
    else if (angleDelta.y() > 0)
        m_sbvert->setValue(m_sbvert->value() - 1);
    if (angleDelta.x() < 0)
        m_sbhorz->setValue(m_sbhorz->value() + 1);
    else if (angleDelta.x() > 0)
        m_sbhorz->setValue(m_sbhorz->value() - 1);
}

void ContainerAnalyse::CV_MouseUp(QPoint at) {
    const chargrid::Cell cell = chargrid::cellAt(at.x(), at.y(), XScroll, YScroll);
    Q_EMIT CVclick(cell.column, cell.line);
}

void ContainerAnalyse::SBvert_ValueChanged(int value) {
    TScroll = YScroll;
    YScroll = chargrid::scrollOffset(value, Declaraties::PICmain.height(), m_cv->height());
    m_cv->m_y = YScroll;
    m_cv->scroll(0, int(YScroll - TScroll));
    m_cv->update();
}

void ContainerAnalyse::SBhorz_ValueChanged(int value) {
    TScroll = XScroll;
    XScroll = chargrid::scrollOffset(value, Declaraties::PICmain.width(), m_cv->width());
    m_cv->m_x = XScroll;
    m_cv->scroll(int(XScroll - TScroll), 0);
    m_cv->update();
}
