#pragma once

// The limits of one run of a mask, far above any real mask, so that a mask that runs away (loops
// inside loops that never end, a value doubled over and over) ends the run as a failure instead
// of running for hours or exhausting memory. The conversion and the editor's preview share them.

#include <QString>

namespace runlimits {

// Steps of a run: every command line carried out and every text line passed while skipping or
// searching is one; work on large values and many invoice lines counts extra (see below). A mask
// looping over every line of a hundred-page invoice takes a few hundred thousand.
inline constexpr qint64 kMaxSteps = 2'000'000;
// Characters of one variable's value.
inline constexpr qint64 kMaxValueChars = qint64(4) << 20;
// Characters of the whole store: names, values and the texts of the invoice lines.
inline constexpr qint64 kMaxStoreChars = qint64(32) << 20;
// Invoice lines of a run.
inline constexpr qint64 kMaxInvoiceLines = 50'000;
// Storing a value costs one step more for every this many characters.
inline constexpr qint64 kCharsPerStep = 256;

// Thrown inside a run when a text would outgrow kMaxValueChars; the command loop catches it and
// ends the run with its reason. Never leaves Brunvelt::CreateUBL.
struct Exceeded {
    QString reason;
};

// The size text would have with every what replaced by with, never below the true size. Cheap
// when the result is small; counts the occurrences only when it might be large.
qint64 replacedSizeBound(const QString& text, const QString& what, const QString& with);

// Throws Exceeded when text with every what replaced by with could outgrow kMaxValueChars.
void checkReplace(const QString& text, const QString& what, const QString& with);

// The reason given when a value outgrows kMaxValueChars.
QString valueTooLarge();

} // namespace runlimits
