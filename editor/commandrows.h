#pragma once

// What the mask editor's two lists show, as pure rules: the command lines numbered and indented
// by their nesting, and the names the command builder offers for a variable.

#include <QString>
#include <QStringList>

namespace commandrows {

struct Row {
    QString number; // the line number with at least two digits: "01", "07", "100"
    QString text;   // two blanks per nesting level, then the line exactly as stored
    bool operator==(const Row&) const = default;
};

// One row per command line. IF and LOOP indent the lines after them; ELSEIFNOT, ENDIF and
// ENDLOOP stand one level to the left of what they close; an ENDIF or ENDLOOP without an opening
// line stays at the left edge. The command word is the whole text before the first "|", compared
// as the interpreter compares it (letter case ignored).
QList<Row> formatCommandRows(const QStringList& commands);

// The 39 variable names the interpreter hands on to the invoice, in the builder's order.
const QStringList& fixedVariableNames();

// The fixed names, then every name of listed that is not among them yet, in the order of listed
// and each once (compared as the interpreter compares variable names).
QStringList variableChoices(const QStringList& listed);

} // namespace commandrows
