// The main window's command that opens the mask editor.

#include "app/Hoofdscherm.h"

bool Hoofdscherm::_MENUeditMASK_Action() {
    return true;
}
