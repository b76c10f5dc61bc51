#pragma once

// The standard streams a caller closed (`brunvelt >&- 2>&-`, a service started without them):
// left closed, the next file, pipe or socket the program opens would take their numbers, and
// whatever is written to standard output or error (a line of the program's, a warning of a
// library's) would land in it: in a pipe that wakes a thread, in a socket that carries the key, in
// a file being written.

#include <QString>

namespace standardstreams {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is not open. First thing in main(),
// before anything else is opened.
void fillClosed();

// Writes "<program>: <line>" (the line alone where program is "") and a line end to standard
// error, at once and whole. Never throws: where there is no memory to spell the line, "<program>:
// out of memory" is written instead (a QTextStream would throw from its destructor, and end the
// program without any line).
void sayLine(const char* program, const QString& line) noexcept;

} // namespace standardstreams
