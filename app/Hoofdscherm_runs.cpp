// The main window's conversions: one file, a folder or a multi-invoice PDF, and the split
// command. Each takes the program-wide busy guard first, so no two of them (nor an editor
// preview) share the work files and the run variables at the same time.

#include "app/Hoofdscherm.h"
#include "app/conversion.h"
#include "app/folderrun.h"
#include "app/pagefiles.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/filefunctions.h"
#include "core/settingsstore.h"
#include "pdfsplit/PDFTOOLS.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kNoMask = QStringLiteral("Selecteer eerst een Masker bestand");
const QString kSaveFailed = QStringLiteral("Opslaan niet gelukt");

// The language text at index, or the Dutch text when no language has been applied.
QString text(int index, const char* dutch) {
    const QString& t = Declaraties::sTeksten.value(index);
    return t.isEmpty() ? QString::fromUtf8(dutch) : t;
}

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString filterOf(const FileType& type, const QStringList& fallback) {
    if (!type.isNull())
        return type.dialogFilter();
    FileType literal;
    literal.Extensions = fallback;
    return literal.dialogFilter().trimmed();
}

QString errorsMessage(qint64 errors) {
    return QStringLiteral("Er zijn ") + QString::number(errors) +
           QStringLiteral(" fouten geconstateerd. Raadpleeg logboek voor details!");
}

std::optional<busy::BusyToken> acquire(MainDialogs& dialogs, QWidget* parent, const QString& what) {
    std::optional<busy::BusyToken> token = busy::tryAcquire(what);
    if (!token)
        dialogs.message(parent, QStringLiteral("Even geduld: er loopt nog ") +
                                    busy::currentOperation() +
                                    QStringLiteral(". Probeer het opnieuw als die klaar is."));
    return token;
}

// The first steps of both runs: a mask must be loaded, and nothing else may run.
std::optional<busy::BusyToken> startRun(MainDialogs& dialogs, QWidget* parent,
                                        const QString& what) {
    if (Declaraties::sGetCom.isEmpty()) {
        dialogs.message(parent, kNoMask);
        return std::nullopt;
    }
    return acquire(dialogs, parent, what);
}

} // namespace

bool Hoofdscherm::folderRunActive() const {
    return m_ThreadPDFtoUBL->active();
}

// The addresses come from the selected mask itself, not from the labels, so a language switch
// cannot turn them into the "none" caption.
void Hoofdscherm::takeRunAddresses() {
    Declaraties::sMailfrom = m_mask.sender;
    Declaraties::sMAILto = m_mask.adminEmail;
}

QString Hoofdscherm::finishRowText(qint64 files, qint64 errors) const {
    QString row = QString::number(files) + QStringLiteral(" files / ") + QString::number(errors);
    if (Declaraties::bEmail)
        row += QStringLiteral(" errors / from: ") + Declaraties::sMailfrom +
               QStringLiteral(" to: ") + Declaraties::sMAILto + QStringLiteral(" / ");
    else
        row += QStringLiteral(" errors / from: file to: file / ");
    return row + m_LBmasksel->text();
}

void Hoofdscherm::writeFinishRow(qint64 files) {
    Functies::ADDlog(QStringLiteral("FINISH"), Declaraties::sCurMASK,
                     finishRowText(files, Declaraties::iCOUNTfouten.load()));
    reportErrors();
}

void Hoofdscherm::reportErrors() {
    const qint64 errors = Declaraties::iCOUNTfouten.load();
    if (errors > 0)
        m_dialogs->message(this, errorsMessage(errors));
}

void Hoofdscherm::PBenkelbestand_Action() {
    using namespace Declaraties;
    std::optional<busy::BusyToken> token = startRun(*m_dialogs, this, "een conversie");
    if (!token)
        return;
    iCOUNTfouten = 0;
    iTRcount = 0;
    takeRunAddresses();

    const QString chosen =
        bAllowDOCX ? m_dialogs->openFile(this, text(83, "Selecteer een PDF of Word file"),
                                         filterOf(FACTfiletype, {"pdf", "doc", "docx", "odt"}))
                   : m_dialogs->openFile(this, text(84, "Selecteer een PDF file"),
                                         filterOf(PDFfiletype, {"pdf"}));
    if (chosen.isEmpty())
        return;
    bEmail = m_CheckBox1->isChecked();
    QString folder;
    if (!bEmail) {
        const QString title = text(82, "Selecteer outputmap");
        folder = m_dialogs->chooseFolder(this, title, title, documentsFolder());
        if (folder.isEmpty())
            return;
    }
    fNaarmap = folder;

    conversion::Snapshot run = conversion::takeSnapshot();
    run.prepareMailForTesting = m_prepareMail;
    try {
        conversion::convertItem(chosen, false, false, run);
    } catch (...) {
        ++iCOUNTfouten;
        Functies::ADDlog(QStringLiteral("ERROR"), run.maskId,
                         QStringLiteral("Conversion failed / file 1 / ") +
                             QFileInfo(chosen).fileName());
    }
    m_LBvoortgang->setText(QStringLiteral("1 / 1"));
    writeFinishRow(1);
}

// Cuts pdf into one file per page in workFolder (emptied first). False when the PDF cannot be
// split at all: that is counted and logged as one error.
bool Hoofdscherm::cutMultiInvoicePdf(const QString& pdf, const QString& workFolder) {
    using namespace Declaraties;
    Functies::DeleteEntireFolder(workFolder, false);
    QDir().mkpath(workFolder);
    fNaarmap = workFolder;
    PDFTOOLS tools;
    tools.OpenPDF(pdf);
    PdfResult read = tools.read();
    if (read.ok() && tools.iPageCount < 1)
        read = PdfResult::failure(PdfResult::Status::Damaged, QStringLiteral("no pages found"));
    if (!read.ok()) {
        ++iCOUNTfouten;
        Functies::ADDlog(QStringLiteral("ERROR"), sCurMASK,
                         QStringLiteral("Cannot split PDF / ") + QFileInfo(pdf).fileName() +
                             QStringLiteral(": ") + read.reason);
        return false;
    }
    // Work files: their folder is synced once, not after every page.
    const Functies::FolderSyncBatch folderSync;
    for (qint64 i = 0; i < tools.iPageCount; ++i) {
        const pagefiles::PageResult page = pagefiles::writePage(tools, i, workFolder);
        if (page.status == pagefiles::PageResult::Status::WriteFailed) {
            // An invoice that will not be converted: the FINISH row must not read as clean.
            m_dialogs->message(this, kSaveFailed);
            ++iCOUNTfouten;
            Functies::ADDlog(QStringLiteral("ERROR"), sCurMASK,
                             QStringLiteral("Cannot write page / page %1 / %2: %3")
                                 .arg(i + 1)
                                 .arg(QFileInfo(pdf).fileName(), pagefiles::pageFileName(i + 1)));
        } else if (page.status == pagefiles::PageResult::Status::NotCut) {
            // The page is left out of the run; the log tells which and why.
            ++iCOUNTfouten;
            Functies::ADDlog(QStringLiteral("ERROR"), sCurMASK,
                             QStringLiteral("Cannot split PDF / page %1 / %2: %3")
                                 .arg(i + 1)
                                 .arg(QFileInfo(pdf).fileName(), page.reason));
        }
    }
    return true;
}

void Hoofdscherm::PBmeerdere_Action() {
    using namespace Declaraties;
    std::optional<busy::BusyToken> token = startRun(*m_dialogs, this, "een mapconversie");
    if (!token)
        return;
    iCOUNTfouten = 0;
    bEmail = m_CheckBox1->isChecked();
    takeRunAddresses();

    const QString workFolder = QDir(fappDATA).filePath(QStringLiteral("singlepdf"));
    QString input;
    if (m_CBmultipdf->isChecked()) {
        bMultiple = true;
        const QString pdf = m_dialogs->openFile(this, QStringLiteral("Select a Text file"),
                                                filterOf(PDFfiletype, {"pdf"}));
        if (pdf.isEmpty())
            return;
        if (!cutMultiInvoicePdf(pdf, workFolder)) {
            // Nothing to convert: the run ends at once with its error.
            Functies::DeleteEntireFolder(workFolder, false);
            m_LBvoortgang->setText(QStringLiteral("0 / 0"));
            writeFinishRow(0);
            return;
        }
        input = workFolder;
    } else {
        bMultiple = false;
        input = m_dialogs->chooseFolder(this, text(81, "Selecteer een folder"),
                                        QStringLiteral("Select"), documentsFolder());
        if (input.isEmpty())
            return;
    }

    QString output;
    if (!bEmail) {
        const QString title = text(82, "Selecteer outputmap");
        output = m_dialogs->chooseFolder(this, title, title, documentsFolder());
        if (output.isEmpty())
            return;
        // The work folder is deleted at the end of the run, with whatever was written into it.
        if (bMultiple && pagefiles::isSameOrInside(output, workFolder)) {
            m_dialogs->message(this, QStringLiteral("Deze outputmap kan niet: het is de werkmap "
                                                    "van de gesplitste PDF, die na de run wordt "
                                                    "verwijderd. Kies een andere map."));
            return;
        }
    }

    fNaarmap = output;
    fTemp = bMultiple ? workFolder : QString();
    fTRDIR = input;
    bTRklaar.store(false, std::memory_order_release);
    iTRtotal = FolderRun::folderItems(input).size();
    iTRcount = 1;

    FolderRunInput run;
    run.snapshot = conversion::takeSnapshot();
    run.snapshot.prepareMailForTesting = m_prepareMail;
    run.inputFolder = fTRDIR;
    run.workFolder = fTemp;
    run.multiple = bMultiple;
    run.mailSleepMs = MAILsleep;
    // The row names the run's own mask and addresses, whatever is selected when it ends.
    const QString head = QString::number(iTRtotal);
    const QString tail = finishRowText(0, 0).section(QStringLiteral(" errors / "), 1);
    run.finishRow = [head, tail](qint64 errors) {
        return head + QStringLiteral(" files / ") + QString::number(errors) +
               QStringLiteral(" errors / ") + tail;
    };
    m_TimerTR->start();
    m_ThreadPDFtoUBL->start(std::move(run), std::move(*token));
}

void Hoofdscherm::TimerTR_Action() {
    using namespace Declaraties;
    if (!bTRklaar.load(std::memory_order_acquire)) {
        m_LBvoortgang->setText(QString::number(iTRcount.load()) + QStringLiteral(" / ") +
                               QString::number(iTRtotal));
        return;
    }
    m_LBvoortgang->setText(QString::number(iTRtotal) + QStringLiteral(" / ") +
                           QString::number(iTRtotal));
    m_TimerTR->stop();
    m_ThreadPDFtoUBL->finish(); // the worker has written the FINISH row
    reportErrors();
}

bool Hoofdscherm::_MENUsplitPDF_Action() {
    using namespace Declaraties;
    std::optional<busy::BusyToken> token = acquire(*m_dialogs, this, "het splitsen van een PDF");
    if (!token)
        return true;
    const QString pdf = m_dialogs->openFile(this, QStringLiteral("Selecteer een PDF file"),
                                            filterOf(PDFfiletype, {"pdf"}));
    if (pdf.isEmpty())
        return true;
    PDFTOOLS tools;
    tools.OpenPDF(pdf);
    const PdfResult read = tools.read();
    const qint64 pages = tools.iPageCount;
    if (!read.ok() || pages < 1) {
        m_dialogs->message(this, QStringLiteral("Deze PDF kan niet gesplitst worden: ") +
                                     (read.ok() ? QStringLiteral("er zijn geen pagina's gevonden.")
                                                : read.reason));
        return true;
    }

    sHuidig = m_dialogs->askPage(this, pages);
    if (sHuidig == QStringLiteral("**ANUL**"))
        return true;
    const bool all = sHuidig == QStringLiteral("ALL");
    const qint64 page = all ? 0 : pagefiles::leadingNumber(sHuidig);
    if (!all && page < 1)
        return true;

    const QString folder =
        m_dialogs->chooseFolder(this, QStringLiteral("Selecteer outputmap"),
                                QStringLiteral("Selecteer outputmap"), documentsFolder());
    if (folder.isEmpty())
        return true;
    fNaarmap = folder;

    const qint64 first = all ? 0 : qMin(page, pages) - 1;
    const qint64 last = all ? pages - 1 : first;
    // The folder of the pages is synced once, when they are all written.
    const Functies::FolderSyncBatch folderSync;
    for (qint64 i = first; i <= last; ++i) {
        const pagefiles::PageResult written = pagefiles::writePage(tools, i, folder);
        if (written.status == pagefiles::PageResult::Status::WriteFailed)
            m_dialogs->message(this, kSaveFailed);
        else if (written.status == pagefiles::PageResult::Status::NotCut)
            m_dialogs->message(this, QStringLiteral("Pagina %1 kan niet gesplitst worden: %2")
                                         .arg(i + 1)
                                         .arg(written.reason));
    }
    return true;
}
