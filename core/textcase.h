#pragma once

// Text comparisons that ignore letter case, used everywhere command words, variable names,
// condition words, country codes and placeholders are recognised. An empty search text is never
// found and replaces nothing.

#include <QString>
#include <QStringList>

namespace textcase {

bool equals(const QString& a, const QString& b);
// Position (0-based) of the first occurrence of needle in text at or after from; -1 when absent
// or when needle is empty.
qsizetype indexOf(const QString& text, const QString& needle, qsizetype from = 0);
bool contains(const QString& text, const QString& needle);
QString replaceAll(const QString& text, const QString& what, const QString& with);
// The form that text shares with every text equal to it and with no other: a key under which
// texts compared ignoring letter case can be hashed.
QString key(const QString& text);
// Index of the first list entry equal to value; -1 when none.
qsizetype indexInList(const QStringList& list, const QString& value);

} // namespace textcase
