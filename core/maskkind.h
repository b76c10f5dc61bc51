#pragma once

// Sales or purchase: the column INKVERK of a mask. Every reader decides through isSales, so the
// main window's sender address and the editor's pop-up never disagree about a stored value.

#include <QString>

namespace maskkind {

// "V" (letter case ignored, as masks written by other means may hold "v") is a sales mask;
// anything else, the empty text included, is a purchase mask.
bool isSales(const QString& inkverk);

// What the editor writes: "V" for a sales mask, "I" for a purchase mask.
QString code(bool sales);

} // namespace maskkind
