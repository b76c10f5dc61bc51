#pragma once

// The program's only menu bar: four menus, their items and the two check marks of the options
// submenu. Every menu, item and separator carries its name as objectName, so the program finds
// entries by name; the bar itself holds no logic.

#include <QMenuBar>
#include <QString>

class QAction;
class QMenu;

class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MainMenuBar(QWidget* parent = nullptr);

    // The entry of that name at any level (a menu answers its menu action); nullptr when none.
    QAction* entry(const QString& name) const;
    // The menu of that name (FileMenu, MENUmaskers, MENUsetup, MENUopties, MENUinfoHoofd).
    QMenu* menu(const QString& name) const;

    // Captions from Declaraties::sTeksten at each entry's index. Separators keep theirs, and so
    // does every entry whose text slot is still empty.
    void applyTexts();

    // Every entry that gets a caption, with its index into sTeksten, in the order of the bar.
    struct Caption {
        const char* name;
        int index;
    };
    static const Caption kCaptions[];
    static const int kCaptionCount;

private:
    QMenu* addMenuNamed(QWidget* parentMenu, const char* name, const QString& text);
    QAction* addItem(QMenu* parentMenu, const char* name, const QString& text);
    void addSeparatorNamed(QMenu* parentMenu, const char* name);
};
