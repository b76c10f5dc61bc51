#pragma once

// What the window says once a split has ended: the pages that did not become files, in one
// message however many they are, and why; and whether their folder could be kept on disk.

#include "app/splitpages.h"

#include <QString>

namespace splitreport {

// How many failed pages a message names; the others are counted.
inline constexpr qsizetype kNamedPages = 5;

// The message for outcome, a split into folder, in the interface language; "" when every page
// asked for was written and kept.
QString endMessage(const splitpages::Outcome& outcome, const QString& folder);

} // namespace splitreport
