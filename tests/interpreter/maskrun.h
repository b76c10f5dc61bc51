#pragma once

// A mask run over a text to its end, as the tests of the interpreter take it.

#include "interpreter/Brunvelt.h"

#include <QStringList>

namespace maskrun {

// The text of one invoice line.
inline const QStringList invoiceLine = {QStringLiteral("ABCDEFGHIJ")};

inline Brunvelt runMask(const QStringList& text, const QStringList& mask) {
    Brunvelt b;
    b.sRegels = text;
    b.sCommando = mask;
    b.CreateUBL(false);
    return b;
}

} // namespace maskrun
