// The main window's command that opens the mask editor.

#include "app/Hoofdscherm.h"
#include "editor/WindowEDIT.h"

// "Bewerk Masker": a new editor is shown beside the main window and starts as an empty new mask;
// an editor that is already open comes to the front with the lines the user is working on.
bool Hoofdscherm::_MENUeditMASK_Action() {
    WindowEDIT::showFromMenu();
    return true;
}
