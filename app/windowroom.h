#pragma once

// The room the window needs under a limit on the address space (a service's LimitAS=, ulimit -v).
// Without it the window does not fail at one clear place: Qt cannot load its platform plugin, or
// has no room for the picture of a dialog that the X server hands over, and ends the program by
// SIGABRT or SIGSEGV wherever that happens, a chooser half drawn. So the window program looks
// before it makes anything of the window, and does not open where the room is not there.

#include <QString>

namespace windowroom {

// What the window takes from its start on, measured on an X server with Debian's fonts: the
// platform plugin and the window shown (about 60 MiB), its dialogs and a conversion (about 20 MiB
// more), with room to spare.
inline constexpr qint64 kWindowNeeds = qint64(88) << 20;

// Before the application object: "" where no limit holds or it leaves kWindowNeeds free; else the
// line that says why the window does not open, in the system's language (sTaal is set to it).
QString missing();

} // namespace windowroom
