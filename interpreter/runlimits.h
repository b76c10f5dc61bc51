#pragma once

// The limits of one run of a mask, far above any real mask, so that a mask that runs away (loops
// inside loops that never end, a large value tested over and over, a value doubled over and over)
// ends the run as a failure within seconds instead of running for hours or exhausting memory.
// The conversion and the editor's preview share them.
//
// A run's work is counted, not timed, so the same mask over the same text ends the same way on
// any machine. Work is counted in characters: every character a step reads or writes counts one;
// work that costs more per character (going through a text character by character, upper-casing,
// searching or replacing while ignoring letter case, reading amounts and dates) counts a multiple;
// each command line carried out, text line passed while skipping or searching, variable looked up,
// replacement, invoice line made or added up and preview mark drawn counts a fixed amount. A unit
// is about a nanosecond of work at its dearest: bench/costly_masks measures the processor time per
// unit of masks made to cost (docs/mask-limits.md). What a run does not count is bounded apart:
// the memory by the limits below, the document the writer makes by UBL::kMaxTextBytes.

#include <QString>
#include <functional>

namespace runlimits {

// The work of a run: a few seconds of the dearest steps. A mask that cuts every line of a
// hundred-page invoice into columns and makes an invoice line of each does some 130 000 000.
inline constexpr qint64 kMaxWork = 2'000'000'000;
// Characters of one variable's value.
inline constexpr qint64 kMaxValueChars = qint64(4) << 20;
// Characters of the whole store: names, values and the texts of the invoice lines.
inline constexpr qint64 kMaxStoreChars = qint64(32) << 20;
// Invoice lines of a run.
inline constexpr qint64 kMaxInvoiceLines = 50'000;

// Fixed work of one command line carried out (and of cutting one into fields when it was not cut
// lately), one text line passed while skipping or searching, one variable looked up (and one
// added to the store), one replacement started, one invoice line made by ADDROW, one invoice line
// added up by CHECKVAT and one preview mark drawn.
inline constexpr qint64 kCommandWork = 400;
inline constexpr qint64 kCutWork = 1000;
// And per character of a long line cut anew: its fields are copied into fresh memory.
inline constexpr qint64 kLongCutWork = 8;
inline constexpr qint64 kLineWork = 20;
inline constexpr qint64 kNameWork = 100;
inline constexpr qint64 kNameCharWork = 4; // and per character of the name looked up
inline constexpr qint64 kNewNameWork = 1000;
inline constexpr qint64 kReplaceWork = 150;
inline constexpr qint64 kRowWork = 5000;
inline constexpr qint64 kInvoiceLineWork = 90;
inline constexpr qint64 kMarkWork = 2000;
inline constexpr qint64 kMarkColumnWork = 400; // and per character column the mark spans
// Work per character of the costlier passes over a text.
inline constexpr qint64 kScanWork = 4;    // going through it character by character
inline constexpr qint64 kColumnWork = 8;  // cutting it into columns
inline constexpr qint64 kSearchWork = 12; // searching or replacing, letter case ignored
inline constexpr qint64 kUpperWork = 16;  // upper-casing (and comparing the result)
inline constexpr qint64 kAmountWork = 24; // reading it as an amount: copies made on the way
inline constexpr qint64 kDateWork = 64;   // reading it as a date: month names, several copies

// Thrown inside a run when it reaches a limit; the command loop catches it and ends the run with
// its reason. Never leaves Brunvelt::CreateUBL.
struct Exceeded {
    QString reason;
};
// Thrown inside a run that was asked to stop; the command loop ends the run at once.
struct Cancelled {};

// The work counter of one run. charge() is cheap; now and then (and at the limit) it looks at
// the limit and asks whether the run may go on.
class Work {
public:
    // limit: the work after which the run ends; keepGoing (may be empty): asked now and then,
    // false stops the run.
    Work(qint64 limit, std::function<bool()> keepGoing);

    // Adds units; throws Exceeded beyond the limit and Cancelled when asked to stop.
    void charge(qint64 units) {
        m_done += units;
        if (m_done >= m_nextCheck)
            check();
    }
    qint64 done() const { return m_done; }
    qint64 limit() const { return m_limit; }

private:
    void check();

    qint64 m_done = 0;
    qint64 m_limit;
    qint64 m_nextCheck;
    std::function<bool()> m_keepGoing;
};

// The work of the run under way on this thread (null when none), for the helpers below, which
// commands of other files call.
class ActiveWork {
public:
    explicit ActiveWork(Work& work);
    ~ActiveWork();
    ActiveWork(const ActiveWork&) = delete;
    ActiveWork& operator=(const ActiveWork&) = delete;

private:
    Work* m_previous;
};

// Charges the run under way on this thread, if any.
void charge(qint64 units);

// The reason given when a run reaches kMaxWork (or a lower limit it was given).
QString tooMuchWork(qint64 limit);

// The size text would have with every what replaced by with, never below the true size. Cheap
// when the result is small; counts the occurrences only when it might be large.
qint64 replacedSizeBound(const QString& text, const QString& what, const QString& with);

// Throws Exceeded when text with every what replaced by with could outgrow kMaxValueChars, and
// charges the run under way for the replacement that follows.
void checkReplace(const QString& text, const QString& what, const QString& with);

// The reason given when a value outgrows kMaxValueChars.
QString valueTooLarge();

} // namespace runlimits
