// The sample invoice: choosing it, turning it into text lines through the same import as a
// conversion, and drawing it on the character grid.

#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/doctopdf.h"
#include "core/inputfile.h"
#include "core/paths.h"
#include "core/previewpicture.h"
#include "core/reasontexts.h"
#include "core/taalkeuze.h"
#include "core/workfolder.h"
#include "editor/WindowEDIT.h"
#include "editor/chargrid.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/pdftextimport.h"

#include <QDir>
#include <QFile>

namespace {

// The message that the chosen PDF's text may not be copied, as the conversion words it.
const QString kCopyProtected = QStringLiteral(
    "Het geselecteerde PDF bestand is beveiligd tegen het kopieren van de inhoud en kan helaas "
    "niet verwerkt worden.");

QString busyText(const QString& what) {
    return teksten::inLanguage(u"Het voorbeeld kan nu niet geladen worden: %1 is bezig. Probeer "
                               u"het opnieuw als dat klaar is.",
                               u"The sample cannot be loaded now: %1 is running. Try again when "
                               u"it has finished.",
                               u"Eksemplet kan ikke indlæses nu: %1 er i gang. Prøv igen, når "
                               u"den er færdig.")
        .arg(reasontexts::inLanguage(what));
}

// Why file may not be read as a sample, "" when it may: the rule of a conversion, only a regular
// file (links resolved) of a sane size. A pipe would block the window for ever, a device would
// be read until memory runs out; neither may reach the import or LibreOffice.
QString refusal(const QString& file) {
    const inputfile::Examined item = inputfile::examine(file);
    switch (item.kind) {
    case inputfile::Kind::Regular:
        if (item.size <= inputfile::kMaxInputBytes)
            return QString();
        return teksten::inLanguage(
                   u"Het gekozen bestand is te groot; het voorbeeld is niet geladen. (%1)",
                   u"The chosen file is too large; the sample has not been loaded. (%1)",
                   u"Den valgte fil er for stor; eksemplet er ikke indlæst. (%1)")
            .arg(reasontexts::inLanguage(QStringLiteral("%1 bytes, at most %2")
                                             .arg(item.size)
                                             .arg(inputfile::kMaxInputBytes)));
    case inputfile::Kind::Missing:
        return teksten::inLanguage(
            u"Het gekozen bestand bestaat niet; het voorbeeld is niet geladen.",
            u"The chosen file does not exist; the sample has not been loaded.",
            u"Den valgte fil findes ikke; eksemplet er ikke indlæst.");
    case inputfile::Kind::Folder:
        return teksten::inLanguage(
            u"Het gekozen bestand is een map; het voorbeeld is niet geladen.",
            u"The chosen file is a folder; the sample has not been loaded.",
            u"Den valgte fil er en mappe; eksemplet er ikke indlæst.");
    default:
        return teksten::inLanguage(
                   u"Het gekozen bestand is geen gewoon bestand; het voorbeeld is niet geladen. "
                   u"(%1)",
                   u"The chosen file is not a regular file; the sample has not been loaded. (%1)",
                   u"Den valgte fil er ikke en almindelig fil; eksemplet er ikke indlæst. (%1)")
            .arg(reasontexts::inLanguage(item.description.isEmpty()
                                             ? QStringLiteral("not a regular file")
                                             : item.description));
    }
}

// Removes the work copies of the invoice a sample load leaves (the PDF copied for the import and
// the PDF made from a document) when the load ends, however it ends: the lines are all the
// editor keeps.
class WorkCopies {
public:
    ~WorkCopies() {
        if (const QString work = workfolder::path(); !work.isEmpty())
            QFile::remove(QDir(work).filePath(QStringLiteral("test.pdf")));
        if (!m_madePdf.isEmpty())
            QFile::remove(m_madePdf);
    }
    void madePdf(const QString& pdf) { m_madePdf = pdf; }

private:
    QString m_madePdf;
};

} // namespace

void WindowEDIT::PBvoorbeeld_Action() {
    using namespace Declaraties;
    const QString startFolder = paths::chooserStartFolder();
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

    if (const QString refused = refusal(chosen); !refused.isEmpty()) {
        dialogs().message(this, refused);
        return;
    }
    WorkCopies workCopies;
    // fDOCtoPDF, told why when it fails.
    QString why;
    const QString pdf = doctopdf::convert(chosen, doctopdf::kDefaultTimeout, &why);
    if (pdf != chosen)
        workCopies.madePdf(pdf);
    if (pdf.isEmpty()) {
        dialogs().message(
            this, teksten::inLanguage(u"Het document kon niet in een PDF omgezet worden; het "
                                      u"voorbeeld is niet geladen. (%1)",
                                      u"The document could not be turned into a PDF; the sample "
                                      u"has not been loaded. (%1)",
                                      u"Dokumentet kunne ikke gøres til en PDF; eksemplet er ikke "
                                      u"indlæst. (%1)")
                      .arg(reasontexts::inLanguage(why)));
        return;
    }

    // The import of a conversion; the PDF's bytes are not kept.
    const pdftext::ImportResult imported = pdftext::OpenPDF(pdf, true);
    // A sample that yields no text leaves the editor as it was, and the user learns why.
    if (imported.status == pdftext::ImportStatus::CopyProtected) {
        dialogs().message(this, kCopyProtected);
        return;
    }
    if (imported.status != pdftext::ImportStatus::Ok) {
        dialogs().message(
            this, teksten::inLanguage(u"Het voorbeeld kon niet gelezen worden; is het een "
                                      u"onbeschadigd PDF bestand? (%1)",
                                      u"The sample could not be read; is it an undamaged PDF "
                                      u"file? (%1)",
                                      u"Eksemplet kunne ikke læses; er det en ubeskadiget PDF-fil? "
                                      u"(%1)")
                      .arg(reasontexts::inLanguage(imported.reason)));
        return;
    }
    if (!LeesRegels(imported.textFile)) {
        dialogs().message(this, teksten::inLanguage(u"Het voorbeeld kon niet gelezen worden; de "
                                                    u"tekst van het PDF bestand ontbreekt.",
                                                    u"The sample could not be read; the text of "
                                                    u"the PDF file is missing.",
                                                    u"Eksemplet kunne ikke læses; PDF-filens tekst "
                                                    u"mangler."));
        return;
    }
    UpdateDemo();
}

bool WindowEDIT::LeesRegels(const QString& file) {
    if (!refusal(file).isEmpty())
        return false;
    // Read as a conversion reads it, so that the grid shows the characters in the columns the
    // interpreter sees.
    Brunvelt reader;
    reader.fText = file;
    reader.READtext();
    sRegels = reader.sRegels;
    sREGdata = sRegels.join(u'\n');
    return true;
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
