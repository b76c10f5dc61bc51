// The main window's commands that open the small windows or change a stored option: choosing a
// mask, the SMTP settings, the log, mask export, import and deletion, and the two options.

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "app/maskfile.h"
#include "app/maskstore.h"
#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/maskrows.h"
#include "core/paths.h"
#include "core/reasontexts.h"
#include "core/settingrows.h"
#include "core/settingsdb.h"
#include "core/taalkeuze.h"

#include <QAction>
#include <QFileInfo>

namespace {

const QString kCancelled = QStringLiteral("**ANUL**");

// The mask chooser's answer, with the dialog result convention: "" and "**ANUL**" choose nothing.
bool chosen(const QString& answer) {
    return !answer.isEmpty() && answer != kCancelled;
}

// What a mask action that could not use the settings database could not use: its masks alone, or
// the database as a whole.
dbproblem::Part unusable(maskexchange::Status status) {
    return status == maskexchange::Status::MasksUnreadable ? dbproblem::Part::Masks
                                                           : dbproblem::Part::Database;
}
dbproblem::Part unusable(maskrows::Outcome outcome) {
    return outcome == maskrows::Outcome::MasksUnreadable ? dbproblem::Part::Masks
                                                         : dbproblem::Part::Database;
}

} // namespace

bool Hoofdscherm::databaseUsable(LockTold lock) {
    dbproblem::Hindrance hindrance = dbproblem::Hindrance::None;
    const QString why = dbproblem::check(&hindrance);
    if (why.isEmpty())
        return true;
    m_dialogs->message(this, lock == LockTold::AsBusy && hindrance == dbproblem::Hindrance::Busy
                                 ? dbproblem::hinderedMessage(why, hindrance)
                                 : dbproblem::notDoneMessage(why));
    return false;
}

bool Hoofdscherm::stored(const settingrows::Result& r, StoreFailure failure) {
    if (r.status == settingrows::Status::Stored)
        return true;
    // The store says why itself: a second look would wait for a lock once more.
    const QString& why = r.detail;
    if (failure == StoreFailure::KeptForThisSession)
        m_dialogs->message(this, dbproblem::notKeptMessage(why, r.hindrance));
    else if (r.hindrance != dbproblem::Hindrance::None)
        // A read-only file: the heading says so, as Delete's does.
        m_dialogs->message(this, dbproblem::hinderedMessage(why, r.hindrance));
    else
        m_dialogs->message(this, dbproblem::notDoneMessage(why));
    return false;
}

QString Hoofdscherm::askMask() {
    Declaraties::sHuidig = QString();
    Declaraties::sHuidig = m_dialogs->selectMask(this);
    return Declaraties::sHuidig;
}

void Hoofdscherm::PBselectMASK_Action() {
    // The masks are in the database: an empty chooser would look as if there were none.
    if (!databaseUsable())
        return;
    const QString id = askMask();
    // Cancel or no choice keeps the mask that was selected, with its lines and labels.
    if (chosen(id))
        MaskSelected(id, false);
}

bool Hoofdscherm::_MENUemail_Action() {
    m_dialogs->emailSettings(this);
    return true;
}

bool Hoofdscherm::_MENUlogboek_Action() {
    // An empty log would look as if nothing had ever gone wrong.
    if (!databaseUsable())
        return true;
    Declaraties::sHuidig = QString();
    m_dialogs->showLog(this);
    return true;
}

bool Hoofdscherm::_MENUexporteerMASK_Action() {
    if (!databaseUsable())
        return true;
    const QString id = askMask();
    if (!chosen(id))
        return true;
    QString file = m_dialogs->saveFile(
        this, teksten::inLanguage(u"Masker opslaan als", u"Save mask as", u"Gem maske som"),
        paths::chooserStartFolder(), QStringLiteral("Masker"),
        Declaraties::MASKfiletype.dialogFilter());
    if (file.isEmpty())
        return true;
    // Without the extension the import's filter would not show the file; the real chooser
    // already adds it (and asks about replacing that file), a name from elsewhere may lack it.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".mask");
    const maskexchange::ExportData r = maskexchange::exportMask(id, file);
    switch (r.status) {
    case maskexchange::Status::Ok:
        break;
    case maskexchange::Status::DatabaseUnavailable:
    case maskexchange::Status::MasksUnreadable:
        m_dialogs->message(this, dbproblem::maskActionMessage(r.detail, unusable(r.status)));
        break;
    case maskexchange::Status::DatabaseError:
        m_dialogs->message(this, dbproblem::notDoneMessage(r.detail));
        break;
    default:
        m_dialogs->message(this,
                           teksten::inLanguage(u"Masker niet opgeslagen: %1", u"Mask not saved: %1",
                                               u"Masken er ikke gemt: %1")
                               .arg(reasontexts::inLanguage(r.detail)));
        break;
    }
    return true;
}

bool Hoofdscherm::_MENUimportMASK_Action() {
    if (!databaseUsable())
        return true;
    const QString file =
        m_dialogs->openFile(this,
                            teksten::inLanguage(u"Selecteer een Masker bestand",
                                                u"Select a mask file", u"Vælg en maskefil"),
                            Declaraties::MASKfiletype.dialogFilter());
    if (file.isEmpty())
        return true;
    const maskexchange::ImportResult r = maskexchange::importMask(file);
    switch (r.status) {
    case maskexchange::Status::Ok:
        break;
    case maskexchange::Status::DatabaseUnavailable:
    case maskexchange::Status::MasksUnreadable:
        // As the mask chooser says it: Export, Delete and the choice of a mask meet the same.
        m_dialogs->message(this, dbproblem::maskActionMessage(r.detail, unusable(r.status)));
        break;
    case maskexchange::Status::InvalidFile:
        m_dialogs->message(this, teksten::inLanguage(maskfile::kInvalidFileMessage,
                                                     u"Not a valid mask file",
                                                     u"Ikke en gyldig maskefil"));
        break;
    default:
        m_dialogs->message(this, teksten::inLanguage(u"Masker niet geïmporteerd: %1",
                                                     u"Mask not imported: %1",
                                                     u"Masken er ikke importeret: %1")
                                     .arg(reasontexts::inLanguage(r.detail)));
        break;
    }
    return true;
}

bool Hoofdscherm::_MENUmaskdelete_Action() {
    // A lock held now would keep the delete as it keeps any change: said as the delete says it.
    if (!databaseUsable(LockTold::AsBusy))
        return true;
    const QString id = askMask();
    if (!chosen(id))
        return true;
    // A row listed in the chooser may have gone since: then there is nothing to ask about.
    QString unread;
    dbproblem::Part part = dbproblem::Part::Database;
    dbproblem::Hindrance hindrance = dbproblem::Hindrance::None;
    const std::optional<maskstore::MaskHeader> mask =
        maskstore::readMask(id, &unread, &part, &hindrance);
    if (!mask) {
        if (hindrance != dbproblem::Hindrance::None)
            m_dialogs->message(this, dbproblem::hinderedMessage(unread, hindrance));
        else if (part == dbproblem::Part::Masks)
            // Its row, listed a moment ago, has a damaged page: only mending the file helps.
            m_dialogs->message(this, dbproblem::maskUnreadForDeleteMessage(unread));
        else if (!unread.isEmpty())
            m_dialogs->message(this, dbproblem::maskActionMessage(unread, part));
        return true;
    }
    const MainDialogs::Answer answer = m_dialogs->question(
        this,
        teksten::inLanguage(u"Verwijderen Masker bestand", u"Delete mask file", u"Slet maskefil"),
        teksten::inLanguage(u"Weet u zeker dat u %1 %2 wilt verwijderen?",
                            u"Are you sure you want to delete %1 %2?",
                            u"Er du sikker på, at du vil slette %1 %2?")
            .arg(id, mask->Naam));
    if (answer != MainDialogs::Answer::Yes)
        return true;
    // Whatever kept it, nothing was deleted; the masks that cannot be read are told as the others
    // tell them.
    const maskrows::StoreResult removed = maskstore::deleteMask(id);
    if (removed.outcome == maskrows::Outcome::Done)
        return true;
    // Busy or read-only: the heading says so, and the user knows what to wait for or mend.
    if (removed.hindrance != dbproblem::Hindrance::None)
        m_dialogs->message(this, dbproblem::hinderedMessage(removed.errorText, removed.hindrance));
    else
        m_dialogs->message(
            this, dbproblem::maskActionMessage(removed.errorText, unusable(removed.outcome)));
    return true;
}

bool Hoofdscherm::_MENUaddPDF_Action() {
    QAction* item = menuEntry(QStringLiteral("MENUaddPDF"));
    if (!item)
        return true;
    // The check mark, not the variable, decides the direction; both change before the store.
    const bool on = !item->isChecked();
    item->setChecked(on);
    Declaraties::bPDFaan = on;
    stored(settingrows::store(
               {{QStringLiteral("PDFaan"), on ? QStringLiteral("true") : QStringLiteral("false")}}),
           StoreFailure::KeptForThisSession);
    return true;
}

bool Hoofdscherm::_Mstartfixedmask_Action() {
    QAction* item = menuEntry(QStringLiteral("Mstartfixedmask"));
    if (!item || !databaseUsable())
        return true;
    const bool wasChecked = item->isChecked();
    QString value;
    if (item->isChecked()) {
        // Nothing is asked; the selected mask stays selected with its lines.
        item->setChecked(false);
    } else {
        const QString id = askMask();
        if (chosen(id)) {
            item->setChecked(true);
            MaskSelected(id, false);
            value = id;
        }
    }
    // The mark stands for what the next start does: it stays as it was when that is unchanged.
    if (!stored(settingrows::store({{QStringLiteral("FIXMASK"), value}}), StoreFailure::NotDone))
        item->setChecked(wasChecked);
    return true;
}
