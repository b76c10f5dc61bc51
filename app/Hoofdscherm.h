#pragma once

// The main window: the selected mask with its two addresses, the three command buttons, the two
// run options, the progress counter, the language button and the menu bar. Controls are placed
// by the design table on one form widget (no layouts) and carry their names as objectName.
//
// The handlers live in several files so that each feature has one home:
//   Hoofdscherm.cpp          layout, start-up steps, language, update notice, About
//   Hoofdscherm_dialogs.cpp  mask choice, SMTP settings, log, mask export/import/delete, options
//   Hoofdscherm_editor.cpp   the mask editor command and its close
//   Hoofdscherm_runs.cpp     single-file run, folder run, split command

#include "app/MainMenuBar.h"
#include "app/maindialogs.h"
#include "core/busyguard.h"
#include "core/selectedmask.h"
#include "core/startup.h"
#include "core/updatethread.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class Emails;
class FolderRun;
class WindowJob;
namespace settingrows {
struct Result;
}
namespace pagecut {
class Pages;
}
namespace splitpages {
struct Outcome;
}
namespace maskstore {
struct MaskSelection;
}
namespace runreport {
struct LostRows;
}

class Hoofdscherm : public QMainWindow {
    Q_OBJECT
public:
    // The design size of the content area, below the menu bar.
    static constexpr int kWidth = 724;
    static constexpr int kHeight = 406;

    // dialogs answers every modal question (default: the real dialogs); updateCheck replaces the
    // web check of the update thread (default: the maker's address).
    explicit Hoofdscherm(std::unique_ptr<MainDialogs> dialogs = {},
                         UpdateThread::Check updateCheck = {}, QWidget* parent = nullptr);
    ~Hoofdscherm() override;

    // The open main window, or nullptr.
    static Hoofdscherm* instance();

    // The window's own steps of start-up, after the shared window-free start-up gave started:
    // title, options, language, update check, fixed mask. When started is not ok its message is
    // shown and the window stays as built. What start-up has to say is said once the window is
    // on screen (exposed) when it is shown, at once when it is not.
    void Event_Open(const startup::Result& started);

    // Makes id the selected mask (sCurMASK, sGetCom) and, unless quiet, shows it. A mask the
    // database holds but cannot give whole is said, and leaves no mask shown as chosen.
    void MaskSelected(const QString& id, bool quiet);
    const SelectedMask& selectedMask() const { return m_mask; }

    // Stops the update check, a single-file run, the cut of a multi-invoice PDF, a split after its
    // current page and a folder run after its current item, and waits for them.
    void stopWorkers();
    // Told to end by the system (a logout, a service manager, Ctrl-C in its terminal): ends as
    // "Einde" does and leaves every event loop, but waits for nobody: what a message would have
    // told the user goes to stderr, and a dialog that is open is left unanswered.
    void endUnattended();
    // Whether a folder run is between its start and its closing timer tick.
    bool folderRunActive() const;
    // Whether a single-file run, the cut of a multi-invoice PDF or a split (reading its PDF or
    // writing its pages) is still working.
    bool backgroundWorkActive() const;

    // For tests only: called on every e-mail of a run just before it is sent.
    void setMailPreparationForTesting(std::function<void(Emails&)> prepare) {
        m_prepareMail = std::move(prepare);
    }

    // Controls.
    QPushButton* PBenkelbestand() const { return m_PBenkelbestand; }
    QCheckBox* CheckBox1() const { return m_CheckBox1; }
    QLabel* LBmaskergeselect() const { return m_LBmaskergeselect; }
    QPushButton* PBmeerdere() const { return m_PBmeerdere; }
    QCheckBox* CBmultipdf() const { return m_CBmultipdf; }
    QTimer* TimerTR() const { return m_TimerTR; }
    QPushButton* PBselectMASK() const { return m_PBselectMASK; }
    QWidget* RoundRectangleTeller() const { return m_RoundRectangleTeller; }
    QLabel* LBvoortgang() const { return m_LBvoortgang; }
    QWidget* RectangleBodem() const { return m_RectangleBodem; }
    QLabel* LBbodem() const { return m_LBbodem; }
    QLabel* LBmasksel() const { return m_LBmasksel; }
    QLabel* LBemailad() const { return m_LBemailad; }
    QLabel* LBemailadm() const { return m_LBemailadm; }
    QLabel* LBemailverzend() const { return m_LBemailverzend; }
    QLabel* LBemailout() const { return m_LBemailout; }
    QTimer* TimerUpdate() const { return m_TimerUpdate; }
    QPushButton* BBtaal() const { return m_BBtaal; }
    QWidget* form() const { return m_form; }
    MainMenuBar* mainMenuBar() const { return m_menuBar; }
    // A menu entry by name, at any level of the menu bar.
    QAction* menuEntry(const QString& name) const;
    MainDialogs& dialogs() const { return *m_dialogs; }

    // Control handlers.
    void PBenkelbestand_Action();
    void PBmeerdere_Action();
    void TimerTR_Action();
    void PBselectMASK_Action();
    void TimerUpdate_Action();
    void BBtaal_Action();

    // Menu handlers; true: the command was handled.
    bool _MENUemail_Action();
    bool _MENUeditMASK_Action();
    bool _MENUsplitPDF_Action();
    bool _MemuInfo_Action();
    bool _MENUexporteerMASK_Action();
    bool _MENUimportMASK_Action();
    bool _MENUmaskdelete_Action();
    bool _MENUlogboek_Action();
    bool _MENUaddPDF_Action();
    bool _Mstartfixedmask_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startUpSteps(const startup::Result& started);
    // Says text over the window; while start-up holds its messages, they wait for sayHeld.
    void tell(const QString& text);
    // The messages start-up held: said now when the window is not shown or already exposed,
    // otherwise once it is exposed.
    void sayHeldOnceExposed();
    void sayHeld();
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    // Puts sTeksten on the menus and controls, then draws the selected mask again.
    void applyTexts();
    void showMaskLabels();
    // The labels and the selected mask after loading id, or the message why it could not be read.
    void showSelection(const QString& id, const maskstore::MaskSelection& selection);
    // The mask editor has closed and emptied the command lines: the mask shown is read again.
    void editorClosed();
    // Clears sHuidig, asks the mask chooser and leaves its answer in sHuidig.
    QString askMask();
    // Whether the settings database can be used now; when not, the user is told why and that
    // the command cannot be done. AsBusy: a lock another process holds is told in the heading as
    // the database being busy, as for a change it kept.
    enum class LockTold { AsUnusable, AsBusy };
    bool databaseUsable(LockTold lock = LockTold::AsUnusable);
    // Whether r stored its rows; when not, the user is told why, and either that nothing was
    // done or that the choice holds only until the program ends.
    enum class StoreFailure { NotDone, KeptForThisSession };
    bool stored(const settingrows::Result& r, StoreFailure failure);
    void setFlag(const QString& pictureName);
    // Shared steps of the runs (Hoofdscherm_runs.cpp).
    void takeRunAddresses();
    QString runRowTail() const;
    // The end of a run: its errors and the log rows it could not write, in one message.
    void reportRunEnd(qint64 errors, qint64 lostRows, const QString& lostReason);
    // Work that could not begin (begun false: no thread for it) or ended by an exception, why
    // in English.
    void reportWorkFailure(bool begun, const QString& why);
    // A message box, or where nobody is there to click, a line on stderr.
    void tellUser(QString message);
    // stopWorkers, then tells what a run stopped so could not write to the log.
    void stopWorkersAndReport();
    void startCut(const QString& pdf, const QString& output, busy::BusyToken token);
    // The split command once its PDF has been read: the page dialog, the output folder, and the
    // pages written on a worker.
    struct SplitState;
    void askSplitPages(const std::shared_ptr<SplitState>& state, busy::BusyToken token);
    void reportSplitFailures(const splitpages::Outcome& outcome, const QString& folder);
    // lostRows: log rows of the run already lost (its cut's), with why the first was lost.
    // pages: for a multi-invoice PDF (source), the folder of its pages held since the cut.
    void startFolderRun(const QString& input, const QString& output, busy::BusyToken token,
                        qint64 lostRows, const QString& lostReason,
                        std::shared_ptr<pagecut::Pages> pages = nullptr,
                        const QString& source = QString());

    std::unique_ptr<MainDialogs> m_dialogs;
    std::unique_ptr<UpdateThread> m_ThreadUpdate;
    std::unique_ptr<FolderRun> m_ThreadPDFtoUBL;
    WindowJob* m_job = nullptr;
    // The log rows that the run the job does (a single file, the cut of a multi-invoice PDF)
    // could not write, for a stop to tell; null when the job is no run.
    std::shared_ptr<runreport::LostRows> m_jobRows;
    SelectedMask m_mask;
    std::function<void(Emails&)> m_prepareMail;
    // Set once the window is closing or the program quits: nothing more is shown.
    bool m_closing = false;
    bool m_holdingMessages = false;
    QStringList m_heldMessages;
    // Set when the program ends without its user: messages go to stderr.
    bool m_unattended = false;

    MainMenuBar* m_menuBar = nullptr;
    QWidget* m_form = nullptr;
    QPushButton* m_PBenkelbestand = nullptr;
    QCheckBox* m_CheckBox1 = nullptr;
    QLabel* m_LBmaskergeselect = nullptr;
    QPushButton* m_PBmeerdere = nullptr;
    QCheckBox* m_CBmultipdf = nullptr;
    QTimer* m_TimerTR = nullptr;
    QPushButton* m_PBselectMASK = nullptr;
    QWidget* m_RoundRectangleTeller = nullptr;
    QLabel* m_LBvoortgang = nullptr;
    QWidget* m_RectangleBodem = nullptr;
    QLabel* m_LBbodem = nullptr;
    QLabel* m_LBmasksel = nullptr;
    QLabel* m_LBemailad = nullptr;
    QLabel* m_LBemailadm = nullptr;
    QLabel* m_LBemailverzend = nullptr;
    QLabel* m_LBemailout = nullptr;
    QTimer* m_TimerUpdate = nullptr;
    QPushButton* m_BBtaal = nullptr;
};
