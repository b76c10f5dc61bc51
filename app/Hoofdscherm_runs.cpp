// The main window's conversions: one file, a folder or a multi-invoice PDF, and the split
// command. Each takes the program-wide busy guard first, so no two of them (nor an editor
// preview) share the work files and the run variables at the same time.

#include "app/Hoofdscherm.h"
#include "app/conversion.h"
#include "app/folderconversion.h"
#include "app/folderrun.h"
#include "app/pagefiles.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/filefunctions.h"
#include "core/paths.h"
#include "core/reasontexts.h"
#include "core/settingsstore.h"
#include "core/taalkeuze.h"
#include "pdfsplit/PDFTOOLS.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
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
    return paths::chooserStartFolder();
}

QString filterOf(const FileType& type, const QStringList& fallback) {
    if (!type.isNull())
        return type.dialogFilter();
    FileType literal;
    literal.Extensions = fallback;
    return literal.dialogFilter().trimmed();
}

// Why a PDF cannot be split, in the interface language: the reason itself where the reason table
// has it (and in English), else what kind of failure it is.
QString splitReason(const PdfResult& read) {
    const char* kind = "the PDF is damaged";
    switch (read.status) {
    case PdfResult::Status::Unreadable:
        kind = "the file cannot be read";
        break;
    case PdfResult::Status::NotPdf:
        kind = "the file is not a PDF";
        break;
    case PdfResult::Status::Encrypted:
        kind = "the PDF is encrypted";
        break;
    case PdfResult::Status::Unsupported:
        kind = "the PDF uses something that cannot be split";
        break;
    case PdfResult::Status::Ok:
    case PdfResult::Status::Damaged:
        break;
    }
    return reasontexts::inLanguage(read.reason, reasontexts::inLanguage(QString::fromLatin1(kind)));
}

QString errorsMessage(qint64 errors) {
    return QStringLiteral("Er zijn ") + QString::number(errors) +
           QStringLiteral(" fouten geconstateerd. Raadpleeg logboek voor details!");
}

std::optional<busy::BusyToken> acquire(MainDialogs& dialogs, QWidget* parent, const QString& what) {
    std::optional<busy::BusyToken> token = busy::tryAcquire(what);
    if (!token)
        dialogs.message(parent,
                        teksten::inLanguage(u"Even geduld: er loopt nog %1. Probeer het opnieuw "
                                            u"als die klaar is.",
                                            u"Please wait: %1 is still running. Try again when it "
                                            u"has finished.",
                                            u"Vent venligst: %1 er stadig i gang. Prøv igen, når "
                                            u"den er færdig.")
                            .arg(reasontexts::inLanguage(busy::currentOperation())));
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

// What the closing rows of a run say after the error count.
QString Hoofdscherm::runRowTail() const {
    const QString via = Declaraties::bEmail ? QStringLiteral("from: ") + Declaraties::sMailfrom +
                                                  QStringLiteral(" to: ") + Declaraties::sMAILto
                                            : QStringLiteral("from: file to: file");
    return via + QStringLiteral(" / ") + m_LBmasksel->text();
}

void Hoofdscherm::writeFinishRow(qint64 files) {
    Functies::ADDlog(QStringLiteral("FINISH"), Declaraties::sCurMASK,
                     FolderRun::finishRow(files, Declaraties::iCOUNTfouten.load(), runRowTail()));
    reportErrors();
}

void Hoofdscherm::reportErrors() {
    const qint64 errors = Declaraties::iCOUNTfouten.load();
    if (errors > 0)
        m_dialogs->message(this, errorsMessage(errors));
}

// The log is where a run's failures are kept; rows it could not take must not vanish unseen.
void Hoofdscherm::reportLostRows(qint64 count, const QString& reason) {
    if (count <= 0)
        return;
    m_dialogs->message(
        this, teksten::inLanguage(u"%1 regels van deze run konden niet in het logboek worden "
                                  u"geschreven: %2",
                                  u"%1 rows of this run could not be written to the log: %2",
                                  u"%1 linjer fra denne kørsel kunne ikke skrives i logbogen: %2")
                  .arg(count)
                  .arg(reason));
}

void Hoofdscherm::PBenkelbestand_Action() {
    using namespace Declaraties;
    std::optional<busy::BusyToken> token = startRun(*m_dialogs, this, "een conversie");
    if (!token)
        return;
    iCOUNTfouten = 0;
    iTRcount = 0;
    takeRunAddresses();
    const Functies::LostLogRows lost;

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
        conversion::convertItem(chosen, 1, false, false, run);
    } catch (...) {
        ++iCOUNTfouten;
        Functies::ADDlog(QStringLiteral("ERROR"), run.maskId,
                         QStringLiteral("Conversion failed / file 1 / ") +
                             QFileInfo(chosen).fileName());
    }
    m_LBvoortgang->setText(QStringLiteral("1 / 1"));
    writeFinishRow(1);
    reportLostRows(lost.count(), lost.reason());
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
    // The cut's rows are the run's rows: what is lost of them is told at the run's end.
    const Functies::LostLogRows lost;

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
            reportLostRows(lost.count(), lost.reason());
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
        if (output.isEmpty()) {
            reportLostRows(lost.count(), lost.reason());
            return;
        }
        // The work folder is deleted at the end of the run, with whatever was written into it.
        if (bMultiple && pagefiles::isSameOrInside(output, workFolder)) {
            m_dialogs->message(this, QStringLiteral("Deze outputmap kan niet: het is de werkmap "
                                                    "van de gesplitste PDF, die na de run wordt "
                                                    "verwijderd. Kies een andere map."));
            reportLostRows(lost.count(), lost.reason());
            return;
        }
    }

    fNaarmap = output;
    fTemp = bMultiple ? workFolder : QString();
    fTRDIR = input;
    bTRklaar.store(false, std::memory_order_release);
    iTRtotal = folderconversion::countItems(input);
    iTRcount = 1;

    FolderRunInput run;
    run.snapshot = conversion::takeSnapshot();
    run.snapshot.prepareMailForTesting = m_prepareMail;
    run.inputFolder = fTRDIR;
    run.workFolder = fTemp;
    run.multiple = bMultiple;
    run.mailSleepMs = MAILsleep;
    run.total = iTRtotal;
    // The row names the run's own mask and addresses, whatever is selected when it ends.
    run.rowTail = runRowTail();
    run.lostRows = lost.count();
    run.lostReason = lost.reason();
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
    reportLostRows(m_ThreadPDFtoUBL->outcome().lostRows, m_ThreadPDFtoUBL->outcome().lostReason);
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
        const QString why = read.ok() ? reasontexts::inLanguage(QStringLiteral("no pages found"))
                                      : splitReason(read);
        m_dialogs->message(this, teksten::inLanguage(u"Deze PDF kan niet gesplitst worden: %1.",
                                                     u"This PDF cannot be split: %1.",
                                                     u"Denne PDF kan ikke deles: %1.")
                                     .arg(why));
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
    for (qint64 i = first; i <= last; ++i) {
        const pagefiles::PageResult written = pagefiles::writePage(tools, i, folder);
        if (written.status == pagefiles::PageResult::Status::WriteFailed)
            m_dialogs->message(this, kSaveFailed);
        else if (written.status == pagefiles::PageResult::Status::NotCut)
            m_dialogs->message(
                this,
                teksten::inLanguage(u"Pagina %1 kan niet gesplitst worden: %2.",
                                    u"Page %1 cannot be split: %2.", u"Side %1 kan ikke deles: %2.")
                    .arg(i + 1)
                    .arg(reasontexts::inLanguage(
                        written.reason,
                        reasontexts::inLanguage(QStringLiteral("the PDF is damaged")))));
    }
    return true;
}
