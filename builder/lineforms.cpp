/*
 * One table of forms drives both directions. Each form gives a command word, an optional
 * sub-command, the slots that follow the word in order, and the fields reset after adding. compose
 * finds a form by exact words and joins the command with each slot's value using '|'. load splits
 * a stored line on '|', finds the form ignoring letter case, and maps each slot back to a pop-up
 * row or a field. Both walk the same slot list, so slot i always sits at position i+1 of the line,
 * after the command word.
 */
#include "lineforms.h"

#include "commandlayout.h"
#include "core/textcase.h"

namespace builder {

namespace {

// One field of a line after the command word: a builder field, the sub-command text, or an
// empty field that some forms end with.
enum class Slot { Var, Var2, Text, Text2, N1, N2, Sub, Empty };

struct Form {
    const char* command;
    const char* subcommand; // nullptr: the command takes no sub-command; "*": any text
    std::vector<Slot> slots;
    // Only text and number fields appear here, never the pop-ups or the variable lists.
    std::vector<Arg> resets;
};

const char* const anySub = "*";

// The listed forms come before the loop-added IF, ENDLOOP and word-only forms; lookups take the
// first match.
std::vector<Form> makeForms() {
    using S = Slot;
    const Arg t = Arg::TFtext, t2 = Arg::TFtext2, n1 = Arg::TFgetal1, n2 = Arg::TFgetal2;
    std::vector<Form> f = {
        {"SET", nullptr, {S::Var, S::Text}, {t}},
        {"SEARCH", nullptr, {S::Text}, {t}},
        {"SUBSTITUTE", nullptr, {S::Var, S::Text, S::Text2}, {t, t2}},
        {"GET", "ALL", {S::Var, S::Sub}, {}},
        {"GET", "LEFT", {S::Var, S::Sub, S::N1}, {n1}},
        {"GET", "MID", {S::Var, S::Sub, S::N1, S::N2}, {n1, n2}},
        {"GET", "RIGHT", {S::Var, S::Sub, S::N1}, {n1}},
        {"GET", "RIGHTFROM", {S::Var, S::Sub, S::Text}, {t}},
        {"GET", "LEFTFROM", {S::Var, S::Sub, S::Text}, {t}},
        {"GET", "LEFTVAR", {S::Var, S::Sub, S::Var2, S::N1}, {n1}},
        {"GET", "RIGHTVAR", {S::Var, S::Sub, S::Var2, S::N1}, {n1}},
        {"GET", "MIDVAR", {S::Var, S::Sub, S::Var2, S::N1, S::N2}, {n1, n2}},
        {"GET", "VAR", {S::Var, S::Sub, S::Var2}, {}},
        {"GET", "LOCATION", {S::Var, S::Sub, S::Empty}, {}},
        {"GET", "SPLIT", {S::Var, S::Sub, S::N1}, {n1}},
        {"SKIP", "LEFT", {S::Sub, S::N1}, {n1}},
        {"SKIP", "MID", {S::Sub, S::N1, S::N2}, {n1, n2}},
        {"RETURN", nullptr, {S::Var}, {}},
        {"SPLIT", nullptr, {S::Var}, {}},
        {"TRIM", nullptr, {S::Var}, {}},
        // The column width stays for the next SPLITSPACES.
        {"SPLITSPACES", nullptr, {S::N1}, {}},
        {"CALC", anySub, {S::Sub}, {}},
        {"ADDROW", nullptr, {}, {}},
        {"RESETIF", nullptr, {}, {}},
    };
    // Example: IF EQUAL composes as IF|var|EQUAL|text.
    for (const char* sub : {"CONTAINS", "EQUAL", "NOTEQUAL"})
        f.push_back({"IF", sub, {S::Var, S::Sub, S::Text}, {t}});
    // The conditions without a compared text still empty it.
    for (const char* sub : {"EMPTY", "NOTEMPTY", "CONTAINSNMBR"})
        f.push_back({"IF", sub, {S::Var, S::Sub, S::Empty}, {t}});
    for (const char* sub : {"CONTAINS", "EQUAL"})
        f.push_back({"ENDLOOP", sub, {S::Var, S::Sub, S::Text}, {t}});
    // These word-only commands write just the word, yet still empty TFtext.
    for (const char* word : {"NEXT", "BACK", "LOOP", "ELSEIFNOT", "ENDIF", "CHECKVAT"})
        f.push_back({word, nullptr, {}, {t}});
    return f;
}

const std::vector<Form>& forms() {
    static const std::vector<Form> f = makeForms();
    return f;
}

// Sub and Empty have no builder field: compose writes the sub-command or an empty field for them,
// and load turns Sub into the sub-command row and drops Empty.
std::optional<Arg> slotField(Slot s) {
    switch (s) {
    case Slot::Var:
        return Arg::CBvariabele;
    case Slot::Var2:
        return Arg::CBvariabele2;
    case Slot::Text:
        return Arg::TFtext;
    case Slot::Text2:
        return Arg::TFtext2;
    case Slot::N1:
        return Arg::TFgetal1;
    case Slot::N2:
        return Arg::TFgetal2;
    case Slot::Sub:
    case Slot::Empty:
        break;
    }
    return std::nullopt;
}

// The builder's own pop-ups hold the words exactly, so composing compares them whole.
const Form* formFor(const QString& command, const QString& subcommand) {
    for (const Form& f : forms()) {
        if (command != QLatin1String(f.command))
            continue;
        // A form without a sub-command, or CALC's "*", matches whatever PMsubcode holds, ""
        // included.
        if (!f.subcommand || f.subcommand == anySub || subcommand == QLatin1String(f.subcommand))
            return &f;
    }
    return nullptr;
}

// Gives -1 when the form has no Sub slot; the caller adds one to skip the command word.
qsizetype subSlotIndex(const Form& f) {
    for (qsizetype i = 0; i < qsizetype(f.slots.size()); ++i) {
        if (f.slots[size_t(i)] == Slot::Sub)
            return i;
    }
    return -1;
}

// A stored line may be in any letter case, as the interpreter accepts it.
const Form* formForStored(const QStringList& fields) {
    // fields is never empty: splitting any string on '|', even "", gives at least one part.
    const QString command = fields.constFirst();
    for (const Form& f : forms()) {
        if (!textcase::equals(command, QLatin1String(f.command)))
            continue;
        if (!f.subcommand)
            return &f;
        const qsizetype at = subSlotIndex(f) + 1;
        // A line that ends before its sub-command reads it as "".
        const QString sub = at < fields.size() ? fields[at] : QString();
        // Example: "calc|rowvatamt" matches CALC, because ROWVATAMT is one of its PMsubcode rows;
        // "CALC|FOO" gives nullptr at once.
        if (f.subcommand == anySub) {
            // Only what the pop-up offers, or no choice at all, can be shown again.
            if (sub.isEmpty() ||
                textcase::indexInList(subcommandRows(QLatin1String(f.command)), sub) >= 0)
                return &f;
            return nullptr;
        }
        // A mismatched sub-command moves on to the next form of the same command, so get|mid skips
        // GET ALL and GET LEFT.
        if (textcase::equals(sub, QLatin1String(f.subcommand)))
            return &f;
    }
    return nullptr;
}

} // namespace

QString& Inputs::field(Arg a) {
    // Delegates to the const overload, so the mapping from control to member is written once.
    return const_cast<QString&>(std::as_const(*this).field(a));
}

const QString& Inputs::field(Arg a) const {
    switch (a) {
    case Arg::CBvariabele:
        return variable;
    case Arg::CBvariabele2:
        return variable2;
    case Arg::TFtext:
        return text;
    case Arg::TFtext2:
        return text2;
    case Arg::TFgetal1:
        return number1;
    case Arg::TFgetal2:
        return number2;
    case Arg::PMsubcode:
        return subcommand;
    default:
        break;
    }
    static const QString none;
    return none;
}

QString resetValue(Arg field) {
    return isNumberField(field) ? QStringLiteral("0") : QString();
}

Composed compose(const Inputs& in) {
    Composed out;
    const Form* f = formFor(in.command, in.subcommand);
    if (!f)
        return out;
    // Example: GET LEFT with variable "x" and number1 "5" gives GET|x|LEFT|5; fields outside the
    // form are not written.
    QStringList parts{in.command};
    // Each slot adds one field; Sub and Empty, the only slots without a builder field, are handled
    // before slotField is dereferenced.
    for (const Slot s : f->slots) {
        if (s == Slot::Sub)
            parts << in.subcommand;
        else if (s == Slot::Empty)
            parts << QString();
        else
            parts << in.field(*slotField(s));
    }
    out.line = parts.join(u'|');
    out.resets = f->resets;
    return out;
}

std::optional<Loaded> load(const QString& line) {
    const QStringList fields = line.split(u'|');
    const Form* f = formForStored(fields);
    if (!f)
        return std::nullopt;
    Loaded out;
    const QString command = QLatin1String(f->command);
    // The form's own word is looked up, not the stored spelling, so "set" finds SET's row 0.
    out.commandRow = int(commandRows().indexOf(command));
    for (qsizetype i = 0; i < qsizetype(f->slots.size()); ++i) {
        const Slot s = f->slots[size_t(i)];
        // Fields beyond the form's slots are ignored, and a missing one reads as "".
        const QString value = i + 1 < fields.size() ? fields[i + 1] : QString();
        // The sub-command becomes a row of PMsubcode found ignoring letter case, so "mid" selects
        // MID.
        if (s == Slot::Sub)
            out.subcommandRow = int(textcase::indexInList(subcommandRows(command), value));
        else if (const std::optional<Arg> a = slotField(s))
            out.fields.emplace_back(*a, value);
    }
    return out;
}

} // namespace builder
