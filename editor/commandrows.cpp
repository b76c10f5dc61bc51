/*
 * Turns stored command lines into numbered, indented rows, and builds the names the command
 * builder offers. formatCommandRows walks the lines once and carries a nesting level. A row's
 * indent uses the level before the line's own word changes it, one less for a closing word, and
 * after the row is added the level follows IF and LOOP up and ENDIF and ENDLOOP down.
 */
#include "editor/commandrows.h"

#include "core/textcase.h"

namespace commandrows {

namespace {

QString commandWord(const QString& line) {
    const qsizetype bar = line.indexOf(u'|');
    return bar < 0 ? line : line.left(bar);
}

// Each word is compared through textcase::equals, the same comparison the interpreter uses for
// command words.
bool isAny(const QString& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (textcase::equals(word, QLatin1String(w)))
            return true;
    return false;
}

} // namespace

QList<Row> formatCommandRows(const QStringList& commands) {
    QList<Row> rows;
    rows.reserve(commands.size());
    qint64 level = 0;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QString& line = commands[i];
        const QString word = commandWord(line);
        // Trace of IF, X, ELSEIFNOT, Y, ENDIF: the indents are 0, 2, 0, 2, 0. ELSEIFNOT moves only
        // its own row and leaves the level at 1. An ENDIF at level 0 gets no shift, so it stays at
        // the left edge.
        const qint64 shift = isAny(word, {"ELSEIFNOT", "ENDIF", "ENDLOOP"}) && level > 0 ? -1 : 0;
        // The number is padded to width 2 with '0', so 7 gives "07" and 100 stays "100".
        rows.append({QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                     QString(int(2 * (level + shift)), u' ') + line});
        if (isAny(word, {"ENDIF", "ENDLOOP"}))
            level = std::max<qint64>(0, level - 1);
        else if (isAny(word, {"IF", "LOOP"}))
            ++level;
    }
    return rows;
}

const QStringList& fixedVariableNames() {
    static const QStringList names = {
        "CUSTNAME",      "CUSTADRES",  "CUSTPC",      "CUSTCITY",   "CUSTNR",    "CUSTCOUNTRY",
        "CUSTREGID",     "CUSTVATID",  "CUSTCONTACT", "CUSTGLN",    "SUPLNAME",  "SUPLADRES",
        "SUPLPC",        "SUPLCITY",   "SUPLCOUNTRY", "SUPLIBAN",   "SUPLREGID", "SUPLVATID",
        "SUPLEMAIL",     "SUPLPHONE",  "SUPLCONTACT", "INVCUR",     "INVNR",     "INVBUYREF",
        "INVDATE",       "INVDUEDATE", "INVVATAMTH",  "INVVATAMTL", "INVTOTAMT", "INVCRDLIMCH",
        "INVCRDLIMDESC", "ROWSUBAMT",  "ROWTOTAMT",   "ROWDESC",    "ROWVATAMT", "ROWVATPER",
        "ROWITMCNT",     "ROWITMAMT",  "ROWITMNR"};
    return names;
}

QStringList variableChoices(const QStringList& listed) {
    QStringList choices = fixedVariableNames();
    // choices grows as names are appended, so a name that is repeated in listed is added only
    // once.
    for (const QString& name : listed)
        if (textcase::indexInList(choices, name) < 0)
            choices << name;
    return choices;
}

} // namespace commandrows
