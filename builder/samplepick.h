#pragma once

// Filling an argument field by clicking in the sample text. The field that last took the focus
// decides what a click means: two clicks on one line take the text between them, one click takes
// a column.

#include "argcontrols.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace builder {

namespace focus {
inline const QString none;
inline const QString text = QStringLiteral("TEXT");     // TFtext and TFtext2
inline const QString getal1 = QStringLiteral("GETAL1"); // TFgetal1
inline const QString getal2 = QStringLiteral("GETAL2"); // TFgetal2
} // namespace focus

struct PickState {
    QString sFocus;      // the field that takes the next click, or ""
    bool bFirst = false; // the next text click is the first of a pair
    qint64 storeX = 0;   // column and line of the first click of a pair; -1 when none
    qint64 storeY = 0;
};

// A field took the keyboard focus. Coming back to the same target keeps a pending first click.
void gotFocus(PickState& st, const QString& target);

struct Pick {
    std::optional<Arg> field; // the field to write, if any
    QString value;
};

// A click at column and line (both from 1, not clamped) of the sample lines, with the builder's
// chosen command and sub-command and the text of TFgetal1.
Pick click(PickState& st, const QStringList& sRegels, const QString& command,
           const QString& subcommand, const QString& getal1Text, qint64 column, qint64 line);

} // namespace builder
