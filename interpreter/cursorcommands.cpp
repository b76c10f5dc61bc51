// Commands that move the line cursor or search the text: NEXT, BACK, RETURN, SKIP, SEARCH and
// SEARCHRIGHT.

#include "Brunvelt.h"
#include "core/numbers.h"
#include "core/textcase.h"
#include "core/textsearch.h"
#include "runlimits.h"
#include "runstate.h"
#include "textpieces.h"

#include <limits>

namespace {

const QString searchFound = QStringLiteral("SEARCHFOUND");
constexpr qint64 redMark = 1;

// RETURN may put the cursor anywhere in the 64-bit range; stepping from there must not overflow.
qint64 stepUp(qint64 cursor) {
    return cursor == std::numeric_limits<qint64>::max() ? cursor : cursor + 1;
}

qint64 stepDown(qint64 cursor) {
    return cursor == std::numeric_limits<qint64>::min() ? cursor : cursor - 1;
}

} // namespace

// Marks the first occurrence of text on line, in character columns.
void Brunvelt::markFound(const RunState& st, const QString& line, const QString& text) const {
    charge(line.size() * (runlimits::kSearchWork + 1));
    const qsizetype at = textcase::indexOf(line, text);
    mark(st, textpieces::columnOf(line, at), textpieces::columnOf(line, at + text.size()), redMark);
}

void Brunvelt::cmdNEXT(RunState& st) {
    st.lineCursor = stepUp(st.lineCursor);
    if (st.lineCursor > sRegels.size() - 1)
        st.stop = true;
}

void Brunvelt::cmdBACK(RunState& st) {
    st.lineCursor = stepDown(st.lineCursor);
}

void Brunvelt::cmdRETURN(RunState& st) {
    st.lineCursor = numbers::readWhole(GETdata(st.field(1)));
}

void Brunvelt::cmdSKIP(RunState& st) {
    const QString how = st.field(1);
    const bool left = textcase::equals(how, QStringLiteral("LEFT"));
    if (!left && !textcase::equals(how, QStringLiteral("MID")))
        return;
    const qint64 a = numbers::readWhole(st.field(2));
    const qint64 b = numbers::readWhole(st.field(3));
    // Lines above the text read as blank, so skipping through them one by one ends on line 0.
    if (st.lineCursor < 0)
        st.lineCursor = 0;
    for (;;) {
        const QString line = currentLine(st);
        charge(runlimits::kLineWork + line.size() * runlimits::kScanWork);
        const QString part =
            left ? textpieces::leftChars(line, a) : textpieces::midChars(line, a, b);
        if (!part.trimmed().isEmpty())
            return;
        st.lineCursor = stepUp(st.lineCursor);
        if (st.lineCursor > sRegels.size() - 1) {
            st.stop = true;
            return;
        }
        if (!giveTurn(st))
            return;
    }
}

void Brunvelt::cmdSEARCH(RunState& st) {
    const QString text = st.field(1);
    // The search text is prepared once for all the lines it is tried on, when one is long enough.
    textsearch::CaseBlindNeedle needle(text);
    bool prepared = false;
    const qint64 remembered = st.lineCursor;
    const qint64 last = sRegels.size() - 1;
    // Lines above the text read as empty and hold no text, so the search may start at line 0.
    qint64 at = std::max<qint64>(st.lineCursor, 0);
    for (;;) {
        if (at <= last) {
            const QString& line = sRegels[qsizetype(at)];
            charge(runlimits::kLineWork);
            // A line shorter than the search text cannot hold it and is not gone through.
            if (line.size() >= text.size()) {
                if (!prepared)
                    charge(text.size() * runlimits::kSearchWork);
                prepared = true;
                charge(line.size() * runlimits::kSearchWork);
                if (needle.indexIn(line) >= 0)
                    break;
            }
        }
        at = stepUp(at);
        if (at > last || !giveTurn(st)) {
            st.lineCursor = remembered;
            ADDdata(searchFound, QStringLiteral("FALSE"));
            return;
        }
    }
    st.lineCursor = at;
    markFound(st, sRegels[qsizetype(at)], text);
    ADDdata(searchFound, QStringLiteral("TRUE"));
}

void Brunvelt::cmdSEARCHRIGHT(RunState& st) {
    ADDdata(searchFound, QStringLiteral("FALSE"));
    if (numbers::readWhole(st.field(2)) < 1)
        return;
    const QString text = st.field(1);
    const QString line = currentLine(st);
    charge(line.size() * (runlimits::kSearchWork + 1));
    const QString tail = textpieces::rightChars(line, numbers::readWhole(st.field(3)));
    if (!textcase::contains(tail, text))
        return;
    // The mark stands at the first occurrence in the whole line, which may lie left of the tail.
    markFound(st, line, text);
    ADDdata(searchFound, QStringLiteral("TRUE"));
}
