#pragma once

// The mask selector: every stored mask (code, administration number, name) in a filterable list.
// It answers in sHuidig: the chosen mask's ID (OK with a data row selected), "" (OK without one,
// "Geen", or the close box, which leaves the caller's "") or "**ANUL**" (cancel).

#include "filterlistdialog.h"

class QPushButton;

class WindowSelectmasker : public FilterListDialog {
    Q_OBJECT

public:
    explicit WindowSelectmasker(QWidget* parent = nullptr);

    void PBok_Action();
    void PBannuleren_Action();
    void PBgeen_Action();

private:
    void applyTexts();

    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_none;
};
