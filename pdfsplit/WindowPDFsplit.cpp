/*
 * A modal dialog asks which page of a PDF to split off, or whether to split all of them, and
 * returns the answer through Declaraties::sHuidig. ask puts the page count there; the
 * constructor's call to Event_Open reads it into iMaxpag and clears it; the OK or cancel button
 * writes the answer back before exec returns. The page field keeps digits only: eventFilter drops
 * typed non-digits, and the textEdited handler strips pasted or dropped text.
 */
#include "pdfsplit/WindowPDFsplit.h"

#include "core/Declaraties.h"
#include "dialogs/captionfit.h"
#include "pdfsplit/pagefiles.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

WindowPDFsplit::WindowPDFsplit(QWidget* parent) : QDialog(parent) {
    setObjectName("WindowPDFsplit");
    setWindowTitle("PDF splitsen");
    resize(404, 178);
    setModal(true);

    m_LBpag = new QLabel("Pagina", this);
    m_LBpag->setObjectName("LBpag");
    m_LBpag->setGeometry(20, 30, 86, 20);
    m_TFpagnr = new QLineEdit(this);
    m_TFpagnr->setObjectName("TFpagnr");
    m_TFpagnr->setGeometry(131, 29, 80, 22);
    m_LBpagvan = new QLabel("/ van 00 pagina's", this);
    m_LBpagvan->setObjectName("LBpagvan");
    m_LBpagvan->setGeometry(235, 30, 117, 20);
    m_PBok = new QPushButton("OK", this);
    m_PBok->setObjectName("PBok");
    m_PBok->setGeometry(32, 123, 103, 22);
    m_PBannuleer = new QPushButton("Annuleer", this);
    m_PBannuleer->setObjectName("PBannuleer");
    m_PBannuleer->setGeometry(249, 123, 103, 22);
    m_CBsplitall = new QCheckBox("Alles splitsen", this);
    m_CBsplitall->setObjectName("CBsplitall");
    m_CBsplitall->setGeometry(20, 73, 217, 20);
    for (QLabel* l : {m_LBpag, m_LBpagvan})
        l->setTextFormat(Qt::PlainText);
    // Neither button is the default or the cancel button.
    for (QPushButton* b : {m_PBok, m_PBannuleer}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(m_TFpagnr, m_LBpagvan);
    setTabOrder(m_LBpagvan, m_PBok);
    setTabOrder(m_PBok, m_PBannuleer);
    setTabOrder(m_PBannuleer, m_CBsplitall);

    m_TFpagnr->installEventFilter(this);
    // Text that arrives without a key (pasted or dropped) keeps its digits only.
    connect(m_TFpagnr, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString digits;
        for (const QChar c : text)
            if (c >= u'0' && c <= u'9')
                digits += c;
        if (digits != text) {
            // The cursor moves back by the number of characters removed; pasting "a1b" with the
            // cursor ending at 3 leaves "1" and the cursor at 1, and qMax keeps it from going
            // below 0.
            const int cursor = m_TFpagnr->cursorPosition() - int(text.size() - digits.size());
            m_TFpagnr->setText(digits);
            m_TFpagnr->setCursorPosition(qMax(0, cursor));
        }
    });
    connect(m_PBok, &QPushButton::clicked, this, [this] { PBok_Action(); });
    connect(m_PBannuleer, &QPushButton::clicked, this, [this] { PBannuleer_Action(); });
    Event_Open();
}

void WindowPDFsplit::Event_Open() {
    // sHuidig holds the page count that ask put there, and is cleared so a stale count is never
    // returned as the answer.
    iMaxpag = pagefiles::leadingNumber(Declaraties::sHuidig);
    Declaraties::sHuidig.clear();
}

QString WindowPDFsplit::answerFor(bool all, const QString& field, qint64 maxPage) {
    if (all)
        return QStringLiteral("ALL");
    // A page beyond the last is clamped to the last: "25" in a 12-page file gives "12".
    if (pagefiles::leadingNumber(field) > maxPage)
        return QString::number(maxPage);
    return field;
}

bool WindowPDFsplit::keyAllowed(int key, const QString& text) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
        return true;
    default:
        // Any other key passes only if it types one digit, so letters and shortcuts such as
        // Ctrl+V, whose text is a control character, are swallowed.
        return text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
    }
}

bool WindowPDFsplit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_TFpagnr && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!keyAllowed(key->key(), key->text()))
            return true; // swallowed: the field never sees it
    }
    return QDialog::eventFilter(watched, event);
}

void WindowPDFsplit::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape do nothing here; the close box still closes.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void WindowPDFsplit::PBok_Action() {
    Declaraties::sHuidig = answerFor(m_CBsplitall->isChecked(), m_TFpagnr->text(), iMaxpag);
    accept();
}

void WindowPDFsplit::PBannuleer_Action() {
    // Cancel writes a fixed marker that can never be confused with digits or "ALL".
    Declaraties::sHuidig = QStringLiteral("**ANUL**");
    reject();
}

QString WindowPDFsplit::ask(QWidget* parent, qint64 pageCount) {
    Declaraties::sHuidig = QString::number(pageCount);
    WindowPDFsplit dialog(parent);
    dialog.setPageCount(pageCount);
    // Closing with the close box writes nothing, so ask then returns the empty string that
    // Event_Open left.
    dialog.exec();
    return Declaraties::sHuidig;
}

void WindowPDFsplit::setPageCount(qint64 pageCount) {
    m_LBpagvan->setText(QStringLiteral(" / van ") + QString::number(pageCount) +
                        QStringLiteral(" pagina's"));
    captionfit::fitAll(this);
}
