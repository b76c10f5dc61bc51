// The main window's command that opens the mask editor, and what the window does when it closes.

#include "app/Hoofdscherm.h"
#include "app/maskstore.h"
#include "core/dbproblem.h"
#include "editor/WindowEDIT.h"

// "Bewerk Masker": a new editor is shown beside the main window and starts as an empty new mask;
// an editor that is already open comes to the front with the lines the user is working on.
bool Hoofdscherm::_MENUeditMASK_Action() {
    WindowEDIT* editor = WindowEDIT::showFromMenu();
    connect(editor, &WindowEDIT::closed, this, &Hoofdscherm::editorClosed, Qt::UniqueConnection);
    return true;
}

// The editor's close empties the command lines. The mask the window names is read again, as it
// is stored now (the editor may have changed or deleted it), so what the window shows is what
// the runs convert with; when it cannot be read, no mask is shown as chosen.
void Hoofdscherm::editorClosed() {
    if (m_closing || !m_mask.isSelected())
        return;
    const QString id = m_mask.id;
    const maskstore::MaskSelection selection = maskstore::MaskSelected(id);
    if (!selection.databaseOpened) {
        m_mask = SelectedMask{};
        showMaskLabels();
        m_dialogs->message(this, dbproblem::maskNotReadMessage(id, dbproblem::check()));
        return;
    }
    showSelection(id, selection);
}
