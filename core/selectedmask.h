#pragma once

#include <QString>

// The mask the user has chosen in the main window. Labels are drawn from it and never read back,
// so a language switch cannot turn the sender or the recipient into the "none" caption.
struct SelectedMask {
    QString id;         // mask ID (key of the masks table); empty when none is chosen
    QString name;       // shown in the mask label and closing a run's FINISH row
    QString adminEmail; // the mask's bookkeeping address: the recipient of mailed invoices
    QString sender;     // sales or purchase sender address, as the mask's kind decides

    bool isSelected() const { return !id.isEmpty(); }
};
