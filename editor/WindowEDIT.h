#pragma once

// The mask editor: the sample invoice on the character grid at the left, the mask's general data,
// the command builder, the command list and the variables of the live preview at the right. One
// instance at a time, reached through instance(). The command lines being edited are the
// program-wide list Declaraties::sGetCom.
//
// The handlers live in files by concern: WindowEDIT.cpp (form, opening, closing, new mask),
// WindowEDIT_sample.cpp (sample document and grid), WindowEDIT_preview.cpp (live preview),
// WindowEDIT_masks.cpp (open, save, delete), WindowEDIT_list.cpp (command list editing) and
// WindowEDIT_builder.cpp (the command builder).

#include "editor/editordialogs.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class CommandTable;
class ContainerAnalyse;
namespace previewrun {
class Runner;
struct Result;
} // namespace previewrun
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class WindowEDIT : public QWidget {
    Q_OBJECT
public:
    // The open mask editor, or a new one (built and opened, not yet shown) when none is open.
    static WindowEDIT* instance();
    // The open mask editor, or nullptr.
    static WindowEDIT* openInstance();
    // The menu command: a new editor is shown and starts with no command lines; an editor that
    // is already open comes to the front and keeps its lines.
    static WindowEDIT* showFromMenu();

    ~WindowEDIT() override;

    // Tests answer the editor's dialogs through this.
    void setDialogs(std::unique_ptr<EditorDialogs> dialogs);
    EditorDialogs& dialogs() const { return *m_dialogs; }

    // State of the mask being edited.
    QStringList sRegels;   // the sample text, one entry per line
    QString sFocus;        // builder field that takes the next click: "TEXT", "GETAL1", "GETAL2"
    qint64 storeX = 0;     // column of the first click of a two-click selection
    qint64 storeY = 0;     // its line
    bool bFirst = false;   // the next click is the first of a pair
    qint64 iSelregel = -1; // selected command line (index into sGetCom); -1 for none
    QString sREGdata;      // the sample text, lines joined by LF: what a mask stores
    bool bWijzig = false;  // change mode: the next add replaces line iRowchange
    qint64 iRowchange = 0; // index in sGetCom of the line being changed
    // While the builder hides and shows its fields, their focus handlers must not act.
    bool bLayoutBusy = false;

    // The controls, by name, in the order of the form.
    QPushButton* PBvoorbeeld() const { return m_PBvoorbeeld; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }
    ContainerAnalyse* ContainerAnalyse1() const { return m_ContainerAnalyse1; }
    QTableWidget* LBvariabelen() const { return m_LBvariabelen; }
    QLabel* LBcode() const { return m_LBcode; }
    QLineEdit* TFcode() const { return m_TFcode; }
    QLabel* LBnaam() const { return m_LBnaam; }
    QLineEdit* TFnaam() const { return m_TFnaam; }
    QLabel* LBklant() const { return m_LBklant; }
    QLineEdit* TFadmnr() const { return m_TFadmnr; }
    QLabel* LBcode1() const { return m_LBcode1; }
    QLineEdit* TFmail() const { return m_TFmail; }
    QLabel* LBalgemeen() const { return m_LBalgemeen; }
    QLabel* LBvars() const { return m_LBvars; }
    QLabel* LBcomm() const { return m_LBcomm; }
    CommandTable* LBcommandos() const { return m_LBcommandos; }
    QComboBox* PMcode() const { return m_PMcode; }
    QPushButton* PBadd() const { return m_PBadd; }
    QComboBox* CBvariabele() const { return m_CBvariabele; }
    QLabel* LBcodenaam() const { return m_LBcodenaam; }
    QLabel* LBvar1() const { return m_LBvar1; }
    QLabel* LBtext() const { return m_LBtext; }
    QLineEdit* TFtext() const { return m_TFtext; }
    QLabel* LBsubcode() const { return m_LBsubcode; }
    QComboBox* PMsubcode() const { return m_PMsubcode; }
    QLineEdit* TFgetal1() const { return m_TFgetal1; }
    QLineEdit* TFgetal2() const { return m_TFgetal2; }
    QLabel* LBgetal1() const { return m_LBgetal1; }
    QLabel* LBgetal2() const { return m_LBgetal2; }
    QLabel* LBvar2() const { return m_LBvar2; }
    QComboBox* CBvariabele2() const { return m_CBvariabele2; }
    QLabel* LBtext2() const { return m_LBtext2; }
    QLineEdit* TFtext2() const { return m_TFtext2; }
    QPushButton* BBup() const { return m_BBup; }
    QPushButton* BBdown() const { return m_BBdown; }
    QPushButton* PBopslaan() const { return m_PBopslaan; }
    QPushButton* PBopen() const { return m_PBopen; }
    QComboBox* PMinkoopverkoop() const { return m_PMinkoopverkoop; }
    QPushButton* PBnieuw() const { return m_PBnieuw; }
    QPushButton* PBverwijder() const { return m_PBverwijder; }
    QPushButton* PBnwcode() const { return m_PBnwcode; }
    QPushButton* PBeditor() const { return m_PBeditor; }
    QLabel* LBtest() const { return m_LBtest; }

    // Handlers (WindowEDIT_sample.cpp, WindowEDIT.cpp).
    void PBvoorbeeld_Action();
    void PBannuleren_Action();
    // Command builder (WindowEDIT_builder.cpp).
    void ContainerAnalyse1_CVclick(qint64 column, qint64 line);
    // Command list (WindowEDIT_list.cpp).
    void LBcommandos_ConstructContextualMenu(const QPoint& pos);
    void LBcommandos_ContextualMenuAction(const QString& row);
    void LBcommandos_CellClick(int row, int column);
    // Command builder (WindowEDIT_builder.cpp).
    void LBcommandos_DoubleClick();
    // Command list (WindowEDIT_list.cpp).
    void LBcommandos_DragReorderRows(int dropRow, int draggedRow);
    // Command builder (WindowEDIT_builder.cpp).
    void PMcode_Change();
    void PBadd_Action();
    void TFtext_GotFocus();
    void PMsubcode_Change();
    void TFgetal1_GotFocus();
    void TFgetal2_GotFocus();
    void TFtext2_GotFocus();
    // Command list (WindowEDIT_list.cpp).
    void BBup_Action();
    void BBdown_Action();
    // Masks (WindowEDIT_masks.cpp).
    void PBopslaan_Action();
    void PBopen_Action();
    // WindowEDIT.cpp.
    void PBnieuw_Action();
    // Masks (WindowEDIT_masks.cpp).
    void PBverwijder_Action();
    // WindowEDIT.cpp.
    void PBnwcode_Action();
    // Command list (WindowEDIT_list.cpp).
    void PBeditor_Action();
    // WindowEDIT.cpp.
    void Event_Open();
    void Event_Close();

Q_SIGNALS:
    // The window has closed (after Event_Close): the command lines are gone.
    void closed();

public:
    // The window's own methods.
    void MaakbasisPIC(); // WindowEDIT_sample.cpp
    // The live preview (WindowEDIT_preview.cpp). True when its results show on return; false when
    // the mask needs longer and runs on in the background (the results follow when it ends).
    bool UpdateDemo();
    void ADDvariabelen(); // WindowEDIT_preview.cpp
    // The lines of a text file; false, the lines left as they were, for anything but a regular
    // file of a sane size (WindowEDIT_sample.cpp).
    bool LeesRegels(const QString& file);
    void Nieuw();                                      // WindowEDIT.cpp
    bool DragReorderRows(int dropRow, int draggedRow); // WindowEDIT_list.cpp; called by nothing

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowEDIT();
    void buildForm();
    void applyLanguage();
    // After a line was added, changed or moved: the command list shows that line selected, and
    // it is the line the arrows move.
    void followLine(qint64 row);
    // Shows the results of a preview run: the variables and the marked picture.
    void showPreview(const previewrun::Result& result);
    // Stops a preview that runs in the background; its results are dropped.
    void stopPreview();

    static QPointer<WindowEDIT> s_instance;
    std::unique_ptr<EditorDialogs> m_dialogs;
    // Runs the previews that need longer than the window may wait (made at the first).
    previewrun::Runner* m_previewRunner = nullptr;
    // The last grid drawn and the lines it shows: the preview after an edit of the command
    // lines starts from it instead of drawing the same sample again.
    QStringList m_gridLines;
    QImage m_grid;
    // The controls tied to the right edge, with their left edge in the form.
    QList<QPair<QPointer<QWidget>, int>> m_rightColumn;

    QPushButton* m_PBvoorbeeld = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    ContainerAnalyse* m_ContainerAnalyse1 = nullptr;
    QTableWidget* m_LBvariabelen = nullptr;
    QLabel* m_LBcode = nullptr;
    QLineEdit* m_TFcode = nullptr;
    QLabel* m_LBnaam = nullptr;
    QLineEdit* m_TFnaam = nullptr;
    QLabel* m_LBklant = nullptr;
    QLineEdit* m_TFadmnr = nullptr;
    QLabel* m_LBcode1 = nullptr;
    QLineEdit* m_TFmail = nullptr;
    QLabel* m_LBalgemeen = nullptr;
    QLabel* m_LBvars = nullptr;
    QLabel* m_LBcomm = nullptr;
    CommandTable* m_LBcommandos = nullptr;
    QComboBox* m_PMcode = nullptr;
    QPushButton* m_PBadd = nullptr;
    QComboBox* m_CBvariabele = nullptr;
    QLabel* m_LBcodenaam = nullptr;
    QLabel* m_LBvar1 = nullptr;
    QLabel* m_LBtext = nullptr;
    QLineEdit* m_TFtext = nullptr;
    QLabel* m_LBsubcode = nullptr;
    QComboBox* m_PMsubcode = nullptr;
    QLineEdit* m_TFgetal1 = nullptr;
    QLineEdit* m_TFgetal2 = nullptr;
    QLabel* m_LBgetal1 = nullptr;
    QLabel* m_LBgetal2 = nullptr;
    QLabel* m_LBvar2 = nullptr;
    QComboBox* m_CBvariabele2 = nullptr;
    QLabel* m_LBtext2 = nullptr;
    QLineEdit* m_TFtext2 = nullptr;
    QPushButton* m_BBup = nullptr;
    QPushButton* m_BBdown = nullptr;
    QPushButton* m_PBopslaan = nullptr;
    QPushButton* m_PBopen = nullptr;
    QComboBox* m_PMinkoopverkoop = nullptr;
    QPushButton* m_PBnieuw = nullptr;
    QPushButton* m_PBverwijder = nullptr;
    QPushButton* m_PBnwcode = nullptr;
    QPushButton* m_PBeditor = nullptr;
    QLabel* m_LBtest = nullptr;
};
