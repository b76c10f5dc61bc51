// The main window's conversions: one file, a folder or a multi-invoice PDF, and the split
// command.

#include "app/Hoofdscherm.h"

void Hoofdscherm::PBenkelbestand_Action() {}

void Hoofdscherm::PBmeerdere_Action() {}

void Hoofdscherm::TimerTR_Action() {}

bool Hoofdscherm::_MENUsplitPDF_Action() {
    return true;
}
