/*
 * Builds the About window and the two small widgets it uses: a canvas that draws one logo scaled
 * into the rectangle aboutgeometry::logoRect gives, and a label that turns red under the moving
 * mouse and opens the maker's home page when pressed. showAbout keeps at most one window open
 * through the guarded pointer g_open, building, centring and titling a new one only when none
 * exists. Event_Open has to run after the constructor, because only then do the version, the
 * position and the caption fitting get applied.
 */
#include "dialogs/info.h"

#include "core/Declaraties.h"
#include "core/pictures.h"
#include "dialogs/aboutgeometry.h"
#include "dialogs/captionfit.h"
#include "dialogs/shapewidgets.h"
#include "dialogs/weblinks.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
// Guarded pointer that becomes null once the window is deleted, on close or together with its
// owner, so the next showAbout builds a fresh one.
QPointer<info> g_open;
}

LogoCanvas::LogoCanvas(QImage picture, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)) {
    setFocusPolicy(Qt::NoFocus);
}

void LogoCanvas::paintEvent(QPaintEvent*) {
    // A null picture paints nothing at all.
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole picture is scaled into the rectangle aboutgeometry::logoRect computes from the
    // picture's size and the canvas's current size.
    const QRectF target =
        aboutgeometry::logoRect(m_picture.width(), m_picture.height(), width(), height());
    p.drawImage(target, m_picture, QRectF(m_picture.rect()));
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Without tracking, mouseMoveEvent would only arrive while a button is held, and hovering
    // would not colour the text.
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::setTextColour(const QColor& colour) {
    // textColour reads back the same WindowText role this sets.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

QColor LinkLabel::textColour() const {
    return palette().color(QPalette::WindowText);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    // &hA4FF0000: red with the alpha byte A4 counted as transparency.
    setTextColour(QColor(255, 0, 0, 255 - 0xA4));
    QLabel::mouseMoveEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    setTextColour(Qt::black);
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerHomePage)));
    // The press is left unclaimed, so it propagates on to the parent widget.
    event->ignore();
}

info* info::openInstance() {
    return g_open;
}

info* info::showAbout(QWidget* owner, const QRect& mainWindow) {
    // Only the first call builds and centres the window; later calls just bring the existing one
    // to the front where it is.
    if (!g_open) {
        g_open = new info(owner); // deletes itself when closed, or goes with its owner
        g_open->Event_Open(mainWindow);
    }
    g_open->show();
    g_open->raise();
    g_open->activateWindow();
    return g_open;
}

info::info(QWidget* owner)
    // A tool window with an owner is transient for it: in front of it, not of everything. No
    // close box: the OK button closes it.
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("info");
    // Closing, as the OK button does, deletes the window, which clears g_open.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Brunvelt");
    setFixedSize(kWidth, kHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // The banner spans the full window width (576 is kWidth); the child geometries are fixed
    // design positions inside kWidth by kHeight.
    m_Rectangle1 = new FilledRectangle(QColor(192, 0, 0), Qt::black, 0, this);
    m_Rectangle1->setObjectName("Rectangle1");
    m_Rectangle1->setGeometry(0, 0, 576, 53);

    m_LBprogram = new QLabel("Brunvelt", this);
    m_LBprogram->setObjectName("LBprogram");
    m_LBprogram->setGeometry(11, 7, 565, 36);
    m_LBprogram->setTextFormat(Qt::PlainText);
    m_LBprogram->setAlignment(Qt::AlignCenter);
    QFont banner = m_LBprogram->font();
    banner.setBold(true);
    banner.setPixelSize(25);
    m_LBprogram->setFont(banner);
    QPalette yellow = m_LBprogram->palette();
    yellow.setColor(QPalette::WindowText, QColor(255, 255, 128));
    m_LBprogram->setPalette(yellow);

    m_Canvas1 = new LogoCanvas(Functies::ProductLogo(), this);
    m_Canvas1->setObjectName("Canvas1");
    m_Canvas1->setGeometry(0, 51, 289, 297);

    m_OKknop = new QPushButton("OK", this);
    m_OKknop->setObjectName("OKknop");
    m_OKknop->setGeometry(357, 310, 152, 22);
    m_OKknop->setAutoDefault(false);
    m_OKknop->setDefault(false);

    m_Label2 = new LinkLabel("Voor meer informatie over de maker en voor andere programma's kijk "
                             "op www.brunvelt.example.",
                             this);
    m_Label2->setObjectName("Label2");
    m_Label2->setGeometry(317, 198, 226, 92);
    m_Label2->setWordWrap(true);
    m_Label2->setAlignment(Qt::AlignCenter);
    m_Label2->setTextColour(Qt::black);
    m_Label2->setAutoFillBackground(true);

    m_Canvas2 = new LogoCanvas(Functies::MakerLogo(), this);
    m_Canvas2->setObjectName("Canvas2");
    m_Canvas2->setGeometry(384, 62, 98, 79);

    m_Label3 = new QLabel("E-facturen uit PDF-facturen", this);
    m_Label3->setObjectName("Label3");
    m_Label3->setGeometry(339, 156, 195, 20);
    m_Label3->setTextFormat(Qt::PlainText);
    QFont bold = m_Label3->font();
    bold.setBold(true);
    m_Label3->setFont(bold);

    // With this as the context object, the connection ends when the window is destroyed.
    connect(m_OKknop, &QPushButton::clicked, this, [this] { OKknop_Action(); });
}

void info::Event_Open(const QRect& mainWindow) {
    // Each axis is centred on its own, from the main window's origin and extent and this window's
    // fixed size.
    move(aboutgeometry::centred(mainWindow.x(), mainWindow.width(), width()),
         aboutgeometry::centred(mainWindow.y(), mainWindow.height(), height()));
    // Replaces the plain "Brunvelt" title set in the constructor with one carrying the version,
    // and shows the same text in the banner.
    const QString title = "Brunvelt " + Declaraties::sProgvers;
    setWindowTitle(title);
    m_LBprogram->setText(title);
    // Runs last, after the banner has its final text, so the fitting sees the texts as they will
    // be shown.
    captionfit::fitAll(this);
}

void info::OKknop_Action() {
    close();
}
