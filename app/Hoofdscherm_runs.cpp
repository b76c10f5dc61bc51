// The main window's conversions: one file, a folder or a multi-invoice PDF, and the split
// command. Each takes the program-wide busy guard first, so no two of them (nor an editor
// preview) share the work files and the run variables at the same time.

#include "app/Hoofdscherm.h"
#include "app/conversion.h"
#include "app/folderconversion.h"
#include "app/folderrun.h"
#include "app/pagecut.h"
#include "app/runreport.h"
#include "app/splitpages.h"
#include "app/splitreport.h"
#include "app/windowjob.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/filefunctions.h"
#include "core/fileidentity.h"
#include "core/paths.h"
#include "core/reasontexts.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/standardstreams.h"
#include "core/taalkeuze.h"
#include "core/workfolder.h"
#include "pdfsplit/PDFTOOLS.h"
#include "pdfsplit/pagefiles.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace {

QString noMaskMessage() {
    return teksten::inLanguage(u"Selecteer eerst een Masker bestand", u"Select a mask first",
                               u"Vælg først en maske");
}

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
        dialogs.message(parent, noMaskMessage());
        return std::nullopt;
    }
    return acquire(dialogs, parent, what);
}

} // namespace

bool Hoofdscherm::folderRunActive() const {
    return m_ThreadPDFtoUBL->active();
}

bool Hoofdscherm::backgroundWorkActive() const {
    return m_job->active();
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

// One message for the whole run: the rows the log could not take are told with the error count,
// before the user looks for them in the log.
void Hoofdscherm::reportRunEnd(qint64 errors, qint64 lostRows, const QString& lostReason) {
    tellUser(runreport::endMessage(errors, lostRows, lostReason));
}

void Hoofdscherm::reportWorkFailure(bool begun, const QString& why) {
    const QString reason = reasontexts::inLanguage(why);
    tellUser(begun ? teksten::inLanguage(u"Het werk is voortijdig beëindigd (%1). Het logboek "
                                         u"zegt wat er al gedaan is.",
                                         u"The work ended early (%1). The log tells what was done.",
                                         u"Arbejdet sluttede for tidligt (%1). Logbogen viser, "
                                         u"hvad der blev gjort.")
                         .arg(reason)
                   : teksten::inLanguage(
                         u"Het werk kon niet beginnen: het systeem maakte er geen thread voor "
                         u"(%1). Sluit andere programma's of vraag om ruimere limieten, en "
                         u"probeer het opnieuw.",
                         u"The work could not begin: the system made no thread for it (%1). "
                         u"Close other programs or ask for wider limits, and try again.",
                         u"Arbejdet kunne ikke begynde: systemet oprettede ingen tråd til det "
                         u"(%1). Luk andre programmer eller bed om større grænser, og prøv igen.")
                         .arg(reason));
}

void Hoofdscherm::tellUser(QString message) {
    if (message.isEmpty())
        return;
    if (!m_unattended) {
        m_dialogs->message(this, message);
        return;
    }
    // Nobody is there to click: said where a session's or a service's output is kept, on one line.
    for (QChar& c : message) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    standardstreams::sayLine("brunvelt-window", message);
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
    // A slow mail server can take minutes: the conversion and its rows go to a worker, and the
    // window goes on answering meanwhile.
    auto lost = std::make_shared<runreport::LostRows>();
    auto work = [chosen, run = std::move(run), tail = runRowTail(), lost](std::stop_token stop) {
        const settingsdb::RunConnection connection;
        const Functies::LostLogRows counted;
        // Stopped before it began, the run leaves its file alone, as the batch mode does.
        const bool taken = !stop.stop_requested();
        if (taken) {
            try {
                conversion::convertItem(chosen, 1, false, false, run);
            } catch (...) {
                ++iCOUNTfouten;
                Functies::ADDlog(QStringLiteral("ERROR"), run.maskId,
                                 QStringLiteral("Conversion failed / file 1 / ") +
                                     QFileInfo(chosen).fileName());
            }
        }
        // Stopped during its item (the program told to end), the run says so as a folder run
        // does: the item may have been cut short.
        const qint64 errors = iCOUNTfouten.load();
        Functies::ADDlog(QStringLiteral("FINISH"), run.maskId,
                         stop.stop_requested()
                             ? FolderRun::stoppedRow(taken ? 1 : 0, 1, errors, tail)
                             : FolderRun::finishRow(1, errors, tail));
        *lost = {counted.count(), counted.reason()};
    };
    m_jobRows = lost;
    m_job->start(std::move(work), std::move(*token), [this, lost](busy::BusyToken) {
        m_jobRows.reset();
        m_LBvoortgang->setText(QStringLiteral("1 / 1"));
        reportRunEnd(Declaraties::iCOUNTfouten.load(), lost->count, lost->reason);
    });
}

namespace {

// What the cut of a multi-invoice PDF hands from its worker to the window.
struct CutState {
    pagecut::Progress progress;
    pagecut::Outcome outcome;
    QList<splitpages::PageFailure> unsaved; // pages cut but not written, the cut going on
    runreport::LostRows lost;               // the cut's log rows that could not be written
};

} // namespace

// Cuts pdf into page files on a worker; once that is done the folder run converts them into
// output. A PDF that cannot be split at all is one error, and the run ends at once.
void Hoofdscherm::startCut(const QString& pdf, const QString& output, busy::BusyToken token) {
    using namespace Declaraties;
    QString why;
    const QString pages = pagecut::pagesFolder(&why);
    auto state = std::make_shared<CutState>();
    const QString maskId = sCurMASK;
    auto work = [pdf, pages, why, maskId, state, tail = runRowTail()](std::stop_token stop) {
        const settingsdb::RunConnection connection;
        const Functies::LostLogRows counted;
        const QString name = QFileInfo(pdf).fileName();
        const auto logUnwritten = [&](qint64 page, const pagefiles::PageResult& result) {
            Functies::ADDlog(QStringLiteral("ERROR"), maskId,
                             QStringLiteral("Cannot write page / page %1 / %2: %3")
                                 .arg(page)
                                 .arg(name, result.written.describe(pagefiles::pageFileName(
                                                page, state->progress.pages.load()))));
        };
        const auto pageFailed = [&](qint64 page, const pagefiles::PageResult& result) {
            // An invoice that will not be converted: the FINISH row must not read as clean.
            ++iCOUNTfouten;
            if (result.status == pagefiles::PageResult::Status::WriteFailed) {
                state->unsaved.append({page, result});
                logUnwritten(page, result);
            } else {
                Functies::ADDlog(QStringLiteral("ERROR"), maskId,
                                 QStringLiteral("Cannot split PDF / page %1 / %2: %3")
                                     .arg(page)
                                     .arg(name, result.reason));
            }
        };
        pagecut::Outcome& outcome = state->outcome;
        if (pages.isEmpty()) {
            outcome.read = PdfResult::failure(PdfResult::Status::Unreadable, why);
        } else {
            try {
                outcome = pagecut::cut(pdf, pages, stop, state->progress, pageFailed);
            } catch (const std::bad_alloc&) {
                outcome.read = PdfResult::failure(PdfResult::Status::Unsupported,
                                                  QStringLiteral("too large to split here"));
            }
        }
        if (outcome.folderRefused) {
            // The cut ended at this page; the pages after it are invoices not converted either,
            // counted each but logged in one row, however many they are.
            const qint64 at = outcome.folderRefused->page;
            ++iCOUNTfouten;
            logUnwritten(at, outcome.folderRefused->result);
            if (at < outcome.pages) {
                iCOUNTfouten += outcome.pages - at;
                const QString untried =
                    at + 1 == outcome.pages
                        ? QStringLiteral("page %1").arg(outcome.pages)
                        : QStringLiteral("pages %1-%2").arg(at + 1).arg(outcome.pages);
                Functies::ADDlog(QStringLiteral("ERROR"), maskId,
                                 QStringLiteral("Cannot write page / ") + untried +
                                     QStringLiteral(" / ") + name +
                                     QStringLiteral(": not tried, the folder of the pages takes "
                                                    "none: ") +
                                     outcome.folderRefused->result.written.cause);
            }
        }
        if ((!outcome.read.ok() || outcome.stopped) && outcome.folder)
            outcome.folder->remove(stop);
        if (outcome.stopped) {
            // Stopped by the program's end: the run says so as a folder run stopped so does.
            Functies::ADDlog(QStringLiteral("FINISH"), maskId,
                             FolderRun::stoppedRow(0, outcome.pages, iCOUNTfouten.load(), tail));
        }
        if (!outcome.read.ok()) {
            // Nothing to convert: the run ends here with its error.
            ++iCOUNTfouten;
            Functies::ADDlog(QStringLiteral("ERROR"), maskId,
                             QStringLiteral("Cannot split PDF / ") + name + QStringLiteral(": ") +
                                 outcome.read.reason);
            Functies::ADDlog(QStringLiteral("FINISH"), maskId,
                             FolderRun::finishRow(0, iCOUNTfouten.load(), tail));
        }
        state->lost = {counted.count(), counted.reason()};
    };
    // Pages cut of the page count, once the PDF has been read, until the run's own count takes
    // over.
    auto showCut = [this, state] {
        const qint64 pages = state->progress.pages.load();
        if (pages > 0)
            m_LBvoortgang->setText(QString::number(state->progress.done.load()) +
                                   QStringLiteral(" / ") + QString::number(pages));
    };
    m_jobRows = std::shared_ptr<runreport::LostRows>(state, &state->lost);
    m_job->start(
        std::move(work), std::move(token),
        [this, state, pages, output, pdf](busy::BusyToken token) {
            m_jobRows.reset();
            // One message however many pages could not be written: a PDF of thousands of pages
            // on a full disk must not give as many boxes to close.
            splitpages::Outcome unwritten;
            unwritten.asked = state->outcome.pages;
            unwritten.written = state->outcome.written;
            unwritten.failed = std::move(state->unsaved);
            unwritten.folderRefused = state->outcome.folderRefused;
            if (const QString said = splitreport::endMessage(unwritten, pages); !said.isEmpty())
                m_dialogs->message(this, said);
            if (state->outcome.read.ok()) {
                startFolderRun(pages, output, std::move(token), state->lost.count,
                               state->lost.reason, state->outcome.folder,
                               QFileInfo(pdf).fileName());
                return;
            }
            m_LBvoortgang->setText(QStringLiteral("0 / 0"));
            reportRunEnd(iCOUNTfouten.load(), state->lost.count, state->lost.reason);
        },
        std::move(showCut));
}

void Hoofdscherm::PBmeerdere_Action() {
    using namespace Declaraties;
    std::optional<busy::BusyToken> token = startRun(*m_dialogs, this, "een mapconversie");
    if (!token)
        return;
    iCOUNTfouten = 0;
    bEmail = m_CheckBox1->isChecked();
    takeRunAddresses();

    QString input;
    if (m_CBmultipdf->isChecked()) {
        bMultiple = true;
        input = m_dialogs->openFile(this, QStringLiteral("Select a Text file"),
                                    filterOf(PDFfiletype, {"pdf"}));
    } else {
        bMultiple = false;
        input = m_dialogs->chooseFolder(this, text(81, "Selecteer een folder"),
                                        QStringLiteral("Select"), documentsFolder());
    }
    if (input.isEmpty())
        return;

    // Asked before the PDF is cut, so a cancelled choice leaves no page files behind.
    QString output;
    if (!bEmail) {
        const QString title = text(82, "Selecteer outputmap");
        output = m_dialogs->chooseFolder(this, title, title, documentsFolder());
        if (output.isEmpty())
            return;
        // The work folder goes when the program ends, with whatever was written into it.
        if (bMultiple && pagefiles::isSameOrInside(output, workfolder::path())) {
            m_dialogs->message(
                this,
                teksten::inLanguage(u"Deze outputmap kan niet: het is de werkmap van de "
                                    u"gesplitste PDF, die na de run wordt verwijderd. Kies een "
                                    u"andere map.",
                                    u"This output folder cannot be used: it is the work folder of "
                                    u"the split PDF, which is removed after the run. Choose "
                                    u"another folder.",
                                    u"Denne outputmappe kan ikke bruges: det er arbejdsmappen for "
                                    u"den opdelte PDF, som slettes efter kørslen. Vælg en anden "
                                    u"mappe."));
            return;
        }
    }

    if (bMultiple)
        startCut(input, output, std::move(*token));
    else
        startFolderRun(input, output, std::move(*token), 0, QString());
}

void Hoofdscherm::startFolderRun(const QString& input, const QString& output, busy::BusyToken token,
                                 qint64 lostRows, const QString& lostReason,
                                 std::shared_ptr<pagecut::Pages> pages, const QString& source) {
    using namespace Declaraties;
    fNaarmap = output;
    fTemp = bMultiple ? input : QString();
    fTRDIR = input;
    bTRklaar.store(false, std::memory_order_release);
    // The pages are counted where the cut wrote them, whatever the name leads to by now. For the
    // counter while the run goes on: the run itself counts what it takes.
    iTRtotal = folderconversion::countItems(pages ? pages->path() : input);
    iTRcount = 1;

    FolderRunInput run;
    run.snapshot = conversion::takeSnapshot();
    run.snapshot.prepareMailForTesting = m_prepareMail;
    run.inputFolder = fTRDIR;
    run.pages = std::move(pages);
    run.source = source;
    run.mailSleepMs = MAILsleep;
    run.total = iTRtotal;
    // The row names the run's own mask and addresses, whatever is selected when it ends.
    run.rowTail = runRowTail();
    run.lostRows = lostRows;
    run.lostReason = lostReason;
    const std::shared_ptr<pagecut::Pages> cut = run.pages;
    if (const QString refused = m_ThreadPDFtoUBL->start(std::move(run), std::move(token));
        !refused.isEmpty()) {
        // The pages were cut for this run only.
        if (cut)
            cut->remove({});
        reportWorkFailure(false, refused);
        return;
    }
    m_TimerTR->start();
}

void Hoofdscherm::TimerTR_Action() {
    using namespace Declaraties;
    if (!bTRklaar.load(std::memory_order_acquire)) {
        m_LBvoortgang->setText(QString::number(iTRcount.load()) + QStringLiteral(" / ") +
                               QString::number(iTRtotal));
        return;
    }
    m_TimerTR->stop();
    m_ThreadPDFtoUBL->finish(); // the worker has written the FINISH row
    // The items the run took of the count of its FINISH row, which the count made before it
    // started may not be (its own outputs in the folder it reads are none). A run that ended
    // early (its output folder took no file any more, its folder could not be read to its end)
    // shows how far it came.
    const FolderRunOutcome& outcome = m_ThreadPDFtoUBL->outcome();
    m_LBvoortgang->setText(QString::number(outcome.done) + QStringLiteral(" / ") +
                           QString::number(outcome.total));
    reportRunEnd(iCOUNTfouten.load(), outcome.lostRows, outcome.lostReason);
}

// What the split command hands from its workers to the window: the PDF as read, then what
// became of its pages. Released when the command ends.
struct Hoofdscherm::SplitState {
    PDFTOOLS tools;
    PdfResult read = PdfResult::success();
    std::optional<FileIdentity> input; // the file read, which no page may take the place of
    splitpages::Outcome outcome;
};

bool Hoofdscherm::_MENUsplitPDF_Action() {
    using namespace Declaraties;
    std::optional<busy::BusyToken> token = acquire(*m_dialogs, this, "het splitsen van een PDF");
    if (!token)
        return true;
    const QString pdf = m_dialogs->openFile(this, text(84, "Selecteer een PDF file"),
                                            filterOf(PDFfiletype, {"pdf"}));
    if (pdf.isEmpty())
        return true;
    // A PDF of many pages takes a while to read; the page dialog needs its page count, so it
    // follows once the worker has read it.
    auto state = std::make_shared<SplitState>();
    m_job->start(
        [state, pdf](std::stop_token) {
            state->read = splitpages::read(state->tools, pdf);
            state->input = identityOf(pdf);
        },
        std::move(*token),
        [this, state](busy::BusyToken token) { askSplitPages(state, std::move(token)); });
    return true;
}

void Hoofdscherm::askSplitPages(const std::shared_ptr<SplitState>& state, busy::BusyToken token) {
    using namespace Declaraties;
    if (!state->read.ok()) {
        m_dialogs->message(this, teksten::inLanguage(u"Deze PDF kan niet gesplitst worden: %1.",
                                                     u"This PDF cannot be split: %1.",
                                                     u"Denne PDF kan ikke deles: %1.")
                                     .arg(splitReason(state->read)));
        return;
    }
    const qint64 pages = state->tools.iPageCount;
    sHuidig = m_dialogs->askPage(this, pages);
    if (sHuidig == QStringLiteral("**ANUL**"))
        return;
    const bool all = sHuidig == QStringLiteral("ALL");
    const qint64 page = all ? 0 : pagefiles::leadingNumber(sHuidig);
    if (!all && page < 1)
        return;

    const QString title = text(82, "Selecteer outputmap");
    const QString folder = m_dialogs->chooseFolder(this, title, title, documentsFolder());
    if (folder.isEmpty())
        return;
    fNaarmap = folder;

    const qint64 first = all ? 0 : qMin(page, pages) - 1;
    const qint64 last = all ? pages - 1 : first;
    m_job->start(
        [state, first, last, folder](std::stop_token stop) {
            state->outcome =
                splitpages::write(state->tools, first, last, folder, state->input, stop);
        },
        std::move(token),
        [this, state, folder](busy::BusyToken) { reportSplitFailures(state->outcome, folder); });
}

// Whatever went wrong is told once, after the last page: a split of thousands of pages into a
// folder that refuses them must not ask for thousands of clicks.
void Hoofdscherm::reportSplitFailures(const splitpages::Outcome& outcome, const QString& folder) {
    if (const QString message = splitreport::endMessage(outcome, folder); !message.isEmpty())
        m_dialogs->message(this, message);
}
