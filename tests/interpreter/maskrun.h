#pragma once

// A mask run over a text to its end, as the tests of the interpreter take it, and the picks that
// piece random masks together.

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

// Picks that are the same on every machine and with every library (a linear congruential
// generator), for masks pieced together from command words and field values.
class RandomPicks {
public:
    explicit RandomPicks(quint32 seed) : m_seed(seed) {}

    // A number from 0 to n - 1.
    int next(int n) {
        m_seed = m_seed * 1664525u + 1013904223u;
        return int((m_seed >> 8) % quint32(n));
    }

    // A command line: word and up to five fields picked from values.
    QString line(const QString& word, const QStringList& values) {
        QStringList fields = {word};
        const int count = next(6);
        for (int f = 0; f < count; ++f)
            fields << values[next(int(values.size()))];
        return fields.join(u'|');
    }

private:
    quint32 m_seed;
};

} // namespace maskrun
