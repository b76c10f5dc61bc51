// Loops and conditions: LOOP, ENDLOOP, IF, ELSEIFNOT, ENDIF and RESETIF. Blocks are matched while
// the mask runs, by the loop stacks and by scanning forward; a mask whose blocks do not pair up
// still runs to its end.

#include "Brunvelt.h"
#include "core/textcase.h"
#include "core/textsearch.h"
#include "runlimits.h"
#include "runstate.h"

namespace {

bool isOneOf(const QString& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (textcase::equals(word, QLatin1String(w)))
            return true;
    }
    return false;
}

bool holdsNonZeroDigit(const QString& v) {
    for (const QChar ch : v) {
        if (ch >= u'1' && ch <= u'9')
            return true;
    }
    return false;
}

} // namespace

bool Brunvelt::valueTest(const QString& variable, const QString& word, const QString& text) const {
    const QString v = GETdata(variable);
    // Both sides are upper-cased before they are compared.
    const auto upperCased = [&] { charge((v.size() + text.size()) * runlimits::kUpperWork); };
    if (textcase::equals(word, QStringLiteral("CONTAINS"))) { // an empty text is never contained
        if (text.isEmpty())
            return false;
        // Upper-casing makes a character at most three units long and never less than half
        // as long as it was: a text more than six times as long as the value is not in it,
        // and is not upper-cased to learn that.
        if (text.size() > 6 * v.size())
            return false;
        upperCased();
        return textsearch::indexOf(v.toUpper(), text.toUpper(), 0, Qt::CaseSensitive) >= 0;
    }
    if (textcase::equals(word, QStringLiteral("EQUAL"))) {
        upperCased();
        return v.toUpper() == text.toUpper();
    }
    if (textcase::equals(word, QStringLiteral("NOTEQUAL"))) {
        upperCased();
        return v.toUpper() != text.toUpper();
    }
    if (textcase::equals(word, QStringLiteral("EMPTY")))
        return v.isEmpty();
    if (textcase::equals(word, QStringLiteral("NOTEMPTY")))
        return !v.isEmpty();
    if (textcase::equals(word, QStringLiteral("CONTAINSNMBR")))
        return holdsNonZeroDigit(v);
    return false;
}

void Brunvelt::cmdLOOP(RunState& st) {
    st.loopCounters << 1;
    st.loopStarts << st.commandIndex;
}

void Brunvelt::cmdENDLOOP(RunState& st) {
    const QString word = st.field(2);
    const bool met =
        isOneOf(word, {"CONTAINS", "EQUAL"}) && valueTest(st.field(1), word, st.field(3));
    // With no open loop the pass limit makes this ENDLOOP end at once and change nothing.
    if (st.loopCounters.isEmpty())
        st.loopCounters << RunState::passLimit;
    if (met || st.loopCounters.constLast() == RunState::passLimit || st.loopStarts.isEmpty()) {
        st.loopCounters.removeLast();
        if (!st.loopStarts.isEmpty())
            st.loopStarts.removeLast();
        return;
    }
    ++st.loopCounters.last();
    st.commandIndex = st.loopStarts.constLast();
}

void Brunvelt::cmdIF(RunState& st) {
    const QString word = st.field(2);
    if (isOneOf(word, {"CONTAINS", "EQUAL", "NOTEQUAL", "EMPTY", "NOTEMPTY", "CONTAINSNMBR"}))
        st.conditions << valueTest(st.field(1), word, st.field(3));
    // An unknown condition word decides by the enclosing block; outside any block the lines after
    // it run, as they would without the IF.
    const bool runs = st.conditions.isEmpty() || st.conditions.constLast();
    if (!runs)
        skipForward(st, true);
}

void Brunvelt::cmdELSEIFNOT(RunState& st) {
    skipForward(st, false);
}

void Brunvelt::cmdENDIF(RunState& st) {
    if (!st.conditions.isEmpty())
        st.conditions.removeLast();
}

void Brunvelt::cmdRESETIF(RunState& st) {
    st.conditions.clear();
}

// Moves the command index forward to the ENDIF (or, for a false IF, the ELSEIFNOT) that matches
// at nesting depth 0, or to the last command line when none does. Skipped lines do not run.
void Brunvelt::skipForward(RunState& st, bool stopAtElse) {
    static const qsizetype ifCommand = commandNumber(u"IF");
    static const qsizetype endifCommand = commandNumber(u"ENDIF");
    static const qsizetype elseCommand = commandNumber(u"ELSEIFNOT");
    qint64 depth = 0;
    const qint64 last = sCommando.size() - 1;
    while (st.commandIndex < last) {
        ++st.commandIndex;
        const qsizetype command = st.commands[size_t(st.commandIndex)];
        if (command == ifCommand) {
            ++depth;
        } else if (command == endifCommand) {
            if (depth == 0) {
                if (!st.conditions.isEmpty())
                    st.conditions.removeLast();
                return;
            }
            --depth;
        } else if (command == elseCommand && stopAtElse && depth == 0) {
            return;
        }
        charge(runlimits::kLineWork);
        if (!giveTurn(st))
            return;
    }
}
