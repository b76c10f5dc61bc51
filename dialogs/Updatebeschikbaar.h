#pragma once

// The new-version notice: a fixed message, the release notes, a button that opens the product
// page and one that closes the notice. Modeless; it may outlive the main window.

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class Updatebeschikbaar : public QWidget {
    Q_OBJECT
public:
    // The open notice, or a new one when none is open.
    static Updatebeschikbaar* instance();
    // Puts notes (plain text, line breaks kept) into TAupdate and shows the notice.
    static void showNotes(const QString& notes);

    QLabel* Label1() const { return m_Label1; }
    QPushButton* Button1() const { return m_Button1; }
    QPushButton* Button2() const { return m_Button2; }
    QPlainTextEdit* TAupdate() const { return m_TAupdate; }

    void Button1_Action();
    void Button2_Action();

private:
    Updatebeschikbaar();

    QLabel* m_Label1 = nullptr;
    QPushButton* m_Button1 = nullptr;
    QPushButton* m_Button2 = nullptr;
    QPlainTextEdit* m_TAupdate = nullptr;
};
