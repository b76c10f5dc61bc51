#pragma once

// The mask editor's live preview without the window: the sample drawn on the character grid, the
// mask run over it by an interpreter of its own, and the marks of that run on the grid picture.
// It works on copies of the lines it is given and on the editor's two pictures only, so it cannot
// disturb a conversion; the caller still holds the busy guard while it runs (the work files of a
// sample load and the preview's pictures are the editor's alone only while nothing else runs).

#include <QImage>
#include <QStringList>

namespace previewrun {

struct Result {
    QStringList sVars; // the names the run set, in the order each was first set
    QStringList sData; // their values, index for index
    QString answer;    // the interpreter's answer (the XML or a "**" code); the editor drops it
};

// Declaraties::PICbasis becomes grid (or, when grid is null, the sample drawn anew), and
// Declaraties::PICmain the same picture with the run's marks; afterwards both hold that picture.
Result run(const QStringList& sampleLines, const QStringList& commands, const QImage& grid = {});

} // namespace previewrun
