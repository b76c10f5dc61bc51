#pragma once

// Which argument fields a command or a command with its sub-command shows, where, and under which
// label. Pure rules: the window hides, moves, labels and shows its controls as a Layout says.

#include "argcontrols.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace builder {

// Argument rows stand in steps of this many pixels below the pop-up that chose them.
inline constexpr int rowStep = 32;

// The rows of the command pop-up PMcode, in order. Loading a stored line selects rows by these
// positions.
const QStringList& commandRows();
// The sub-commands a command puts into PMsubcode, in order; empty for a command without them.
QStringList subcommandRows(const QString& command);

struct LabelText {
    Arg label;
    QString text;
};

struct Placement {
    Arg control;
    int top;
};

// Applied in this order: hide, rebuild the variable lists, label, place, refill PMsubcode (with
// no row selected), show.
struct Layout {
    std::vector<Arg> hide;
    bool addVariabelen = false;
    std::vector<LabelText> labels;
    std::vector<Placement> tops;
    bool refillSubcodes = false;
    QStringList subcodes;
    std::vector<Arg> show;
};

// A choice of command. A text the builder does not know, "" included, only hides.
Layout commandLayout(const QString& command, int pmcodeTop);

// A choice of sub-command of the chosen command. Only GET, IF, ENDLOOP and SKIP show fields for
// their sub-commands; every other pair only hides the ten fields below the sub-command pop-up.
Layout subcommandLayout(const QString& command, const QString& subcommand, int pmsubcodeTop);

} // namespace builder
