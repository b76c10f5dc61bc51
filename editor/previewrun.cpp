#include "editor/previewrun.h"

#include "core/Declaraties.h"
#include "editor/chargrid.h"
#include "interpreter/Brunvelt.h"

namespace previewrun {

Result run(const QStringList& sampleLines, const QStringList& commands, const QImage& grid) {
    Declaraties::PICbasis = grid.isNull() ? chargrid::drawGrid(sampleLines) : grid;
    Declaraties::PICmain = Declaraties::PICbasis;

    Brunvelt interpreter;
    interpreter.sRegels = sampleLines;
    interpreter.sCommando = commands;
    Result result;
    result.answer = interpreter.CreateUBL(true);
    result.sVars = interpreter.sVars;
    result.sData = interpreter.sData;

    // The marks went onto PICmain; the grid and the marked picture are one picture from here on.
    Declaraties::PICbasis = Declaraties::PICmain;
    return result;
}

} // namespace previewrun
