/*
 * Builds the program's menu bar: four top-level menus, an options submenu with two checkable
 * items, and separators. Every menu, item and separator gets a fixed objectName, which entry() and
 * menu() look up later. applyTexts() replaces captions by walking kCaptions and setting each named
 * action's text from Declaraties::sTeksten. The Dutch texts set at construction stay in place
 * until applyTexts() supplies non-empty ones.
 */
#include "app/MainMenuBar.h"

#include "core/Declaraties.h"

#include <QAction>
#include <QMenu>

// MENUinfoHoofd and MemuInfo both use index 5, so the Info menu and its only item always get the
// same caption.
const MainMenuBar::Caption MainMenuBar::kCaptions[] = {
    {"FileMenu", 1},         {"MENUsplitPDF", 6},    {"FileQuit", 7},
    {"MENUmaskers", 3},      {"MENUeditMASK", 8},    {"MENUexporteerMASK", 9},
    {"MENUimportMASK", 10},  {"MENUmaskdelete", 11}, {"MENUsetup", 2},
    {"MENUemail", 12},       {"MENUopties", 14},     {"MENUaddPDF", 15},
    {"Mstartfixedmask", 17}, {"MENUlogboek", 16},    {"MENUinfoHoofd", 5},
    {"MemuInfo", 5},
};
// The count is taken from the array itself, so adding a row to kCaptions updates it automatically.
const int MainMenuBar::kCaptionCount = int(std::size(MainMenuBar::kCaptions));

MainMenuBar::MainMenuBar(QWidget* parent) : QMenuBar(parent) {
    setObjectName("MainMenuBar");
    // On a desktop whose shell shows a global menu the bar stays in the window all the same.
    setNativeMenuBar(false);

    QMenu* file = addMenuNamed(this, "FileMenu", "&Bestand");
    addItem(file, "MENUsplitPDF", "Split PDF");
    QAction* quit = addItem(file, "FileQuit", "&Einde");
    quit->setMenuRole(QAction::QuitRole);

    QMenu* masks = addMenuNamed(this, "MENUmaskers", "Maskers");
    addItem(masks, "MENUeditMASK", "Bewerk Masker");
    addSeparatorNamed(masks, "UntitledSeparator");
    addItem(masks, "MENUexporteerMASK", "Exporteer Masker");
    addItem(masks, "MENUimportMASK", "Importeer Masker");
    addItem(masks, "MENUmaskdelete", "Verwijder Masker");

    QMenu* setup = addMenuNamed(this, "MENUsetup", "&Instellingen");
    addItem(setup, "MENUemail", "Email instellingen");
    QMenu* options = addMenuNamed(setup, "MENUopties", "Opties");
    addItem(options, "MENUaddPDF", "PDF toevoegen aan email")->setCheckable(true);
    addItem(options, "Mstartfixedmask", "Start met vaste masker")->setCheckable(true);
    addSeparatorNamed(setup, "UntitledSeparator0");
    addItem(setup, "MENUlogboek", "Logboek");

    QMenu* info = addMenuNamed(this, "MENUinfoHoofd", "Info");
    addItem(info, "MemuInfo", "Info");
}

QMenu* MainMenuBar::addMenuNamed(QWidget* parentMenu, const char* name, const QString& text) {
    auto* m = new QMenu(text, parentMenu);
    m->setObjectName(name);
    // The menu action carries the same name so entry() finds menus as well, and applyTexts()
    // retitles a menu by setting its action's text.
    m->menuAction()->setObjectName(name);
    // A QMenu parent makes this a submenu, as with MENUopties under MENUsetup; any other parent
    // hangs it on the bar.
    if (auto* asMenu = qobject_cast<QMenu*>(parentMenu))
        asMenu->addMenu(m);
    else
        addMenu(m);
    return m;
}

QAction* MainMenuBar::addItem(QMenu* parentMenu, const char* name, const QString& text) {
    auto* a = new QAction(text, parentMenu);
    a->setObjectName(name);
    a->setShortcut(QKeySequence());
    parentMenu->addAction(a);
    return a;
}

void MainMenuBar::addSeparatorNamed(QMenu* parentMenu, const char* name) {
    QAction* s = parentMenu->addSeparator();
    s->setObjectName(name);
}

QAction* MainMenuBar::entry(const QString& name) const {
    // findChild searches recursively, so actions in submenus are found too.
    return findChild<QAction*>(name);
}

QMenu* MainMenuBar::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

void MainMenuBar::applyTexts() {
    // Hidden while the captions change, so the bar is laid out once.
    const bool wasVisible = isVisible();
    if (wasVisible)
        setUpdatesEnabled(false);
    for (const Caption& c : kCaptions) {
        // An index outside sTeksten yields an empty string, so that entry keeps its current
        // caption.
        const QString& text = Declaraties::sTeksten.value(c.index);
        if (QAction* a = entry(QString::fromLatin1(c.name)); a && !text.isEmpty())
            a->setText(text);
    }
    if (wasVisible)
        setUpdatesEnabled(true);
}
