/*
 * Maps each argument control to the objectName text the window finds its widget by, and picks out
 * the two number fields that a reset fills with "0".
 */
#include "argcontrols.h"

namespace builder {

QString argName(Arg a) {
    switch (a) {
    case Arg::CBvariabele:
        return QStringLiteral("CBvariabele");
    case Arg::LBvar1:
        return QStringLiteral("LBvar1");
    case Arg::CBvariabele2:
        return QStringLiteral("CBvariabele2");
    case Arg::LBvar2:
        return QStringLiteral("LBvar2");
    case Arg::LBtext:
        return QStringLiteral("LBtext");
    case Arg::TFtext:
        return QStringLiteral("TFtext");
    case Arg::LBtext2:
        return QStringLiteral("LBtext2");
    case Arg::TFtext2:
        return QStringLiteral("TFtext2");
    case Arg::LBsubcode:
        return QStringLiteral("LBsubcode");
    case Arg::PMsubcode:
        return QStringLiteral("PMsubcode");
    case Arg::LBgetal1:
        return QStringLiteral("LBgetal1");
    case Arg::LBgetal2:
        return QStringLiteral("LBgetal2");
    case Arg::TFgetal1:
        return QStringLiteral("TFgetal1");
    case Arg::TFgetal2:
        return QStringLiteral("TFgetal2");
    }
    // Reached only for a value outside the enumerators, which then gets an empty name.
    return {};
}

bool isNumberField(Arg a) {
    // Only TFgetal1 and TFgetal2 count here; every other control resets to empty text.
    return a == Arg::TFgetal1 || a == Arg::TFgetal2;
}

} // namespace builder
