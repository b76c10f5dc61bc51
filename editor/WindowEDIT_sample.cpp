// The sample invoice: choosing it, turning it into text lines through the same import as a
// conversion, and drawing it on the character grid.

#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/doctopdf.h"
#include "editor/WindowEDIT.h"
#include "editor/chargrid.h"
#include "interpreter/Brunvelt.h"

#include <QStandardPaths>

namespace {

const QString kCopyProtected = QStringLiteral(
    "Het geselecteerde PDF bestand is beveiligd tegen het kopieren van de inhoud en kan helaas "
    "niet verwerkt worden.");

QString busyText(const QString& what) {
    return QStringLiteral("Het voorbeeld kan nu niet geladen worden: %1 is bezig. Probeer het "
                          "opnieuw als dat klaar is.")
        .arg(what);
}

} // namespace

void WindowEDIT::PBvoorbeeld_Action() {
    using namespace Declaraties;
    const QString startFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString title = bAllowDOCX ? QStringLiteral("Selecteer factuur bestanden")
                                     : QStringLiteral("Selecteer een pdf bestand");
    const FileType& type = bAllowDOCX ? FACTfiletype : PDFfiletype;
    const QString chosen = dialogs().chooseOpenFile(this, title, type.dialogFilter(), startFolder);
    if (chosen.isEmpty())
        return;

    // The import uses the work files of a conversion: nothing else may run meanwhile.
    std::optional<busy::BusyToken> token =
        busy::tryAcquire(QStringLiteral("het laden van een voorbeeld"));
    if (!token) {
        dialogs().message(this, busyText(busy::currentOperation()));
        return;
    }

    const QString pdf = Functies::fDOCtoPDF(chosen);
    if (pdf.isEmpty()) {
        dialogs().message(this, QStringLiteral("Het document kon niet in een PDF omgezet worden; "
                                               "het voorbeeld is niet geladen."));
        return;
    }

    Brunvelt interpreter;
    const pdftext::ImportStatus status = interpreter.OpenPDF(pdf, true);
    // A sample that yields no text leaves the editor as it was, and the user learns why.
    if (status == pdftext::ImportStatus::CopyProtected) {
        dialogs().message(this, kCopyProtected);
        return;
    }
    if (status != pdftext::ImportStatus::Ok) {
        dialogs().message(this, QStringLiteral("Het voorbeeld kon niet gelezen worden; is het een "
                                               "onbeschadigd PDF bestand?"));
        return;
    }
    LeesRegels(interpreter.fText);
    runPreview();
}

void WindowEDIT::LeesRegels(const QString& file) {
    // Read as a conversion reads it, so that the grid shows the characters in the columns the
    // interpreter sees.
    Brunvelt reader;
    reader.fText = file;
    reader.READtext();
    sRegels = reader.sRegels;
    sREGdata = sRegels.join(u'\n');
}

void WindowEDIT::MaakbasisPIC() {
    // The grid depends on the lines alone: after an edit of the command lines the picture of the
    // same sample is taken again instead of being drawn anew.
    if (m_grid.isNull() || m_gridLines != sRegels) {
        chargrid::drawGridInto(m_grid, sRegels);
        m_gridLines = sRegels;
    }
    Declaraties::PICbasis = m_grid;
}
