// Opening, saving and deleting masks from the editor.

#include "editor/WindowEDIT.h"

void WindowEDIT::PBopslaan_Action() {}

void WindowEDIT::PBopen_Action() {}

void WindowEDIT::PBverwijder_Action() {}
