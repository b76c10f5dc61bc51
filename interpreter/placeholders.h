#pragma once

// Filling the placeholders "[NAME]" of a text with the values of the variable store, as SET and
// ADDROW's line text do.

#include <QString>
#include <QStringList>
#include <functional>

namespace placeholders {

// The value of the variable storeNames[i].
using ValueAt = std::function<QString(qsizetype i)>;

// text with its placeholders filled variable by variable in store order: a placeholder that an
// earlier variable's value brings in is filled by a later variable, one of an earlier variable
// stays, and a variable set to "" removes its placeholder. A bracketed text that names no
// variable stays as typed, since a text taken from the document may hold brackets of its own.
// Letter case is ignored. Charges the run under way; throws runlimits::Exceeded when the text
// could grow beyond runlimits::kMaxValueChars.
QString fill(QString text, const QStringList& storeNames, const ValueAt& valueAt);

} // namespace placeholders
