// The command builder: composing a command line from the pop-ups and argument fields, loading a
// stored line back for change, and filling fields from clicks in the sample text.

#include "editor/WindowEDIT.h"

void WindowEDIT::ContainerAnalyse1_CVclick(qint64 column, qint64 line) {
    Q_UNUSED(column);
    Q_UNUSED(line);
}

void WindowEDIT::LBcommandos_DoubleClick() {}

void WindowEDIT::PMcode_Change() {}

void WindowEDIT::PBadd_Action() {}

void WindowEDIT::TFtext_GotFocus() {}

void WindowEDIT::PMsubcode_Change() {}

void WindowEDIT::TFgetal1_GotFocus() {}

void WindowEDIT::TFgetal2_GotFocus() {}

void WindowEDIT::TFtext2_GotFocus() {}
