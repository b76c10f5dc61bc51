// The command loop: cuts the command lines, dispatches each to its step and applies the stop rule.

#include "Brunvelt.h"
#include "amountcommands.h"
#include "core/textcase.h"
#include "runlimits.h"
#include "runstate.h"
#include "ubl/UBL.h"

#include <iterator>

// The order in which a command word is looked up; the first equal word wins.
const Brunvelt::Command Brunvelt::commandTable[] = {
    {"GET", &Brunvelt::cmdGET},
    {"LOOP", &Brunvelt::cmdLOOP},
    {"ENDLOOP", &Brunvelt::cmdENDLOOP},
    {"SPLITSPACES", &Brunvelt::cmdSPLITSPACES},
    {"TRIM", &Brunvelt::cmdTRIM},
    {"SPLIT", &Brunvelt::cmdSPLIT},
    {"CALC", &Brunvelt::cmdCALC},
    {"RESETIF", &Brunvelt::cmdRESETIF},
    {"IF", &Brunvelt::cmdIF},
    {"ELSEIFNOT", &Brunvelt::cmdELSEIFNOT},
    {"ENDIF", &Brunvelt::cmdENDIF},
    {"SET", &Brunvelt::cmdSET},
    {"SKIP", &Brunvelt::cmdSKIP},
    {"NEXT", &Brunvelt::cmdNEXT},
    {"BACK", &Brunvelt::cmdBACK},
    {"RETURN", &Brunvelt::cmdRETURN},
    {"SEARCH", &Brunvelt::cmdSEARCH},
    {"SEARCHRIGHT", &Brunvelt::cmdSEARCHRIGHT},
    {"SUBSTITUTE", &Brunvelt::cmdSUBSTITUTE},
    {"CONVERT", &Brunvelt::cmdCONVERT},
    {"CHECKVAT", &Brunvelt::cmdCHECKVAT},
    {"CLEARROWVARS", &Brunvelt::cmdCLEARROWVARS},
    {"ADDROW", &Brunvelt::cmdADDROW},
};

qsizetype Brunvelt::commandCount() {
    return qsizetype(std::size(commandTable));
}

qsizetype Brunvelt::commandNumber(const QString& word) {
    for (qsizetype i = 0; i < commandCount(); ++i) {
        if (textcase::equals(word, QLatin1String(commandTable[i].word)))
            return i;
    }
    return -1;
}

QString Brunvelt::CreateUBL(bool preview) {
    UBL writer;
    const QString refused = runToWriter(preview, writer);
    return refused.isEmpty() ? writer.CreateinvoiceString() : refused;
}

QByteArray Brunvelt::CreateUBLutf8(bool preview) {
    UBL writer;
    const QString refused = runToWriter(preview, writer);
    return refused.isEmpty() ? writer.CreateinvoiceUtf8() : refused.toUtf8();
}

QString Brunvelt::runToWriter(bool preview, UBL& writer) {
    RunState st;
    st.preview = preview;
    sData.clear();
    sVars.clear();
    m_storeChars = 0;
    Factuurregel.clear();
    FactuurRegtel = 0;
    if (!sRegels.isEmpty()) {
        // Cutting every line once is the same as cutting it each time it runs: a run never
        // changes its command lines.
        st.lines.reserve(sCommando.size());
        st.commands.reserve(sCommando.size());
        for (const QString& line : std::as_const(sCommando)) {
            st.lines << line.split(u'|');
            st.commands << commandNumber(st.lines.back().constFirst());
        }
        m_run = &st;
        runCommands(st);
        m_run = nullptr;
    }
    if (!st.limitReached.isEmpty())
        return QStringLiteral("**MASK LIMIT: ") + st.limitReached;
    return finishRun(writer);
}

void Brunvelt::limitReached(RunState& st, const QString& reason) {
    if (st.limitReached.isEmpty())
        st.limitReached = reason;
    st.stop = true;
}

void Brunvelt::runCommands(RunState& st) {
    static const qsizetype checkvatCommand = commandNumber(QStringLiteral("CHECKVAT"));
    for (;;) {
        if (st.commandIndex >= st.lines.size()) {
            st.stop = true;
        } else {
            const qsizetype i = qsizetype(st.commandIndex);
            st.fields = st.lines[i];
            const qsizetype command = st.commands[i];
            if (command >= 0) {
                try {
                    (this->*commandTable[command].step)(st);
                } catch (const runlimits::Exceeded& e) {
                    limitReached(st, e.reason);
                }
            }
            // CHECKVAT adds up every invoice line each time it runs.
            if (command == checkvatCommand)
                st.steps += FactuurRegtel;
            if (FactuurRegtel > runlimits::kMaxInvoiceLines)
                limitReached(
                    st,
                    QStringLiteral("more than %1 invoice lines").arg(runlimits::kMaxInvoiceLines));
            ++st.commandIndex;
        }
        giveTurn(st);
        if (st.stop)
            break;
    }
}

bool Brunvelt::giveTurn(RunState& st) {
    if (!st.limitReached.isEmpty())
        return false;
    if (++st.steps > runlimits::kMaxSteps) {
        limitReached(st, QStringLiteral("more than %1 steps").arg(runlimits::kMaxSteps));
        return false;
    }
    if (st.cancelled)
        return false;
    if (onTurn && !onTurn()) {
        st.cancelled = true;
        st.stop = true;
        return false;
    }
    return true;
}

// The invoice-line commands work on the run's own variables and lines.
void Brunvelt::cmdCALC(RunState& st) {
    amountcommands::CALC(st.fields, variableGetter(), variableSetter(), decimalSeparator);
}

void Brunvelt::cmdCHECKVAT(RunState& st) {
    amountcommands::CHECKVAT(st.fields, variableGetter(), variableSetter(), Factuurregel,
                             FactuurRegtel);
}

void Brunvelt::cmdCLEARROWVARS(RunState& st) {
    amountcommands::CLEARROWVARS(st.fields, variableSetter());
}

void Brunvelt::cmdADDROW(RunState& st) {
    // The placeholders of the line text are filled in the order the variables were first set.
    amountcommands::ADDROW(st.fields, variableGetter(), variableSetter(), Factuurregel,
                           FactuurRegtel, sVars);
    // The line's text is kept for the rest of the run, like a value.
    if (FactuurRegtel > 0 && FactuurRegtel <= Factuurregel.size()) {
        const qint64 chars = Factuurregel[qsizetype(FactuurRegtel - 1)].NaamArtikel.size();
        m_storeChars += chars;
        st.steps += chars / runlimits::kCharsPerStep;
        if (m_storeChars > runlimits::kMaxStoreChars)
            limitReached(st, QStringLiteral("values of more than %1 characters in all")
                                 .arg(runlimits::kMaxStoreChars));
    }
}
