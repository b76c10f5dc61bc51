// The main window's commands that open the small windows or change a stored option: choosing a
// mask, the SMTP settings, the log, mask export, import and deletion, and the two options.

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "app/maskfile.h"
#include "app/maskstore.h"
#include "core/Declaraties.h"
#include "core/reasontexts.h"
#include "core/settingrows.h"
#include "core/settingsdb.h"
#include "core/taalkeuze.h"

#include <QAction>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kCancelled = QStringLiteral("**ANUL**");

// The mask chooser's answer, with the dialog result convention: "" and "**ANUL**" choose nothing.
bool chosen(const QString& answer) {
    return !answer.isEmpty() && answer != kCancelled;
}

bool databaseReachable() {
    return settingsdb::openSettingsDatabase().isOpen();
}

} // namespace

QString Hoofdscherm::askMask() {
    Declaraties::sHuidig = QString();
    Declaraties::sHuidig = m_dialogs->selectMask(this);
    return Declaraties::sHuidig;
}

void Hoofdscherm::PBselectMASK_Action() {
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
    Declaraties::sHuidig = QString();
    m_dialogs->showLog(this);
    return true;
}

bool Hoofdscherm::_MENUexporteerMASK_Action() {
    const QString id = askMask();
    if (!chosen(id) || !databaseReachable())
        return true;
    QString file =
        m_dialogs->saveFile(this, QStringLiteral("Masker opslaan als"),
                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                            QStringLiteral("Masker"), Declaraties::MASKfiletype.dialogFilter());
    if (file.isEmpty())
        return true;
    // Without the extension the import's filter would not show the file; the real chooser
    // already adds it (and asks about replacing that file), a name from elsewhere may lack it.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".mask");
    const maskexchange::ExportData r = maskexchange::exportMask(id, file);
    if (r.status != maskexchange::Status::Ok &&
        r.status != maskexchange::Status::DatabaseUnavailable)
        m_dialogs->message(this,
                           teksten::inLanguage(u"Masker niet opgeslagen: %1", u"Mask not saved: %1",
                                               u"Masken er ikke gemt: %1")
                               .arg(reasontexts::inLanguage(r.detail)));
    return true;
}

bool Hoofdscherm::_MENUimportMASK_Action() {
    const QString file = m_dialogs->openFile(this, QStringLiteral("Selecteer een Masker bestand"),
                                             Declaraties::MASKfiletype.dialogFilter());
    if (file.isEmpty())
        return true;
    const maskexchange::ImportResult r = maskexchange::importMask(file);
    switch (r.status) {
    case maskexchange::Status::Ok:
    case maskexchange::Status::DatabaseUnavailable:
        break;
    case maskexchange::Status::InvalidFile:
        m_dialogs->message(this, QString::fromUtf8(maskfile::kInvalidFileMessage));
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
    const QString id = askMask();
    if (!chosen(id) || !databaseReachable())
        return true;
    // A row listed in the chooser may have gone since: then there is nothing to ask about.
    const std::optional<maskstore::MaskHeader> mask = maskstore::readMask(id);
    if (!mask)
        return true;
    const MainDialogs::Answer answer =
        m_dialogs->question(this, QStringLiteral("Verwijderen Masker bestand"),
                            QStringLiteral("Weet u zeker dat u ") + id + QLatin1Char(' ') +
                                mask->Naam + QStringLiteral(" wilt verwijderen?"));
    if (answer == MainDialogs::Answer::Yes)
        maskstore::deleteMask(id);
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
    settingrows::store(
        {{QStringLiteral("PDFaan"), on ? QStringLiteral("true") : QStringLiteral("false")}});
    return true;
}

bool Hoofdscherm::_Mstartfixedmask_Action() {
    QAction* item = menuEntry(QStringLiteral("Mstartfixedmask"));
    if (!item)
        return true;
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
    settingrows::store({{QStringLiteral("FIXMASK"), value}});
    return true;
}
