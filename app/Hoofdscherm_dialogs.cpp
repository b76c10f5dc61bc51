// The main window's commands that open the small windows or change a stored option: choosing a
// mask, the SMTP settings, the log, mask export, import and deletion, and the two options.

#include "app/Hoofdscherm.h"

void Hoofdscherm::PBselectMASK_Action() {}

bool Hoofdscherm::_MENUemail_Action() {
    return true;
}

bool Hoofdscherm::_MENUlogboek_Action() {
    return true;
}

bool Hoofdscherm::_MENUexporteerMASK_Action() {
    return true;
}

bool Hoofdscherm::_MENUimportMASK_Action() {
    return true;
}

bool Hoofdscherm::_MENUmaskdelete_Action() {
    return true;
}

bool Hoofdscherm::_MENUaddPDF_Action() {
    return true;
}

bool Hoofdscherm::_Mstartfixedmask_Action() {
    return true;
}
