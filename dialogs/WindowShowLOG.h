#pragma once

// The log viewer: the rows of the conversion log, filtered and sorted in the list, and deleted
// exactly as the current filter selects them, after a question, all of them or none. When none
// could be (another program holds the database, it is damaged), it says so and why, and the list
// stays as it was. OK and cancel only close it (leaving their answer in sHuidig, which the caller
// does not read).

#include "filterlistdialog.h"

#include <QMessageBox>
#include <functional>

class QPushButton;

class WindowShowLOG : public FilterListDialog {
    Q_OBJECT

public:
    static constexpr char kDeleteTitle[] = "Verwijderen logboekmutaties";
    static constexpr char kDeleteQuestion[] =
        "Weet u zeker dat u de bovenstaande inhoud van het logboek wilt verwijderen?";

    // Asks the delete question and answers the button chosen (Yes, No or Cancel). Tests put
    // their own answer here; by default a question box with Yes as its default button.
    using DeleteQuestion = std::function<QMessageBox::StandardButton(QWidget* parent)>;

    explicit WindowShowLOG(QWidget* parent = nullptr);

    void setDeleteQuestion(DeleteQuestion question) { m_question = std::move(question); }

    void PBok_Action();
    void PBannuleren_Action();
    void PBdelAll_Action();

    static QMessageBox::StandardButton askDeleteQuestion(QWidget* parent);

private:
    void applyTexts();

    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_delete;
    DeleteQuestion m_question = &WindowShowLOG::askDeleteQuestion;
};
