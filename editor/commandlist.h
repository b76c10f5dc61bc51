#pragma once

// What the user does to the mask editor's command list as a whole, on the list of command lines
// alone, so every rule can be tested without a window. The window runs its preview after an
// operation that answers true (and after every drop) and then highlights the selected row.
//
// `selected` is the row the user clicked last (-1 before any click). It may name no line at all
// (after a removal, a new mask or a plain-text edit); no operation then touches anything.

#include <QString>
#include <QStringList>

namespace commandlist {

// Arrow up: swaps line `selected` with the line above and moves `selected` with it. Only when
// that row is highlighted and is not the first.
bool moveUp(QStringList& lines, qint64& selected, bool highlighted);

// Arrow down: the same with the line below; not on the last row.
bool moveDown(QStringList& lines, qint64& selected, bool highlighted);

// "Verwijder regel": removes line `selected`, highlighted or not. `selected` stays as it is.
bool removeLine(QStringList& lines, qint64 selected);

// A drag of line `from` dropped at index `to` (the index it is to take; past the end means the
// last place): the lines between shift one place towards the place it left. False when nothing
// moved (a drop on itself, or `from` naming no line).
bool dropLine(QStringList& lines, qint64 from, qint64 to);

// The lines as one text for the plain-text editor: joined by CR LF, a separator only once the
// text is no longer empty, so empty lines at the head are not carried over.
QString joinForEditor(const QStringList& lines);

// The editor's confirmed text back into lines: CR LF and CR end a line (a lone LF stays inside
// its line), empty lines are dropped, blanks are kept.
QStringList splitFromEditor(const QString& text);

} // namespace commandlist
