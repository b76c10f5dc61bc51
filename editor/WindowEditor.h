#pragma once

// The plain-text command editor: all command lines of the mask being edited as one block of
// text, handed back through Declaraties::bOK and Declaraties::sTEMP. It knows nothing of masks
// and tests no line.

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class WindowEditor : public QDialog {
    Q_OBJECT

public:
    explicit WindowEditor(QWidget* parent = nullptr);

    QPlainTextEdit* TAedit() const { return m_TAedit; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }
    QPushButton* PBok() const { return m_PBok; }
    QLabel* LBinfo() const { return m_LBinfo; }

    // Puts text into the text area; CR LF, CR and LF all end a line.
    void setText(const QString& text);
    // The text area's text with LF line ends; the selection and the insertion point count
    // characters of exactly this text.
    QString text() const;

    // The three items of the text area's context menu, appended to menu.
    void TAedit_ConstructContextualMenu(QMenu* menu);
    // What a chosen item (by its text) does to the text and the clipboard; an absent item or any
    // other text does nothing.
    void TAedit_ContextualMenuAction(const QString& item);

    void PBannuleren_Action();
    // Confirms: bOK := true and sTEMP := the text with CR LF line ends, then closes.
    void PBok_Action();

    // The whole hand-off as the mask editor does it: a new editor holding text, bOK := false,
    // shown modally until it closes. Afterwards bOK tells whether sTEMP holds a confirmed text.
    static void editModal(QWidget* parent, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Event_Open();
    void showContextMenu(const QPoint& pos);
    void replaceText(const QString& text, qsizetype cursorPosition);

    QPlainTextEdit* m_TAedit = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    QPushButton* m_PBok = nullptr;
    QLabel* m_LBinfo = nullptr;
};
