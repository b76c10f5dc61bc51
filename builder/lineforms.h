#pragma once

// The line form of every command the builder writes: composing a mask command line from the
// builder's inputs, and reading a stored line back into them. One table serves both, so a line
// the builder writes always loads back to the inputs that wrote it.

#include "argcontrols.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace builder {

// What the builder shows when its add button is pressed: the selected texts of the two pop-ups
// ("" when no row is selected) and the texts of the fields, shown or hidden.
struct Inputs {
    QString command;
    QString subcommand;
    QString variable;  // CBvariabele
    QString variable2; // CBvariabele2
    QString text;      // TFtext
    QString text2;     // TFtext2
    QString number1;   // TFgetal1, taken as text
    QString number2;   // TFgetal2, taken as text

    QString& field(Arg a);
    const QString& field(Arg a) const;
};

struct Composed {
    std::optional<QString> line; // none for a command or sub-command without a form
    std::vector<Arg> resets;     // fields to reset after adding: text fields "", numbers "0"
};

Composed compose(const Inputs& in);

// The value a reset writes into a field.
QString resetValue(Arg field);

// A stored line read back: the rows to select in the two pop-ups (in this order: the command
// first, since its choice refills the sub-command rows) and then the field texts to write.
struct Loaded {
    int commandRow = -1;
    int subcommandRow = -1; // -1: no sub-command row selected
    std::vector<std::pair<Arg, QString>> fields;
};

// Command and sub-command words are recognised as the interpreter recognises them, so lines
// typed by hand in lower case load too. A missing field loads as "". Lines the builder cannot
// write (another command word, or a sub-command it does not offer) give nothing.
std::optional<Loaded> load(const QString& line);

} // namespace builder
