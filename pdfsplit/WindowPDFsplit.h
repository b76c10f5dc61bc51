#pragma once

// The page dialog of the split command: shows the page count and asks for all pages or one.
// Protocol through Declaraties::sHuidig: the caller puts the page count there, makes the dialog
// (which takes the count and empties sHuidig), sets LBpagvan, shows it modally and reads the
// answer back from sHuidig: "ALL", a page number as typed (capped at the page count), "**ANUL**"
// for Annuleer, "" for the close box. Enter and Escape do nothing.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class WindowPDFsplit : public QDialog {
    Q_OBJECT
public:
    explicit WindowPDFsplit(QWidget* parent = nullptr);

    // The answer of OK: "ALL" when all is ticked, else field, replaced by maxPage when its
    // numeric value is greater.
    static QString answerFor(bool all, const QString& field, qint64 maxPage);
    // Whether a key may reach the page field: digits and the editing keys.
    static bool keyAllowed(int key, const QString& text);

    // sHuidig := pageCount, the dialog, its label, modal; the answer.
    static QString ask(QWidget* parent, qint64 pageCount);
    // The label that names the number of pages.
    void setPageCount(qint64 pageCount);

    qint64 iMaxpag = 0;

    QLabel* LBpag() const { return m_LBpag; }
    QLineEdit* TFpagnr() const { return m_TFpagnr; }
    QLabel* LBpagvan() const { return m_LBpagvan; }
    QPushButton* PBok() const { return m_PBok; }
    QPushButton* PBannuleer() const { return m_PBannuleer; }
    QCheckBox* CBsplitall() const { return m_CBsplitall; }

    void PBok_Action();
    void PBannuleer_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Event_Open();

    QLabel* m_LBpag = nullptr;
    QLineEdit* m_TFpagnr = nullptr;
    QLabel* m_LBpagvan = nullptr;
    QPushButton* m_PBok = nullptr;
    QPushButton* m_PBannuleer = nullptr;
    QCheckBox* m_CBsplitall = nullptr;
};
