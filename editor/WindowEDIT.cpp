/*
 * Builds the mask editor's form at fixed design coordinates and keeps the editor as a single
 * window that is made again after each close. buildForm creates the controls through the factory
 * helpers below, connects each to its handler, and records the right-hand controls with their
 * design left edge so resizeEvent can shift them when the width changes. Event_Open runs only on a
 * newly made window; it resets the shared pictures and the joined sample text, then lays out the
 * builder for the first command. Nieuw also empties the mask fields, the sample lines and the
 * program-wide command lines before it redraws the preview. Closing stops any background preview,
 * clears the command lines, drops the static pointer and then emits closed().
 */
#include "editor/WindowEDIT.h"

#include "core/Declaraties.h"
#include "core/pictures.h"
#include "core/previewpicture.h"
#include "core/taalkeuze.h"
#include "dialogs/captionfit.h"
#include "dialogs/wholetexttip.h"
#include "editor/CommandTable.h"
#include "editor/ContainerAnalyse.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>

namespace {

// Size of the form that all geometry below is laid out for; resizeEvent measures growth from it,
// e.g. a window 1192 wide moves the right column 100 pixels to the right.
constexpr int kDesignWidth = 1092;
constexpr int kDesignHeight = 814;

// Rows of the command pop-up. LBcommandos_DoubleClick uses builder::load's commandRow as an index
// into these rows, so their order decides which command a loaded line selects.
const QStringList kCommandWords = {"SET",   "GET",         "SKIP",   "SEARCH",   "NEXT",
                                   "BACK",  "SUBSTITUTE",  "ADDROW", "LOOP",     "ENDLOOP",
                                   "IF",    "ELSEIFNOT",   "ENDIF",  "CALC",     "RETURN",
                                   "SPLIT", "SPLITSPACES", "TRIM",   "CHECKVAT", "RESETIF"};

// Each control is a child of form, which deletes it. The object name lets it be found with
// findChild, and the geometry is absolute in design coordinates.
template <typename T>
T* make(QWidget* form, const char* name, int left, int top, int width, int height) {
    auto* control = new T(form);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// PlainText shows a caption literally, so text with "<" is never read as rich text. The bold font
// is a copy of the label's own font, so only this label changes.
QLabel* label(QWidget* form, const char* name, int left, int top, int width, int height,
              const QString& text, bool bold = false) {
    auto* l = make<QLabel>(form, name, left, top, width, height);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    if (bold) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }
    return l;
}

QLineEdit* field(QWidget* form, const char* name, int left, int top, int width, int height) {
    return make<QLineEdit>(form, name, left, top, width, height);
}

QPushButton* button(QWidget* form, const char* name, int left, int top, int width, int height,
                    const QString& text) {
    auto* b = make<QPushButton>(form, name, left, top, width, height);
    b->setText(text);
    // Enter presses no button of this window.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QComboBox* popup(QWidget* form, const char* name, int left, int top, int width, int height,
                 const QStringList& rows) {
    auto* c = make<QComboBox>(form, name, left, top, width, height);
    c->addItems(rows);
    // An empty list, as the subcode pop-up gets, leaves the box with no chosen row (index -1).
    if (!rows.isEmpty())
        c->setCurrentIndex(0);
    return c;
}

// Editable with NoInsert: typed text stays in the edit line and is never added to the list, and
// without a completer typing is not completed from list entries. setFieldText in the builder
// relies on these boxes being editable to show a name the list does not hold.
QComboBox* combo(QWidget* form, const char* name, int left, int top, int width, int height) {
    auto* c = make<QComboBox>(form, name, left, top, width, height);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    return c;
}

void listBox(QTableWidget* table) {
    table->setColumnCount(2);
    table->horizontalHeader()->setVisible(true);
    table->verticalHeader()->setVisible(false);
    // List-box rows: one line of text each, not Qt's roomy table rows.
    table->verticalHeader()->setMinimumSectionSize(16);
    // A row is one text line plus 4 pixels, e.g. 17 pixels for a 13-pixel font; the minimum of 16
    // allows such low rows.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One whole row is selected at a time, so currentRow names a single command line, which
    // LBcommandos_DoubleClick reads.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setHighlightSections(false);
    table->setWordWrap(false);
    // Neither column can be widened: a value cut short shows whole as the cell's tooltip.
    table->setItemDelegate(new WholeTextDelegate(table));
    // Tab moves on to the next control instead of from cell to cell.
    table->setTabKeyNavigation(false);
}

// A picture that cannot be loaded gives an empty icon, so the button shows no image instead of
// failing.
QIcon arrow(const QString& name) {
    const QImage picture = Functies::Picture(name);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace

// A QPointer turns null when the window is deleted; closeEvent also clears it earlier.
QPointer<WindowEDIT> WindowEDIT::s_instance;

WindowEDIT* WindowEDIT::instance() {
    // Event_Open runs only for a window made here, so an editor that is already open keeps its
    // state.
    if (!s_instance) {
        // Owned by Qt: the window deletes itself when it closes.
        s_instance = new WindowEDIT();
        s_instance->Event_Open();
    }
    return s_instance;
}

WindowEDIT* WindowEDIT::openInstance() {
    return s_instance;
}

WindowEDIT* WindowEDIT::showFromMenu() {
    // Read before instance(), which would make the pointer non-null.
    const bool wasOpen = !s_instance.isNull();
    WindowEDIT* editor = instance();
    editor->show();
    editor->raise();
    editor->activateWindow();
    // A new editor starts as an empty new mask; an open one keeps the lines the user is
    // working on (emptying them under the user would lose them).
    if (!wasOpen)
        Declaraties::sGetCom.clear();
    return editor;
}

// m_dialogs starts from makeEditorDialogs(); setDialogs can replace it afterwards.
WindowEDIT::WindowEDIT() : QWidget(nullptr), m_dialogs(makeEditorDialogs()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("WindowEDIT"));
    setWindowTitle(QStringLiteral("Masker edit"));
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    buildForm();
    // The window follows a language switch like the other windows.
    Functies::addTaalkeuzeListener(this, [this] { applyLanguage(); });
}

WindowEDIT::~WindowEDIT() = default;

void WindowEDIT::setDialogs(std::unique_ptr<EditorDialogs> dialogs) {
    // A null argument keeps the current dialogs in place.
    if (dialogs)
        m_dialogs = std::move(dialogs);
}

// Every control must exist before the last loop collects the direct children; a control made after
// that loop does not follow the right edge.
void WindowEDIT::buildForm() {
    QWidget* f = this;
    m_PBvoorbeeld = button(f, "PBvoorbeeld", 948, 599, 114, 20, QStringLiteral("Voorbeeld pdf"));
    connect(m_PBvoorbeeld, &QPushButton::clicked, this, &WindowEDIT::PBvoorbeeld_Action);
    m_PBannuleren = button(f, "PBannuleren", 948, 759, 116, 20, QStringLiteral("Annuleren"));
    connect(m_PBannuleren, &QPushButton::clicked, this, &WindowEDIT::PBannuleren_Action);

    m_ContainerAnalyse1 = new ContainerAnalyse(f);
    m_ContainerAnalyse1->setObjectName(QStringLiteral("ContainerAnalyse1"));
    m_ContainerAnalyse1->setGeometry(0, 0, 572, 814);
    // A click on the grid reaches ContainerAnalyse1_CVclick as a column and a line.
    connect(m_ContainerAnalyse1, &ContainerAnalyse::CVclick, this,
            &WindowEDIT::ContainerAnalyse1_CVclick);

    m_LBvariabelen = make<QTableWidget>(f, "LBvariabelen", 584, 583, 339, 211);
    listBox(m_LBvariabelen);
    m_LBvariabelen->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    m_LBcode = label(f, "LBcode", 932, 37, 48, 20, QStringLiteral("Code"));
    m_TFcode = field(f, "TFcode", 984, 35, 80, 22);
    m_TFcode->setEnabled(false);
    m_LBnaam = label(f, "LBnaam", 584, 36, 48, 20, QStringLiteral("Naam"));
    m_TFnaam = field(f, "TFnaam", 708, 36, 215, 22);
    m_LBklant = label(f, "LBklant", 584, 62, 104, 28, QStringLiteral("Adminstratienr.:"));
    m_TFadmnr = field(f, "TFadmnr", 708, 66, 356, 22);
    m_LBcode1 = label(f, "LBcode1", 584, 97, 140, 20, QStringLiteral("Email administratie"));
    m_TFmail = field(f, "TFmail", 708, 96, 253, 22);
    m_LBalgemeen =
        label(f, "LBalgemeen", 584, 5, 150, 20, QStringLiteral("Algemene gegevens"), true);
    m_LBvars = label(f, "LBvars", 584, 551, 150, 20, QStringLiteral("Variabelen"), true);
    m_LBcomm = label(f, "LBcomm", 584, 139, 150, 20, QStringLiteral("Stuurcodes"), true);

    m_LBcommandos = make<CommandTable>(f, "LBcommandos", 584, 363, 433, 164);
    listBox(m_LBcommandos);
    m_LBcommandos->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_LBcommandos->horizontalHeader()->setStretchLastSection(true);
    // The NR column is fixed at a tenth of 433, i.e. 43 pixels; the last column stretches over the
    // rest.
    m_LBcommandos->setColumnWidth(0, 433 / 10);
    m_LBcommandos->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_LBcommandos, &QWidget::customContextMenuRequested, this,
            &WindowEDIT::LBcommandos_ConstructContextualMenu);
    connect(m_LBcommandos, &QTableWidget::cellPressed, this, &WindowEDIT::LBcommandos_CellClick);
    connect(m_LBcommandos, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { LBcommandos_DoubleClick(); });
    // A drag in the list reports the drop row and the dragged row to LBcommandos_DragReorderRows.
    connect(m_LBcommandos, &CommandTable::rowsReordered, this,
            &WindowEDIT::LBcommandos_DragReorderRows);

    m_PMcode = popup(f, "PMcode", 708, 171, 160, 20, kCommandWords);
    connect(m_PMcode, &QComboBox::currentIndexChanged, this, [this](int) { PMcode_Change(); });
    // Picking the row that is already chosen changes no index but is still a choice.
    connect(m_PMcode, &QComboBox::activated, this, [this](int) { PMcode_Change(); });
    m_PBadd = button(f, "PBadd", 584, 331, 104, 20, QStringLiteral("Toevoegen"));
    connect(m_PBadd, &QPushButton::clicked, this, &WindowEDIT::PBadd_Action);
    // The argument controls start hidden; PMcode_Change shows and moves the ones the chosen
    // command needs.
    m_CBvariabele = combo(f, "CBvariabele", 708, 203, 160, 22);
    m_CBvariabele->hide();
    m_LBcodenaam = label(f, "LBcodenaam", 584, 172, 70, 20, QStringLiteral("Stuurcode"));
    m_LBvar1 = label(f, "LBvar1", 584, 204, 70, 20, QStringLiteral("Variabele"));
    m_LBvar1->hide();
    m_LBtext = label(f, "LBtext", 584, 237, 70, 20, QStringLiteral("Inhoud"));
    m_LBtext->hide();
    m_TFtext = field(f, "TFtext", 708, 237, 233, 22);
    m_TFtext->hide();
    m_LBsubcode = label(f, "LBsubcode", 584, 270, 70, 20, QStringLiteral("Subcode"));
    m_LBsubcode->hide();
    // Starts empty; applyLayout refills it for commands that have subcodes.
    m_PMsubcode = popup(f, "PMsubcode", 708, 269, 160, 22, {});
    m_PMsubcode->hide();
    connect(m_PMsubcode, &QComboBox::currentIndexChanged, this,
            [this](int) { PMsubcode_Change(); });
    connect(m_PMsubcode, &QComboBox::activated, this, [this](int) { PMsubcode_Change(); });
    m_TFgetal1 = field(f, "TFgetal1", 708, 297, 88, 22);
    m_TFgetal1->hide();
    m_TFgetal2 = field(f, "TFgetal2", 935, 297, 88, 22);
    m_TFgetal2->hide();
    m_LBgetal1 = label(f, "LBgetal1", 584, 298, 70, 20, QStringLiteral("Getal1"));
    m_LBgetal1->hide();
    m_LBgetal2 = label(f, "LBgetal2", 833, 298, 70, 20, QStringLiteral("Getal2"));
    m_LBgetal2->hide();
    m_LBvar2 = label(f, "LBvar2", 584, 222, 70, 20, QStringLiteral("Variabele"));
    m_LBvar2->hide();
    m_CBvariabele2 = combo(f, "CBvariabele2", 708, 221, 160, 22);
    m_CBvariabele2->hide();
    m_LBtext2 = label(f, "LBtext2", 584, 254, 70, 20, QStringLiteral("Inhoud"));
    m_LBtext2->hide();
    m_TFtext2 = field(f, "TFtext2", 708, 253, 233, 22);
    m_TFtext2->hide();
    // eventFilter routes the FocusIn events of these four fields to their GotFocus handlers, which
    // set sFocus so the next click in the sample fills that field. The variable boxes are not
    // watched.
    for (QLineEdit* builderField : {m_TFtext, m_TFgetal1, m_TFgetal2, m_TFtext2})
        builderField->installEventFilter(this);

    m_BBup = button(f, "BBup", 1019, 379, 66, 63, QString());
    m_BBup->setIcon(arrow(QStringLiteral("up64")));
    m_BBup->setIconSize(QSize(56, 53));
    connect(m_BBup, &QPushButton::clicked, this, &WindowEDIT::BBup_Action);
    m_BBdown = button(f, "BBdown", 1019, 464, 66, 63, QString());
    m_BBdown->setIcon(arrow(QStringLiteral("down64")));
    m_BBdown->setIconSize(QSize(56, 53));
    connect(m_BBdown, &QPushButton::clicked, this, &WindowEDIT::BBdown_Action);

    m_PBopslaan = button(f, "PBopslaan", 948, 727, 116, 20, QStringLiteral("Opslaan"));
    connect(m_PBopslaan, &QPushButton::clicked, this, &WindowEDIT::PBopslaan_Action);
    m_PBopen = button(f, "PBopen", 948, 631, 116, 20, QStringLiteral("Open masker"));
    connect(m_PBopen, &QPushButton::clicked, this, &WindowEDIT::PBopen_Action);
    m_PMinkoopverkoop = popup(f, "PMinkoopverkoop", 973, 96, 89, 22,
                              {QStringLiteral("Verkoop"), QStringLiteral("Inkoop")});
    m_PBnieuw = button(f, "PBnieuw", 948, 663, 116, 20, QStringLiteral("Nieuw"));
    connect(m_PBnieuw, &QPushButton::clicked, this, &WindowEDIT::PBnieuw_Action);
    m_PBverwijder = button(f, "PBverwijder", 948, 695, 116, 20, QStringLiteral("Verwijder"));
    // Stays hidden; nothing in this file shows it.
    m_PBverwijder->hide();
    connect(m_PBverwijder, &QPushButton::clicked, this, &WindowEDIT::PBverwijder_Action);
    m_PBnwcode = button(f, "PBnwcode", 717, 331, 104, 20, QStringLiteral("Nieuw"));
    connect(m_PBnwcode, &QPushButton::clicked, this, &WindowEDIT::PBnwcode_Action);
    m_PBeditor = button(f, "PBeditor", 857, 331, 104, 20, QStringLiteral("Editor"));
    connect(m_PBeditor, &QPushButton::clicked, this, &WindowEDIT::PBeditor_Action);

    m_LBtest = label(f, "LBtest", 800, 551, 161, 20, QStringLiteral("Untitled"));
    m_LBtest->hide();

    // Each direct child except the analysis view is recorded with its design x, hidden builder
    // controls included. QPointer entries let resizeEvent skip a control that has been deleted.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != m_ContainerAnalyse1)
            m_rightColumn.append({child, child->x()});
}

void WindowEDIT::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The analysis view takes every change of size; the right column keeps its distance to the
    // right edge and its place from the top.
    const int dw = width() - kDesignWidth;
    const int dh = height() - kDesignHeight;
    m_ContainerAnalyse1->setGeometry(0, 0, 572 + dw, 814 + dh);
    for (const auto& [control, designLeft] : std::as_const(m_rightColumn))
        if (control)
            control->move(designLeft + dw, control->y());
}

bool WindowEDIT::eventFilter(QObject* watched, QEvent* event) {
    // applyLayout sets bLayoutBusy while it hides fields, so focus handed on by hiding does not
    // change the pick target.
    if (event->type() == QEvent::FocusIn && !bLayoutBusy) {
        if (watched == m_TFtext)
            TFtext_GotFocus();
        else if (watched == m_TFtext2)
            TFtext2_GotFocus();
        else if (watched == m_TFgetal1)
            TFgetal1_GotFocus();
        else if (watched == m_TFgetal2)
            TFgetal2_GotFocus();
    }
    // The event is never eaten, so the fields still take the focus as usual.
    return QWidget::eventFilter(watched, event);
}

void WindowEDIT::applyLanguage() {
    const QStringList& t = Declaraties::sTeksten;
    // An index past the end of sTeksten gives an empty caption, so a short text list blanks labels
    // instead of reading out of range.
    const auto text = [&t](int index) { return index < t.size() ? t[index] : QString(); };
    m_LBalgemeen->setText(text(100));
    m_LBcomm->setText(text(101));
    m_LBvars->setText(text(102));
    m_LBnaam->setText(text(103));
    m_LBcode->setText(text(104));
    m_LBklant->setText(text(105));
    m_LBcode1->setText(text(106));
    m_LBcodenaam->setText(text(107));
    // Text 55 serves both "Nieuw" buttons.
    m_PBopslaan->setText(text(52));
    m_PBannuleren->setText(text(51));
    m_PBnieuw->setText(text(55));
    m_PBnwcode->setText(text(55));
    // After the new texts arrive, the captions are resized so that each reads whole.
    captionfit::fitAll(this);
}

void WindowEDIT::Event_Open() {
    applyLanguage();
    // These headers are fixed texts set at opening; applyLanguage does not change them.
    m_LBvariabelen->setHorizontalHeaderLabels({QStringLiteral("Naam"), QStringLiteral("Inhoud")});
    m_LBcommandos->setHorizontalHeaderLabels({QStringLiteral("NR"), QStringLiteral("Stuurcode")});
    // Both shared pictures become 100x100 white images; pictureReplaced makes the analysis view
    // take up the new pictures.
    Declaraties::PICmain = QImage(100, 100, QImage::Format_RGB32);
    Declaraties::PICmain.fill(Qt::white);
    Declaraties::PICbasis = QImage(100, 100, QImage::Format_RGB32);
    Declaraties::PICbasis.fill(Qt::white);
    m_ContainerAnalyse1->pictureReplaced();
    // Only the joined sample text is emptied here; unlike Nieuw, sRegels and the mask fields are
    // left alone.
    sREGdata.clear();
    m_PBadd->setText(QStringLiteral("Toevoegen"));
    bWijzig = false;
    // The pop-up opens on its first command: its fields are there from the start, so that what
    // "Toevoegen" composes is what the user sees.
    PMcode_Change();
}

void WindowEDIT::closeEvent(QCloseEvent* event) {
    // Runs before the base handler, so the preview is stopped and the command lines are gone
    // before the window hides.
    Event_Close();
    QWidget::closeEvent(event);
    // The window is gone for the user now, though Qt deletes it a moment later: the next request
    // must make a new one.
    if (s_instance == this)
        s_instance.clear();
    // Emitted last, when the command lines are already cleared and the static pointer no longer
    // names this window.
    Q_EMIT closed();
}

void WindowEDIT::Event_Close() {
    // Stopped first, so the results of a background preview can no longer arrive at a window that
    // is closing.
    stopPreview();
    Declaraties::sGetCom.clear();
}

void WindowEDIT::PBannuleren_Action() {
    close();
}

// Resets what Event_Open resets, and also the mask fields, the sample lines and the command lines;
// UpdateDemo then redraws the preview from this empty state. Change mode and the add button's
// caption stay as they were.
void WindowEDIT::Nieuw() {
    Declaraties::PICmain = QImage(100, 100, QImage::Format_RGB32);
    Declaraties::PICmain.fill(Qt::white);
    Declaraties::PICbasis = QImage(100, 100, QImage::Format_RGB32);
    Declaraties::PICbasis.fill(Qt::white);
    m_ContainerAnalyse1->pictureReplaced();
    sREGdata.clear();
    m_TFadmnr->clear();
    m_TFnaam->clear();
    m_TFcode->clear();
    m_TFmail->clear();
    sRegels.clear();
    Declaraties::sGetCom.clear();
    UpdateDemo();
}

void WindowEDIT::PBnieuw_Action() {
    Nieuw();
}

void WindowEDIT::PBnwcode_Action() {
    // Leaves change mode, so the next "Toevoegen" appends a line instead of replacing line
    // iRowchange; the builder fields keep their contents.
    m_PBadd->setText(QStringLiteral("Toevoegen"));
    bWijzig = false;
}
