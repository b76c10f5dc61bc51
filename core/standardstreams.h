#pragma once

// The standard streams a caller closed (`brunvelt >&- 2>&-`, a service started without them):
// left closed, the next file, pipe or socket the program opens would take their numbers, and
// whatever is written to standard output or error (a line of the program's, a warning of a
// library's) would land in it: in a pipe that wakes a thread, in a socket that carries the key, in
// a file being written.

namespace standardstreams {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is not open. First thing in main(),
// before anything else is opened.
void fillClosed();

} // namespace standardstreams
