/*
 * A modal dialog shows the command lines as one block of text and hands the confirmed text back
 * through Declaraties::sTEMP and Declaraties::bOK. The text is kept with LF line ends. Copy, cut
 * and paste in the context menu rebuild the whole text around the selection through text() and
 * replaceText, so the cursor positions count characters of that LF form. editModal creates the
 * dialog, loads the text, clears bOK and runs it, and only OK sets bOK. Captions come from
 * sTeksten and are set again on every language change. resizeEvent moves and stretches the widgets
 * by the distance from the design size.
 */
#include "editor/WindowEditor.h"

#include "core/Declaraties.h"
#include "core/taalkeuze.h"
#include "dialogs/captionfit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// This is the size the fixed geometries below are laid out for; resizeEvent measures its offsets
// from it.
constexpr int kDesignWidth = 816;
constexpr int kDesignHeight = 594;

// The context-menu actions are matched against these same strings in TAedit_ContextualMenuAction.
const QString kKopieren = QStringLiteral("Kopieren");
const QString kKnippen = QStringLiteral("Knippen");
const QString kPlakken = QStringLiteral("Plakken");

// The text area treats CR, LF and CR LF alike as a line break; one LF each keeps the character
// counts of the area and of the text it reports the same.
QString withLfLineEnds(QString text) {
    // CR LF must go first: "a\r\nb" becomes "a\nb", whereas replacing the CR first would give
    // "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The document's raw text separates blocks with U+2029, so these separators become LF as well.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

WindowEditor::WindowEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WindowEditor"));
    setWindowTitle(QStringLiteral("Editor"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setModal(true);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(kDesignWidth, kDesignHeight);

    m_TAedit = new QPlainTextEdit(this);
    m_TAedit->setObjectName(QStringLiteral("TAedit"));
    m_TAedit->setGeometry(9, 62, 799, 521);
    m_TAedit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_TAedit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_TAedit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves the focus to the buttons instead of typing a tab character.
    m_TAedit->setTabChangesFocus(true);
    m_TAedit->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection shows only while the area has the focus.
    QPalette palette = m_TAedit->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    m_TAedit->setPalette(palette);
    connect(m_TAedit, &QWidget::customContextMenuRequested, this, &WindowEditor::showContextMenu);

    m_PBannuleren = new QPushButton(QStringLiteral("Annuleren"), this);
    m_PBannuleren->setObjectName(QStringLiteral("PBannuleren"));
    m_PBannuleren->setGeometry(695, 12, 101, 30);
    connect(m_PBannuleren, &QPushButton::clicked, this, &WindowEditor::PBannuleren_Action);

    m_PBok = new QPushButton(QStringLiteral("OK"), this);
    m_PBok->setObjectName(QStringLiteral("PBok"));
    m_PBok->setGeometry(564, 12, 101, 30);
    connect(m_PBok, &QPushButton::clicked, this, &WindowEditor::PBok_Action);

    // Neither button answers Enter.
    for (QPushButton* b : {m_PBannuleren, m_PBok}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    m_LBinfo = new QLabel(this);
    m_LBinfo->setObjectName(QStringLiteral("LBinfo"));
    m_LBinfo->setGeometry(20, 12, 522, 38);
    m_LBinfo->setWordWrap(true);
    m_LBinfo->setTextFormat(Qt::PlainText);
    m_LBinfo->setAttribute(Qt::WA_TranslucentBackground);

    setTabOrder(m_TAedit, m_PBannuleren);
    setTabOrder(m_PBannuleren, m_PBok);

    // The captions are set once now and again each time the language changes.
    Event_Open();
    Functies::addTaalkeuzeListener(this, [this] { Event_Open(); });
}

void WindowEditor::Event_Open() {
    m_PBannuleren->setText(Declaraties::sTeksten.value(51));
    m_PBok->setText(Declaraties::sTeksten.value(50));
    captionfit::fitAll(this);
}

void WindowEditor::setText(const QString& text) {
    m_TAedit->setPlainText(withLfLineEnds(text));
}

QString WindowEditor::text() const {
    // Raw text: the plain form would turn non-breaking spaces in a command into blanks.
    return withLfLineEnds(m_TAedit->document()->toRawText());
}

void WindowEditor::replaceText(const QString& text, qsizetype cursorPosition) {
    m_TAedit->setPlainText(text);
    QTextCursor cursor = m_TAedit->textCursor();
    // The position is clamped into 0..size of the new text.
    cursor.setPosition(int(qBound<qsizetype>(0, cursorPosition, text.size())));
    m_TAedit->setTextCursor(cursor);
}

void WindowEditor::showContextMenu(const QPoint& pos) {
    QMenu menu(this);
    TAedit_ConstructContextualMenu(&menu);
    const QAction* chosen = menu.exec(m_TAedit->viewport()->mapToGlobal(pos));
    TAedit_ContextualMenuAction(chosen ? chosen->text() : QString());
}

void WindowEditor::TAedit_ConstructContextualMenu(QMenu* menu) {
    menu->addAction(kKopieren);
    menu->addAction(kKnippen);
    menu->addAction(kPlakken);
}

void WindowEditor::TAedit_ContextualMenuAction(const QString& item) {
    // s and n come from the cursor, which counts one character per line break, so they index the
    // LF form of the text exactly.
    const QString all = text();
    const QTextCursor cursor = m_TAedit->textCursor();
    const qsizetype s = cursor.selectionStart();
    const qsizetype n = cursor.selectionEnd() - s;
    const QString before = all.left(s);
    const QString after = all.mid(s + n);
    QClipboard* clipboard = QGuiApplication::clipboard();

    if (item == kKopieren) {
        // An empty selection puts an empty text on the clipboard.
        clipboard->setText(all.mid(s, n));
    } else if (item == kKnippen) {
        if (n > 0) {
            clipboard->setText(all.mid(s, n));
            // For "abcd" with "bc" selected, the result is "ad" with the cursor at 1.
            replaceText(before + after, s);
        }
    } else if (item == kPlakken) {
        // The pasted text replaces the selection and the cursor lands after it: "abcd" with "bc"
        // selected and "XY" pasted becomes "aXYd" with the cursor at 3.
        const QString pasted = withLfLineEnds(clipboard->text());
        replaceText(before + pasted + after, s + pasted.size());
    }
}

void WindowEditor::PBannuleren_Action() {
    reject();
}

void WindowEditor::PBok_Action() {
    Declaraties::bOK = true;
    // The text area reports LF; the caller splits at CR LF and CR.
    QString handedBack = text();
    // "a\nb" is handed back as "a\r\nb".
    handedBack.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    Declaraties::sTEMP = handedBack;
    accept();
}

void WindowEditor::editModal(QWidget* parent, const QString& text) {
    WindowEditor editor(parent);
    editor.setText(text);
    // Only PBok_Action sets bOK again; Cancel and the close box leave it false.
    Declaraties::bOK = false;
    editor.exec();
}

void WindowEditor::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the editor; only its buttons and the close box do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WindowEditor::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // At a width of 916, dx is 100: the text area becomes 899 wide and both buttons shift 100 to
    // the right.
    const int dx = width() - kDesignWidth;
    const int dy = height() - kDesignHeight;
    // qMax keeps the sizes from going negative; at the minimum height of 64, dy is -530, so 521 +
    // dy would be -9 and becomes 0.
    m_TAedit->setGeometry(9, 62, qMax(0, 799 + dx), qMax(0, 521 + dy));
    m_PBannuleren->move(695 + dx, 12);
    m_PBok->move(564 + dx, 12);
}
