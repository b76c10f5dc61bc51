#pragma once

// The private work folder of this process. The text import's "input.txt", "test.pdf" and
// "test.txt" and the folder "singlepdf" live in it under their usual names, so two processes in
// the same home (two scheduled batch runs, a batch run beside the window) never read or replace
// each other's work files.
//
// It is a child "work-XXXXXX" of the data folder (Declaraties::fappDATA), mode 0700, made on
// first use and removed with everything in it when the process ends. While the process lives it
// holds a lock on the file "lock" inside it; a later start-up removes the folders whose lock
// nobody holds any more (left by a process that was killed). A shortage of descriptors or memory
// is never taken for a folder that is no longer this process's: the folder stays held and the
// caller gets the system's reason. At the end the lock's own descriptor is given up for the
// removal where no other is to be had.

#include <QString>
#include <functional>

namespace workfolder {

// The folder, made now when this process has none yet in the current data folder. "" when it
// cannot be made, or the one held cannot be looked up for want of memory (it stays held); error
// then says why.
QString path(QString* error = nullptr);

// Removes this process's folder with everything in it; the next path() makes a new one.
void remove();

// Whether folder is the work folder path() gives out now (none is made for the question).
bool isCurrent(const QString& folder);

// This process's work folder, opened for reading without following a link, and only where its
// name leads, at this moment, to the very folder this process holds locked: -1 where it does not
// (the name swapped for a link or another folder meanwhile) or there is none. Files in it are
// then removed or renamed relative to it, never through a path. The caller closes it. -1 too
// where the system refused the descriptor or memory for it: shortage, when given, then gets the
// system's reason (EMFILE, ENFILE, ENOMEM), and 0 otherwise.
int openOwn(int* shortage = nullptr);

// Whether the folder open as folderFd is this process's work folder and its name leads, at this
// moment, to it. Opens nothing, so a tight open-files limit never makes it answer no.
bool isOwn(int folderFd);

// Removes name inside the folder open as folderFd with everything in it, from descriptors only: a
// link is removed itself and never followed, a folder of another file system mounted inside is
// left. Nothing but a plain name in that folder is taken.
void removeAt(int folderFd, const QString& name);

// Removes the work folders in dataFolder that no living process holds, and the folders moved out
// by discard() whose remover has ended.
void removeAbandoned(const QString& dataFolder);

// For tests only: called by removeAbandoned with each abandoned folder's name before it is emptied.
void setSweepCheckedForTesting(std::function<void(const QString& name)> hook);

// Removes folder, one inside this process's work folder, without waiting for its files to go: it
// is moved beside the work folder under a name that start-up sweeps up like an abandoned work
// folder, and a process of its own ("rm") removes it there, also after this one has ended. Where
// it cannot be moved or that process cannot start, it is removed here and now. Only where the
// folder that holds it is, at that moment, this process's own work folder (a name swapped for a
// link or another folder meanwhile is not): otherwise nothing is moved or removed, and false;
// shortage, when given, then gets the system's reason where it refused a descriptor or memory
// for the look (EMFILE, ENFILE, ENOMEM), and 0 otherwise.
bool discard(const QString& folder, int* shortage = nullptr);

} // namespace workfolder
