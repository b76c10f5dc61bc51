#include "app/Hoofdscherm.h"

#include "app/folderrun.h"
#include "app/maskstore.h"
#include "app/qttexts.h"
#include "app/runreport.h"
#include "app/windowjob.h"
#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/pictures.h"
#include "core/settingrows.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/taalkeuze.h"
#include "core/textcase.h"
#include "dialogs/Updatebeschikbaar.h"
#include "dialogs/captionfit.h"
#include "dialogs/info.h"
#include "dialogs/shapewidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace {

Hoofdscherm* g_instance = nullptr;

// The controls whose captions follow the language, with their index into sTeksten.
struct TextSlot {
    QWidget* control;
    int index;
};

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry,
                        const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Neither the window's default nor its cancel button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QRect& geometry,
                        const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

QString noMaskText() {
    const QString& t = Declaraties::sTeksten.value(80);
    return t.isEmpty() ? QStringLiteral("geen") : t;
}

} // namespace

Hoofdscherm::Hoofdscherm(std::unique_ptr<MainDialogs> dialogs, UpdateThread::Check updateCheck,
                         QWidget* parent)
    : QMainWindow(parent),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<RealMainDialogs>()),
      m_ThreadUpdate(updateCheck ? std::make_unique<UpdateThread>(std::move(updateCheck))
                                 : std::make_unique<UpdateThread>()),
      m_ThreadPDFtoUBL(std::make_unique<FolderRun>()),
      m_job(new WindowJob(
          this, [this](bool begun, const QString& why) { reportWorkFailure(begun, why); })) {
    g_instance = this;
    // The thread of the window answers the user: it does not wait out another program's lock.
    settingsdb::waitBrieflyOnThisThread();
    Layout();
    CreateControls();
    AddMenuHandlers();
    Functies::setTaalkeuzeApplier([this] { applyTexts(); });
}

Hoofdscherm::~Hoofdscherm() {
    stopWorkers();
    // A newer window may already have taken over the language and the instance.
    if (g_instance == this) {
        Functies::setTaalkeuzeApplier({});
        g_instance = nullptr;
    }
}

Hoofdscherm* Hoofdscherm::instance() {
    return g_instance;
}

void Hoofdscherm::Layout() {
    setObjectName("Hoofdscherm");
    m_menuBar = new MainMenuBar(this);
    setMenuBar(m_menuBar);
    setWindowTitle("Brunvelt");
    // Close box only: no minimise, maximise or full-screen button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_form = new QWidget(this);
    m_form->setObjectName("form");
    m_form->setFixedSize(kWidth, kHeight);
    setCentralWidget(m_form);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Hoofdscherm::CreateControls() {
    QWidget* f = m_form;
    m_PBenkelbestand = makeButton(f, "PBenkelbestand", {557, 71, 147, 22}, "Enkel bestand");
    m_CheckBox1 = makeCheckBox(f, "CheckBox1", {415, 46, 100, 20}, "e-mail");
    m_LBmaskergeselect = makeLabel(f, "LBmaskergeselect", {31, 29, 135, 20}, "Geselecteerd Masker");
    m_PBmeerdere = makeButton(f, "PBmeerdere", {557, 105, 147, 22}, "Meerdere bestanden");
    m_CBmultipdf = makeCheckBox(f, "CBmultipdf", {415, 78, 141, 20}, "Multi pdf");

    m_TimerTR = new QTimer(this);
    m_TimerTR->setObjectName("TimerTR");
    m_TimerTR->setInterval(500);
    m_TimerTR->setSingleShot(false);

    m_PBselectMASK = makeButton(f, "PBselectMASK", {557, 37, 147, 22}, "Selecteer masker");

    m_RoundRectangleTeller = new FilledRectangle(QColor(128, 255, 255), Qt::black, 16, f);
    m_RoundRectangleTeller->setObjectName("RoundRectangleTeller");
    m_RoundRectangleTeller->setGeometry(403, 199, 301, 93);
    // The counter's figure shrinks as far as a long count needs, never below what fits.
    m_LBvoortgang = new CounterLabel(60, f);
    m_LBvoortgang->setObjectName("LBvoortgang");
    m_LBvoortgang->setGeometry(424, 207, 267, 65);
    m_LBvoortgang->setTextFormat(Qt::PlainText);
    QFont counterFont = m_LBvoortgang->font();
    counterFont.setFamily("Arial");
    m_LBvoortgang->setFont(counterFont);
    m_LBvoortgang->setAlignment(Qt::AlignCenter);
    m_LBvoortgang->setText("0 / 0");

    m_RectangleBodem = new FilledRectangle(QColor(187, 187, 187), Qt::black, 0, f);
    m_RectangleBodem->setObjectName("RectangleBodem");
    m_RectangleBodem->setGeometry(0, 375, 724, 31);
    // No language switch touches the footer, so it speaks none: the same line in every one.
    m_LBbodem = makeLabel(f, "LBbodem", {128, 381, 468, 20},
                          QStringLiteral("Brunvelt  \u00b7  PDF \u2192 UBL 2.0"));
    QFont bold = m_LBbodem->font();
    bold.setBold(true);
    m_LBbodem->setFont(bold);
    m_LBbodem->setAlignment(Qt::AlignCenter);

    m_LBmasksel = makeLabel(f, "LBmasksel", {178, 29, 225, 20}, "geen");
    m_LBemailad = makeLabel(f, "LBemailad", {31, 55, 119, 20}, "Email administratie");
    m_LBemailadm = makeLabel(f, "LBemailadm", {178, 55, 225, 20}, "geen");
    m_LBemailverzend = makeLabel(f, "LBemailverzend", {31, 80, 135, 20}, "Verzend E-mailadres");
    m_LBemailout = makeLabel(f, "LBemailout", {178, 80, 213, 20}, "geen");
    for (QLabel* value : {m_LBmasksel, m_LBemailadm, m_LBemailout})
        setTextColour(value, QColor(255, 0, 0));

    m_TimerUpdate = new QTimer(this);
    m_TimerUpdate->setObjectName("TimerUpdate");
    m_TimerUpdate->setInterval(1000);
    m_TimerUpdate->setSingleShot(false);

    m_BBtaal = makeButton(f, "BBtaal", {634, 313, 70, 50}, QString());
    m_BBtaal->setCheckable(false);

    // The mask button comes after the run buttons although it stands above them.
    setTabOrder(m_PBenkelbestand, m_CheckBox1);
    setTabOrder(m_CheckBox1, m_PBmeerdere);
    setTabOrder(m_PBmeerdere, m_CBmultipdf);
    setTabOrder(m_CBmultipdf, m_PBselectMASK);
    setTabOrder(m_PBselectMASK, m_BBtaal);

    connect(m_PBenkelbestand, &QPushButton::clicked, this, [this] { PBenkelbestand_Action(); });
    connect(m_PBmeerdere, &QPushButton::clicked, this, [this] { PBmeerdere_Action(); });
    connect(m_TimerTR, &QTimer::timeout, this, [this] { TimerTR_Action(); });
    connect(m_PBselectMASK, &QPushButton::clicked, this, [this] { PBselectMASK_Action(); });
    connect(m_TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdate_Action(); });
    connect(m_BBtaal, &QPushButton::clicked, this, [this] { BBtaal_Action(); });
}

void Hoofdscherm::AddMenuHandlers() {
    const auto bind = [this](const char* name, bool (Hoofdscherm::*handler)()) {
        if (QAction* a = menuEntry(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, a, handler] {
                // Qt has already turned a checkable item's mark round; its handler decides
                // from the mark as it was and sets it itself.
                if (a->isCheckable())
                    a->setChecked(!a->isChecked());
                (this->*handler)();
            });
    };
    bind("MENUemail", &Hoofdscherm::_MENUemail_Action);
    bind("MENUeditMASK", &Hoofdscherm::_MENUeditMASK_Action);
    bind("MENUsplitPDF", &Hoofdscherm::_MENUsplitPDF_Action);
    bind("MemuInfo", &Hoofdscherm::_MemuInfo_Action);
    bind("MENUexporteerMASK", &Hoofdscherm::_MENUexporteerMASK_Action);
    bind("MENUimportMASK", &Hoofdscherm::_MENUimportMASK_Action);
    bind("MENUmaskdelete", &Hoofdscherm::_MENUmaskdelete_Action);
    bind("MENUlogboek", &Hoofdscherm::_MENUlogboek_Action);
    bind("MENUaddPDF", &Hoofdscherm::_MENUaddPDF_Action);
    bind("Mstartfixedmask", &Hoofdscherm::_Mstartfixedmask_Action);
    // Quitting asks nothing; the workers are stopped and joined before the program ends.
    if (QAction* quit = menuEntry("FileQuit"))
        connect(quit, &QAction::triggered, this, [this] {
            m_closing = true;
            // Gone at once, while the item under way is finished.
            hide();
            stopWorkersAndReport();
            QCoreApplication::quit();
        });
}

QAction* Hoofdscherm::menuEntry(const QString& name) const {
    return m_menuBar->entry(name);
}

void Hoofdscherm::Event_Open(const startup::Result& started) {
    // A box shown before the window manager has placed and mapped the window is centred over
    // where the window is not yet: start-up's messages wait until it is on screen.
    m_holdingMessages = true;
    startUpSteps(started);
    m_holdingMessages = false;
    sayHeldOnceExposed();
}

void Hoofdscherm::tell(const QString& text) {
    if (m_holdingMessages)
        m_heldMessages << text;
    else
        m_dialogs->message(this, text);
}

void Hoofdscherm::sayHeldOnceExposed() {
    if (m_heldMessages.isEmpty())
        return;
    QWindow* handle = windowHandle();
    // A window that is not shown has nothing to be centred over: the box takes the screen's
    // middle, now.
    if (!isVisible() || !handle || handle->isExposed()) {
        sayHeld();
        return;
    }
    handle->installEventFilter(this);
}

bool Hoofdscherm::eventFilter(QObject* watched, QEvent* event) {
    QWindow* handle = windowHandle();
    if (event->type() == QEvent::Expose && watched == handle && handle->isExposed()) {
        handle->removeEventFilter(this);
        // Once the expose is handled, so the window is drawn behind the box.
        QMetaObject::invokeMethod(this, &Hoofdscherm::sayHeld, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Hoofdscherm::sayHeld() {
    const QStringList held = std::exchange(m_heldMessages, {});
    if (m_closing)
        return;
    for (const QString& text : held)
        m_dialogs->message(this, text);
}

void Hoofdscherm::startUpSteps(const startup::Result& started) {
    QApplication::setQuitOnLastWindowClosed(true);
    setWindowTitle("Brunvelt " + Declaraties::sProgvers);
    m_TimerTR->stop();
    if (!started.ok) {
        // Start-up ends here: the window keeps the captions it was built with.
        tell(started.message);
        return;
    }
    if (!started.databaseOpen) {
        // Without its settings the window goes no further than without a database at all; what
        // needs the database says so when it is asked for. The stored language is out of reach
        // too: start-up chose the system's, and the captions speak it with the message.
        setFlag(startup::flagFor(Declaraties::sTaal));
        applyTexts();
        tell(dbproblem::startupMessage(started.databaseProblem));
        return;
    }
    if (Declaraties::bPDFaan)
        if (QAction* a = menuEntry("MENUaddPDF"))
            a->setChecked(true);
    setFlag(startup::flagFor(Declaraties::sTaal));
    applyTexts();
    // The settings are there, the masks are not: without a word they would look as if none
    // had ever been stored.
    if (!started.masksProblem.isEmpty())
        tell(dbproblem::masksNotReadMessage(started.masksProblem, started.unusableMasks));

    m_ThreadUpdate->Start();
    m_TimerUpdate->start();

    const QString fixed = Functies::sGetALGEMEEN("FIXMASK");
    if (!fixed.isEmpty()) {
        MaskSelected(fixed, false);
        if (QAction* a = menuEntry("Mstartfixedmask"))
            a->setChecked(true);
    }
}

void Hoofdscherm::MaskSelected(const QString& id, bool quiet) {
    const maskstore::MaskSelection selection = maskstore::MaskSelected(id);
    if (!selection.databaseOpened || quiet)
        return;
    showSelection(id, selection);
}

void Hoofdscherm::showSelection(const QString& id, const maskstore::MaskSelection& selection) {
    if (!selection.readError.isEmpty()) {
        // The read left no command lines: a mask shown as chosen would only answer every run
        // with a request to choose one.
        m_mask = SelectedMask{};
        showMaskLabels();
        tell(dbproblem::maskNotReadMessage(id, selection.readError,
                                           selection.masksUnreadable ? dbproblem::Part::Masks
                                                                     : dbproblem::Part::Database));
        return;
    }
    if (selection.header)
        m_mask = SelectedMask{id, selection.header->Naam, selection.bookkeepingAddress(),
                              selection.senderAddress()};
    else
        m_mask = SelectedMask{}; // no such mask: nothing to show, and the runs refuse to start
    showMaskLabels();
}

void Hoofdscherm::showMaskLabels() {
    if (m_mask.isSelected()) {
        m_LBmasksel->setText(m_mask.id + " - " + m_mask.name);
        m_LBemailadm->setText(m_mask.adminEmail);
        m_LBemailout->setText(m_mask.sender);
    } else {
        const QString none = noMaskText();
        m_LBmasksel->setText(none);
        m_LBemailadm->setText(none);
        m_LBemailout->setText(none);
    }
    // Captions and values of this language, each read whole in the room beside it.
    captionfit::fitAll(m_form);
}

void Hoofdscherm::applyTexts() {
    const TextSlot slots[] = {
        {m_PBselectMASK, 70}, {m_PBenkelbestand, 71}, {m_PBmeerdere, 72}, {m_LBmaskergeselect, 75},
        {m_LBemailad, 76},    {m_LBemailverzend, 77}, {m_CheckBox1, 78},  {m_CBmultipdf, 79},
    };
    for (const TextSlot& slot : slots) {
        const QString& text = Declaraties::sTeksten.value(slot.index);
        // A language whose texts are not there keeps the captions the window was built with.
        if (text.isEmpty())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(slot.control))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(slot.control))
            label->setText(text);
    }
    m_menuBar->applyTexts();
    // Qt's own dialogs and buttons speak the same language.
    qttexts::follow(Declaraties::sTaal);
    // The selected mask stays on screen across a language switch.
    showMaskLabels();
}

void Hoofdscherm::setFlag(const QString& pictureName) {
    const QImage flag = Functies::Picture(pictureName);
    m_BBtaal->setIcon(flag.isNull() ? QIcon() : QIcon(QPixmap::fromImage(flag)));
    if (!flag.isNull())
        m_BBtaal->setIconSize(flag.size());
    m_BBtaal->setProperty("flag", pictureName);
}

void Hoofdscherm::BBtaal_Action() {
    QString& taal = Declaraties::sTaal;
    if (textcase::equals(taal, "NL")) {
        setFlag("UnitedKingdom_flat");
        taal = "EN";
    } else if (textcase::equals(taal, "EN")) {
        setFlag("Denmark_flat");
        taal = "DK";
    } else if (textcase::equals(taal, "DK") || textcase::equals(taal, "FR")) {
        setFlag("Netherlands_flat");
        taal = "NL";
    }
    const settingrows::Result kept = settingrows::store({{QStringLiteral("TAAL"), taal}});
    Functies::Taalkeuze();
    // Told in the new language, which holds until the program ends.
    stored(kept, StoreFailure::KeptForThisSession);
}

void Hoofdscherm::TimerUpdate_Action() {
    if (!Declaraties::bUpdateklaar.load(std::memory_order_acquire))
        return;
    if (!Declaraties::bUpdate.load(std::memory_order_relaxed))
        Updatebeschikbaar::showNotes(Declaraties::sUpdate);
    m_TimerUpdate->stop();
}

bool Hoofdscherm::_MemuInfo_Action() {
    info::showAbout(this, QRect(pos(), QSize(kWidth, kHeight)));
    return true;
}

void Hoofdscherm::stopWorkers() {
    m_TimerUpdate->stop();
    m_TimerTR->stop();
    m_ThreadUpdate->Stop();
    m_job->stop();
    m_ThreadPDFtoUBL->stop();
}

void Hoofdscherm::stopWorkersAndReport() {
    const bool running = folderRunActive();
    const std::shared_ptr<runreport::LostRows> jobRows =
        m_job->active() ? std::exchange(m_jobRows, nullptr) : nullptr;
    stopWorkers();
    // A stopped run reports no errors (its FINISH row says it stopped); rows it lost are told.
    if (running)
        reportRunEnd(0, m_ThreadPDFtoUBL->outcome().lostRows,
                     m_ThreadPDFtoUBL->outcome().lostReason);
    else if (jobRows)
        reportRunEnd(0, jobRows->count, jobRows->reason);
}

void Hoofdscherm::endUnattended() {
    m_unattended = true;
    // Already ending ("Einde" or the close box, a message of theirs open): only that message is
    // left to close.
    if (!m_closing) {
        m_closing = true;
        hide();
        stopWorkersAndReport();
    }
    // Every loop, a dialog's too: a dialog opened after this returns at once.
    QCoreApplication::exit(0);
}

void Hoofdscherm::closeEvent(QCloseEvent* event) {
    m_closing = true;
    // Gone at once, while the item under way is finished.
    hide();
    stopWorkersAndReport();
    event->accept();
}
