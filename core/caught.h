#pragma once

// What ended a piece of work by an exception, said for a row or a message. A run meets these
// where the machine or a service sets limits: an allocation refused under an address-space limit,
// a thread the system would not make.

#include <QString>

namespace caught {

// The exception being handled, in a few words: "out of memory" for a refused allocation, the
// system's own words for a refused resource. Call it from a catch block only. Never throws: with
// no memory left, a fixed text is all it can give.
QString cause() noexcept;

} // namespace caught
