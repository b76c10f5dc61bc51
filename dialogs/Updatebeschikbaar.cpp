/*
 * Builds and shows the new-version notice. instance() keeps at most one notice open through a
 * guarded pointer. showNotes() fills its text area and brings it forward. One button opens the
 * product page and the other closes the notice. The window deletes itself on close, and that
 * clears the guarded pointer, so the next call builds a fresh notice.
 */
#include "dialogs/Updatebeschikbaar.h"

#include "dialogs/captionfit.h"
#include "dialogs/weblinks.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
// Becomes null by itself once the notice is deleted on close, which is how instance() knows it
// must build a new one.
QPointer<Updatebeschikbaar> g_open;
}

Updatebeschikbaar* Updatebeschikbaar::instance() {
    if (!g_open)
        g_open = new Updatebeschikbaar; // deletes itself when closed
    return g_open;
}

void Updatebeschikbaar::showNotes(const QString& notes) {
    Updatebeschikbaar* notice = instance();
    notice->m_TAupdate->setPlainText(notes);
    notice->show();
    // raise() brings a notice that is already open in front of other windows instead of leaving it
    // behind them.
    notice->raise();
}

Updatebeschikbaar::Updatebeschikbaar() : QWidget(nullptr) {
    setObjectName("Updatebeschikbaar");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle("Nieuwe versie");
    resize(536, 297);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_Label1 = new QLabel("Een nieuwe versie van de Brunvelt is beschikbaar!", this);
    m_Label1->setObjectName("Label1");
    m_Label1->setGeometry(13, 8, 503, 19);
    m_Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_Label1->setWordWrap(true);
    m_Label1->setTextFormat(Qt::PlainText);

    m_Button1 = new QPushButton("Ga naar website", this);
    m_Button1->setObjectName("Button1");
    m_Button1->setGeometry(175, 201, 203, 32);
    m_Button2 = new QPushButton("Annuleren", this);
    m_Button2->setObjectName("Button2");
    m_Button2->setGeometry(175, 245, 203, 32);
    for (QPushButton* b : {m_Button1, m_Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    m_TAupdate = new QPlainTextEdit(this);
    m_TAupdate->setObjectName("TAupdate");
    m_TAupdate->setGeometry(13, 39, 513, 150);
    m_TAupdate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_TAupdate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_TAupdate->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    setTabOrder(m_Button1, m_Button2);
    setTabOrder(m_Button2, m_TAupdate);

    captionfit::fitAll(this);
    connect(m_Button1, &QPushButton::clicked, this, [this] { Button1_Action(); });
    connect(m_Button2, &QPushButton::clicked, this, [this] { Button2_Action(); });
}

void Updatebeschikbaar::Button1_Action() {
    // The system's browser gets kProductPage, read as Latin-1 text, as a URL; the notice itself
    // stays open.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kProductPage)));
}

void Updatebeschikbaar::Button2_Action() {
    close();
}
