#pragma once

// The threads that Qt needs for the window, made at the program's start and kept for its life.
// Qt starts some threads of its own and goes on when the system refuses one (a limit on memory or
// on the user's processes), with no more than a warning: whatever was handed to that thread is then
// waited for forever. The window would hang, never shown, or frozen at its next drawing, and no
// signal would end it. So the window program asks for them all before the window is made, while
// it can still end with a word of why, and Qt never has to ask for one of them again:
//   - the global thread pool, over which Qt's drawing and picture conversions share out their work
//     and then wait for every part: one thread, made now and never let go, does all of it (the
//     pool never makes another, which it would make on its own after 30 s without work);
//   - the thread of D-Bus, which Qt's accessibility (and the menu bar's question for a global
//     menu, which the window does not use) waits for at the first caption;
//   - the threads the application object makes itself (X's event reader among them).

#include <QString>

namespace windowthreads {

// Before the application object, on the only thread there is: the pool's thread and D-Bus's.
// Why the system refused one (its own words, "Resource temporarily unavailable"), "" when it
// refused none. From now on every thread Qt is refused is heard (see refused()).
QString prepare();

// Why Qt was refused a thread since prepare(), "" when it never was. After the application
// object is made: a refusal then was of a thread the window cannot do without.
QString refused();

// What the window program says on stderr, after its name, when it ends for a refused thread: in
// the system's language, as at any start that has no settings to read it from (sTaal is set to
// it).
QString refusalMessage(const QString& why);

} // namespace windowthreads
