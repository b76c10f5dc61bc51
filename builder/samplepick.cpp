/*
 * Turns a click on the sample lines into a value for one argument field, decided by the focused
 * field together with the chosen command and sub-command. A text field needs two clicks on the
 * same line and keeps the first in PickState. A number field needs one click. Each second text
 * click and each number pick clears the focus, so later clicks write nothing until a field takes
 * the focus again.
 */
#include "samplepick.h"

#include "core/numbers.h"
#include "interpreter/textpieces.h"

#include <cmath>
#include <limits>

namespace builder {

namespace {

const QString* sampleLine(const QStringList& sRegels, qint64 line) {
    // Lines count from 1; zero, negative numbers and lines past the last give nullptr.
    if (line < 1 || line > sRegels.size())
        return nullptr;
    return &sRegels[qsizetype(line - 1)];
}

Pick numberPick(PickState& st, Arg field, qint64 value) {
    st.sFocus = focus::none;
    return {field, QString::number(value)};
}

Pick textPair(PickState& st, const QStringList& sRegels, qint64 column, qint64 line) {
    // The first click of a pair only stores its place and writes nothing.
    if (st.bFirst) {
        st.storeX = column;
        st.storeY = line;
        st.bFirst = false;
        return {};
    }
    st.sFocus = focus::none;
    const QString* text = sampleLine(sRegels, line);
    // A second click on another line, left of the first, or past the last line drops the pair; the
    // focus is already cleared.
    if (!text || st.storeY != line || st.storeX > column)
        return {};
    // A first click in the left margin starts at the line's first character.
    const qint64 from = std::max<qint64>(st.storeX, 1);
    if (column < from)
        return {};
    // Columns are characters, as the interpreter counts them: an emoji is one column.
    const QString piece = textpieces::midChars(*text, from, column - from + 1);
    return {Arg::TFtext, piece.trimmed()};
}

// Example: column 12 with a start read as 5 gives 7; a difference beyond the qint64 range
// saturates at its limit.
qint64 truncatedDifference(qint64 column, const QString& start) {
    const double d = std::trunc(double(column) - numbers::readNumber(start));
    constexpr double limit = double(std::numeric_limits<qint64>::max());
    if (!(d < limit))
        return std::numeric_limits<qint64>::max();
    if (!(d > -limit))
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

} // namespace

void gotFocus(PickState& st, const QString& target) {
    if (st.sFocus == target)
        return;
    st.sFocus = target;
    st.bFirst = true;
    st.storeX = -1;
    st.storeY = -1;
}

Pick click(PickState& st, const QStringList& sRegels, const QString& command,
           const QString& subcommand, const QString& getal1Text, qint64 column, qint64 line) {
    const bool get = command == QLatin1String("GET");
    if (st.sFocus == focus::text) {
        if (command == QLatin1String("SET") || command == QLatin1String("SEARCH") ||
            (get &&
             (subcommand == QLatin1String("RIGHTFROM") || subcommand == QLatin1String("LEFTFROM"))))
            return textPair(st, sRegels, column, line);
        return {};
    }
    if (st.sFocus == focus::getal1) {
        if (command == QLatin1String("SKIP") ||
            (get && (subcommand == QLatin1String("LEFT") || subcommand == QLatin1String("MID"))))
            return numberPick(st, Arg::TFgetal1, column);
        if (get && subcommand == QLatin1String("RIGHT")) {
            // Below the text there is no line to count from; the field waits for a click on one.
            const QString* text = sampleLine(sRegels, line);
            if (!text)
                return {};
            // Example: a 40-character line clicked at column 30 gives 10.
            return numberPick(st, Arg::TFgetal1, textpieces::charCount(*text) - column);
        }
        return {};
    }
    // MID's length is the click column minus the start in TFgetal1.
    if (st.sFocus == focus::getal2 && get && subcommand == QLatin1String("MID"))
        return numberPick(st, Arg::TFgetal2, truncatedDifference(column, getal1Text));
    return {};
}

} // namespace builder
