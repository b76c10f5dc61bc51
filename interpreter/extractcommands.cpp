// Commands that take text into mask variables: GET with its sub-commands, SPLITSPACES, SPLIT,
// TRIM, SET, SUBSTITUTE and CONVERT.

#include "Brunvelt.h"
#include "core/numbers.h"
#include "core/textcase.h"
#include "placeholders.h"
#include "runlimits.h"
#include "runstate.h"
#include "textpieces.h"

using textpieces::saturatingAdd;

namespace {

// Mark kind for text that GET takes from the line, as against kind 1 that the searches use.
constexpr qint64 greenMark = 2;

// Lets each branch below name its sub-command as a plain ASCII literal, compared through
// textcase::equals.
bool is(const QString& word, const char* expected) {
    return textcase::equals(word, QLatin1String(expected));
}

} // namespace

// Field 1 names the target variable and field 2 the sub-command; fields 3 onward hold its numbers
// or texts. A sub-command that matches no branch sets nothing and marks nothing.
void Brunvelt::cmdGET(RunState& st) {
    const QString variable = st.field(1);
    const QString sub = st.field(2);
    auto number = [&st](qsizetype i) { return numbers::readWhole(st.field(i)); };
    // The sub-commands that take from the current line (or cut a value) go through it character
    // by character; the others never look at the line.
    QString line;
    // Loads the current line into line, charges per UTF-16 unit and returns the length in
    // characters. Callers pass L + 1 as the end column because the end column of a mark is
    // exclusive.
    const auto takeLine = [&]() {
        line = currentLine(st);
        charge(line.size() * runlimits::kScanWork);
        return textpieces::charCount(line);
    };
    const auto cutValue = [&](const QString& name) {
        QString value = GETdata(name);
        charge(value.size() * runlimits::kScanWork);
        return value;
    };

    if (is(sub, "ALL")) {
        const qint64 L = takeLine();
        ADDdata(variable, line.trimmed());
        mark(st, 1, L + 1, greenMark);
    } else if (is(sub, "MID")) {
        const qint64 L = takeLine();
        // A zero or negative start reads from column 1, so the mark never begins left of the line;
        // for example, start -3 becomes 1.
        const qint64 start = std::max<qint64>(number(3), 1);
        const qint64 length = number(4);
        // A length of 0 takes everything from start to the end of the line.
        if (length == 0) {
            ADDdata(variable, textpieces::fromColumn(line, start).trimmed());
            mark(st, start, L + 1, greenMark);
        } else {
            ADDdata(variable, textpieces::midChars(line, start, length).trimmed());
            // saturatingAdd keeps start + length from overflowing when the mask gives a huge
            // length.
            mark(st, start, saturatingAdd(start, length), greenMark);
        }
    } else if (is(sub, "LEFT")) {
        takeLine();
        const qint64 n = number(3);
        ADDdata(variable, textpieces::leftChars(line, n).trimmed());
        // The mark covers columns 1 to n, so its exclusive end is n + 1.
        mark(st, 1, saturatingAdd(n, 1), greenMark);
    } else if (is(sub, "RIGHT")) {
        const qint64 L = takeLine();
        const qint64 n = number(3);
        ADDdata(variable, textpieces::rightChars(line, n).trimmed());
        // The mark starts n columns before the end. For a 10-character line with n = 3, it runs
        // from 8 to 11, covering columns 8 to 10.
        mark(st, textpieces::saturatingSub(L + 1, n), L + 1, greenMark);
    } else if (is(sub, "RIGHTFROM") || is(sub, "LEFTFROM")) {
        const qint64 L = takeLine();
        const QString text = st.field(3);
        charge(line.size() * runlimits::kSearchWork);
        const qsizetype at = textcase::indexOf(line, text);
        // Text that is not on the line gives nothing to take and nothing to mark.
        if (at < 0) {
            ADDdata(variable, QString());
            return;
        }
        // The search gives UTF-16 positions; the marks stand in character columns.
        if (is(sub, "RIGHTFROM")) {
            // The taken part starts right after the found text, so the search text itself is left
            // out.
            ADDdata(variable, line.mid(at + text.size()).trimmed());
            mark(st, textpieces::columnOf(line, at + text.size()), L + 1, greenMark);
        } else {
            ADDdata(variable, line.left(at).trimmed());
            mark(st, 1, textpieces::columnOf(line, at), greenMark);
        }
    } else if (is(sub, "LEFTVAR")) {
        // The VAR forms cut from another variable's value rather than the line. They do not trim
        // and do not mark, since the value has no place on the page.
        ADDdata(variable, textpieces::leftChars(cutValue(st.field(3)), number(4)));
    } else if (is(sub, "RIGHTVAR")) {
        ADDdata(variable, textpieces::rightChars(cutValue(st.field(3)), number(4)));
    } else if (is(sub, "VAR")) {
        ADDdata(variable, GETdata(st.field(3)));
    } else if (is(sub, "MIDVAR")) {
        const QString source = cutValue(st.field(3));
        const qint64 start = number(4);
        const qint64 length = number(5);
        ADDdata(variable, length == 0 ? textpieces::fromColumn(source, start)
                                      : textpieces::midChars(source, start, length));
    } else if (is(sub, "LOCATION")) {
        // The cursor is stored as it stands, which after RETURN may lie above or below the text.
        ADDdata(variable, QString::number(st.lineCursor));
    } else if (is(sub, "SPLIT")) {
        // Columns count from 1. A zero or negative number picks column 100, and a number past the
        // column count gives an empty value. For example, n = 2 reads st.columns.at(1).
        qint64 n = number(3);
        if (n < 1)
            n = 100;
        if (n > st.columns.size()) {
            ADDdata(variable, QString());
            return;
        }
        charge(st.columns.span(qsizetype(n - 1)) * runlimits::kScanWork);
        ADDdata(variable, st.columns.at(qsizetype(n - 1)));
    }
}

void Brunvelt::cmdSPLITSPACES(RunState& st) {
    // Kept in the run state for the next SPLIT, which cuts columns by this width.
    st.columnWidth = numbers::readWhole(st.field(1));
}

void Brunvelt::cmdSPLIT(RunState& st) {
    const QString value = GETdata(st.field(1));
    charge(value.size() * runlimits::kColumnWork);
    // Replaces the columns that GET ... SPLIT reads from, so GET always sees the result of the
    // latest SPLIT.
    st.columns.cut(value, st.columnWidth);
    ADDdata(QStringLiteral("SPLITCOLCOUNT"), QString::number(st.columns.size()));
}

void Brunvelt::cmdTRIM(RunState& st) {
    const QString variable = st.field(1);
    ADDdata(variable, GETdata(variable).trimmed());
}

void Brunvelt::cmdSET(RunState& st) {
    // Each variable is applied once, in store order: text brought in by one replacement is open
    // only to the variables set after it.
    ADDdata(st.field(1),
            placeholders::fill(st.field(2), sVars, [this](qsizetype i) { return sData[i]; }));
}

void Brunvelt::cmdSUBSTITUTE(RunState& st) {
    const QString variable = st.field(1);
    const QString value = GETdata(variable);
    runlimits::checkReplace(value, st.field(2), st.field(3));
    ADDdata(variable, textcase::replaceAll(value, st.field(2), st.field(3)));
}

void Brunvelt::cmdCONVERT(RunState& st) {
    const QString variable = st.field(1);
    QString value = GETdata(variable);
    // The value is always upper-cased, so a DATE conversion with the pattern in field 3 works on
    // upper-cased text.
    charge(value.size() * runlimits::kUpperWork);
    value = value.toUpper();
    if (is(st.field(2), "DATE")) {
        charge(value.size() * runlimits::kDateWork);
        value = textpieces::convertDate(value, st.field(3));
    }
    ADDdata(variable, value);
}
