#include "Brunvelt.h"

#include "core/textcase.h"
#include "runlimits.h"
#include "runstate.h"
#include "textpieces.h"

#include <algorithm>

QString Brunvelt::GETdata(const QString& name) const {
    const qsizetype i = findVariable(name);
    if (i < 0)
        return QString();
    // A step that reads a value works through it.
    charge(sData[i].size());
    return sData[i];
}

void Brunvelt::ADDdata(const QString& name, const QString& value) {
    QString key;
    const qsizetype i = findVariable(name, &key);
    if (m_run) {
        // Inside a run the store is bounded: a value too large is not stored and ends the run.
        const qint64 before = i < 0 ? 0 : sData[i].size();
        const qint64 after = m_storeChars - before + value.size() + (i < 0 ? name.size() : 0);
        if (value.size() > runlimits::kMaxValueChars) {
            limitReached(*m_run, runlimits::valueTooLarge());
            return;
        }
        if (after > runlimits::kMaxStoreChars) {
            limitReached(*m_run, QStringLiteral("values of more than %1 characters in all")
                                     .arg(runlimits::kMaxStoreChars));
            return;
        }
        charge(value.size() + (i < 0 ? runlimits::kNewNameWork : 0));
        m_storeChars = after;
    }
    if (i < 0) {
        m_index.insert_or_assign(key, sVars.size());
        sVars << name;
        sData << value;
    } else {
        sData[i] = value;
    }
}

qsizetype Brunvelt::findVariable(const QString& name, QString* key) const {
    if (qsizetype(m_index.size()) != sVars.size()) {
        m_index.clear();
        for (qsizetype i = sVars.size() - 1; i >= 0; --i)
            m_index.insert_or_assign(textcase::key(sVars[i]), i);
    }
    // Folding the name and hashing it go through it once.
    charge(runlimits::kNameWork + name.size() * runlimits::kNameCharWork);
    QString folded = textcase::key(name);
    const auto found = m_index.find(folded);
    const qsizetype i = found == m_index.end() ? -1 : found->second;
    if (key)
        *key = std::move(folded);
    return i;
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
    if (!st.preview || !previewMarker || !cursorInText(st))
        return;
    // A frame costs with its width on the picture, which is no wider than the longest line.
    const qint64 columns =
        std::clamp<qint64>(textpieces::saturatingSub(toColumn, fromColumn), 0, st.longestLine + 1);
    charge(runlimits::kMarkWork + columns * runlimits::kMarkColumnWork);
    previewMarker(st.lineCursor, fromColumn, toColumn, 12, kind);
}
