#include "editor/previewrun.h"

#include "core/Declaraties.h"
#include "core/previewpicture.h"
#include "editor/chargrid.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/markpic.h"

#include <cstring>

namespace previewrun {

namespace {

// PICmain becomes a copy of grid for the marks. The copy goes into the picture PICmain already
// holds when that has the same shape and nothing else shares it: fresh memory for a picture of
// many pages costs far more than the copy itself. (A reused picture keeps the colour its last mark
// was drawn in; the interpreter names red or green for every mark, so that colour is never read.)
void startFrom(const QImage& grid) {
    QImage& main = Declaraties::PICmain;
    Declaraties::PICbasis = QImage();
    if (main.size() == grid.size() && main.format() == grid.format() &&
        main.bytesPerLine() == grid.bytesPerLine() && main.isDetached()) {
        std::memcpy(main.bits(), grid.constBits(), size_t(grid.sizeInBytes()));
    } else {
        main = grid.copy();
    }
}

} // namespace

Result run(const QStringList& sampleLines, const QStringList& commands, const QImage& grid) {
    startFrom(grid.isNull() ? chargrid::drawGrid(sampleLines) : grid);

    Brunvelt interpreter;
    interpreter.sRegels = sampleLines;
    interpreter.sCommando = commands;
    interpreter.previewMarker = &Functies::MarkPIC;
    Result result;
    result.answer = interpreter.CreateUBL(true);
    result.sVars = interpreter.sVars;
    result.sData = interpreter.sData;

    // The marks went onto PICmain; the grid and the marked picture are one picture from here on.
    Declaraties::PICbasis = Declaraties::PICmain;
    return result;
}

} // namespace previewrun
