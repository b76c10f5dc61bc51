/*
 * Puts a composed line into the mask's list: appended, or in change mode written over row
 * iRowchange, or appended when that index lies outside the list.
 */
#include "changemode.h"

namespace builder {

Placed placeLine(QStringList& lines, const std::optional<QString>& line, ChangeMode& mode) {
    const bool changing = mode.bWijzig;
    // Cleared before the null check, so even a failed composition ends change mode.
    mode.bWijzig = false;
    if (!line)
        return Placed::Nothing;
    if (!changing) {
        lines << *line;
        return Placed::Appended;
    }
    if (mode.iRowchange < 0 || mode.iRowchange >= lines.size()) {
        lines << *line;
        return Placed::AppendedOutOfRange;
    }
    lines[qsizetype(mode.iRowchange)] = *line;
    return Placed::Replaced;
}

} // namespace builder
