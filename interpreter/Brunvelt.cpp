#include "Brunvelt.h"

#include "core/textcase.h"
#include "markpic.h"
#include "runstate.h"

QString Brunvelt::GETdata(const QString& name) const {
    const qsizetype i = textcase::indexInList(sVars, name);
    return i < 0 ? QString() : sData[i];
}

void Brunvelt::ADDdata(const QString& name, const QString& value) {
    const qsizetype i = textcase::indexInList(sVars, name);
    if (i < 0) {
        sVars << name;
        sData << value;
    } else {
        sData[i] = value;
    }
}

Brunvelt::VariableGetter Brunvelt::variableGetter() {
    return [this](const QString& name) { return GETdata(name); };
}

Brunvelt::VariableSetter Brunvelt::variableSetter() {
    return [this](const QString& name, const QString& value) { ADDdata(name, value); };
}

bool Brunvelt::cursorInText(const RunState& st) const {
    return st.lineCursor >= 0 && st.lineCursor < sRegels.size();
}

// A cursor that BACK or RETURN moved off the text reads as an empty line, so a mask that goes
// astray gets empty values instead of ending the program.
QString Brunvelt::currentLine(const RunState& st) const {
    return cursorInText(st) ? sRegels[qsizetype(st.lineCursor)] : QString();
}

// Marks only lines that exist: the preview picture holds nothing below or above the text.
void Brunvelt::mark(const RunState& st, qint64 fromColumn, qint64 toColumn, qint64 kind) const {
    if (st.preview && cursorInText(st))
        Functies::MarkPIC(st.lineCursor, fromColumn, toColumn, 12, kind);
}
