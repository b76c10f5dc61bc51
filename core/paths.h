#pragma once

// Where the program keeps its files on this machine.

#include <QString>

namespace paths {

// The per-user data folder: $XDG_DATA_HOME/Brunvelt (usually ~/.local/share/Brunvelt). Home of
// main.sqlite and the work files of a conversion. Not created here.
QString dataFolder();
// The per-user config folder: $XDG_CONFIG_HOME/Brunvelt. Home of the database key file.
QString configFolder();
// A data or config folder named in the environment with bytes that are not UTF-8: its name
// would be read with a replacement character, and a folder of that other name made and used.
struct UnreadableName {
    QString folder; // "data" or "config"; "" when both names can be read
    QString
        variable;  // the environment variable that names it: XDG_DATA_HOME, XDG_CONFIG_HOME, HOME
    QString shown; // what can be shown of the name, for a message
    bool found() const { return !folder.isEmpty(); }
};
// The first of the data and config folders whose name cannot be read; none for a folder set with
// setDataFolder or setConfigFolder.
UnreadableName unreadableFolderName();

// The read-only files that ship with the program: "resources" beside the executable, else the
// installed share folder.
QString resourcesFolder();

// Where the file and folder choosers start: the user's documents folder when it exists, otherwise
// the home folder (a chooser given a folder that is not there offers its name to be typed over).
QString chooserStartFolder();

// Creates folder (and its parents) when missing; the folder itself gets mode 0700. An existing
// folder is left as it is. False when it does not exist afterwards; error then says why.
bool ensurePrivateFolder(const QString& folder, QString* error = nullptr);

// For tests: use folder instead of the default; "" restores the default.
void setDataFolder(const QString& folder);
void setConfigFolder(const QString& folder);
void setResourcesFolder(const QString& folder);

} // namespace paths
