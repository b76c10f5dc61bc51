// Opening, saving and deleting masks from the editor.

#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/maskkind.h"
#include "core/reasontexts.h"
#include "core/taalkeuze.h"
#include "editor/WindowEDIT.h"
#include "editor/maskrecord.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// What the editor says when outcome (DatabaseUnavailable or MasksUnreadable) kept a mask from
// being read or changed, why being the cause the store found.
QString unusableMessage(maskrecord::Outcome outcome, const QString& why) {
    return dbproblem::maskActionMessage(why, outcome == maskrecord::Outcome::MasksUnreadable
                                                 ? dbproblem::Part::Masks
                                                 : dbproblem::Part::Database);
}

} // namespace

void WindowEDIT::PBopslaan_Action() {
    maskrecord::MaskRecord mask;
    mask.Naam = TFnaam()->text();
    mask.Klantnr = TFadmnr()->text();
    mask.EMAILadmin = TFmail()->text();
    mask.Voorbeeld = sREGdata;
    mask.INKVERK = maskkind::code(PMinkoopverkoop()->currentIndex() == 0);
    mask.commands = Declaraties::sGetCom;

    const maskrecord::SaveResult saved = maskrecord::save(TFcode()->text(), mask);
    switch (saved.outcome) {
    case maskrecord::Outcome::Done:
        TFcode()->setText(saved.id);
        break;
    case maskrecord::Outcome::DatabaseUnavailable:
    case maskrecord::Outcome::MasksUnreadable:
        // As the mask chooser says it, so "Open masker" and a save tell the same of the masks.
        dialogs().message(this, unusableMessage(saved.outcome, saved.errorText));
        break;
    default:
        // The mask stored before is untouched; a save that did not happen must not look done.
        dialogs().message(this, teksten::inLanguage(u"Het masker is niet opgeslagen. Fout : %1",
                                                    u"The mask has not been saved. Error: %1",
                                                    u"Masken er ikke gemt. Fejl: %1")
                                    .arg(reasontexts::inLanguage(saved.errorText)));
        break;
    }
}

void WindowEDIT::PBopen_Action() {
    Declaraties::sHuidig.clear();
    const QString id = dialogs().selectMask(this);
    if (id.isEmpty() || id == QStringLiteral("**ANUL**"))
        return;

    // Read first: a read that fails leaves the mask in the editor as it was, as its box says.
    const maskrecord::OpenResult opened = maskrecord::open(id);
    if (opened.outcome == maskrecord::Outcome::Failed)
        dialogs().message(this, teksten::inLanguage(u"Het masker kon niet worden gelezen.",
                                                    u"The mask could not be read.",
                                                    u"Masken kunne ikke læses."));
    else if (opened.outcome == maskrecord::Outcome::DatabaseUnavailable ||
             opened.outcome == maskrecord::Outcome::MasksUnreadable)
        dialogs().message(this, unusableMessage(opened.outcome, opened.errorText));
    if (opened.outcome != maskrecord::Outcome::Done &&
        opened.outcome != maskrecord::Outcome::NotFound)
        return;
    Nieuw();
    // An ID with no mask (it has gone since it was listed) leaves the editor empty: a later save
    // makes a new mask instead of storing under an ID that was never one.
    if (opened.outcome == maskrecord::Outcome::NotFound)
        return;

    const maskrecord::MaskRecord& mask = opened.mask;
    TFcode()->setText(mask.ID);
    TFnaam()->setText(mask.Naam);
    TFadmnr()->setText(mask.Klantnr);
    TFmail()->setText(mask.EMAILadmin);
    PMinkoopverkoop()->setCurrentIndex(maskkind::isSales(mask.INKVERK) ? 0 : 1);
    sREGdata = mask.Voorbeeld;
    if (!sREGdata.isEmpty()) {
        sRegels = sREGdata.split(QLatin1Char('\n'));
        MaakbasisPIC();
    }
    Declaraties::sGetCom = mask.commands;
    UpdateDemo();
}

void WindowEDIT::PBverwijder_Action() {
    const QString id = TFcode()->text();
    if (id.isEmpty())
        return;
    QString why;
    dbproblem::Hindrance hindrance = dbproblem::Hindrance::None;
    const maskrecord::Outcome outcome = maskrecord::remove(id, &why, &hindrance);
    // Busy or read-only: the heading says so, and the user knows what to wait for or mend.
    if (outcome != maskrecord::Outcome::Done && hindrance != dbproblem::Hindrance::None) {
        dialogs().message(this, dbproblem::hinderedMessage(why, hindrance));
        return;
    }
    switch (outcome) {
    case maskrecord::Outcome::Done:
        Nieuw();
        break;
    case maskrecord::Outcome::DatabaseUnavailable:
    case maskrecord::Outcome::MasksUnreadable:
        dialogs().message(this, unusableMessage(outcome, why));
        break;
    default:
        dialogs().message(this, teksten::inLanguage(u"Het masker is niet verwijderd.",
                                                    u"The mask has not been deleted.",
                                                    u"Masken er ikke slettet."));
        break;
    }
}
