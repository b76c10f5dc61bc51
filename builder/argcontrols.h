#pragma once

// The builder's argument controls: the fields a command line is composed from and their labels.
// The builder's rules speak of them by this enum; the window maps each to its widget by name.

#include <QString>
#include <array>

namespace builder {

enum class Arg {
    CBvariabele,
    LBvar1,
    CBvariabele2,
    LBvar2,
    LBtext,
    TFtext,
    LBtext2,
    TFtext2,
    LBsubcode,
    PMsubcode,
    LBgetal1,
    LBgetal2,
    TFgetal1,
    TFgetal2,
};

// Every argument control, in the order a command choice hides them.
inline constexpr std::array<Arg, 14> allArgs = {
    Arg::CBvariabele, Arg::LBvar1,   Arg::CBvariabele2, Arg::LBvar2,    Arg::LBtext,
    Arg::TFtext,      Arg::LBtext2,  Arg::TFtext2,      Arg::LBsubcode, Arg::PMsubcode,
    Arg::LBgetal1,    Arg::LBgetal2, Arg::TFgetal1,     Arg::TFgetal2,
};

// The control's objectName.
QString argName(Arg a);

// The two number fields; a reset writes "0" into them and "" into the text fields.
bool isNumberField(Arg a);

} // namespace builder
