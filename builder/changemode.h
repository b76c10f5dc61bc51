#pragma once

// Putting a composed line into the mask's command lines: appended, or in change mode in place of
// the line being changed.

#include <QString>
#include <QStringList>
#include <optional>

namespace builder {

struct ChangeMode {
    bool bWijzig = false;   // the next added line replaces line iRowchange
    qint64 iRowchange = -1; // index of the line being changed
};

enum class Placed {
    Nothing,            // no line was composed; the list is unchanged
    Appended,           // added after the last line
    Replaced,           // put in place of line iRowchange
    AppendedOutOfRange, // change mode named no line of the list: added after the last line
};

// Every call leaves change mode. A change whose line is no longer in the list (the list was
// shortened, emptied or replaced after the line was chosen) appends instead of writing outside
// the list, so the composed line is never lost.
Placed placeLine(QStringList& lines, const std::optional<QString>& line, ChangeMode& mode);

} // namespace builder
