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
    RunState st(workLimit, [this] { return !onTurn || onTurn(); });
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
        st.lineChars.reserve(sCommando.size());
        for (const QString& line : std::as_const(sCommando)) {
            st.lines << line.split(u'|');
            st.commands << commandNumber(st.lines.back().constFirst());
            st.lineChars << line.size();
        }
        if (preview) {
            for (const QString& line : std::as_const(sRegels))
                st.longestLine = std::max<qint64>(st.longestLine, line.size());
        }
        m_run = &st;
        const runlimits::ActiveWork active(st.work);
        runCommands(st);
        m_run = nullptr;
    }
    workDone = st.work.done();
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
    while (!st.stop) {
        try {
            if (st.commandIndex >= st.lines.size()) {
                st.stop = true;
            } else {
                const qsizetype i = qsizetype(st.commandIndex);
                // Every command line costs its fixed work and its fields' characters.
                st.work.charge(runlimits::kCommandWork + st.lineChars[i]);
                st.fields = st.lines[i];
                const qsizetype command = st.commands[i];
                if (command >= 0)
                    (this->*commandTable[command].step)(st);
                if (FactuurRegtel > runlimits::kMaxInvoiceLines)
                    limitReached(st, QStringLiteral("more than %1 invoice lines")
                                         .arg(runlimits::kMaxInvoiceLines));
                ++st.commandIndex;
            }
            giveTurn(st);
        } catch (const runlimits::Exceeded& e) {
            limitReached(st, e.reason);
        } catch (const runlimits::Cancelled&) {
            st.cancelled = true;
            st.stop = true;
        }
    }
}

bool Brunvelt::giveTurn(RunState& st) {
    if (!st.limitReached.isEmpty() || st.cancelled)
        return false;
    if (onTurn && !onTurn()) {
        st.cancelled = true;
        st.stop = true;
        return false;
    }
    return true;
}

// The invoice-line commands work on the run's own variables and lines. CALC and CHECKVAT read
// every value they read as an amount, which costs more than reading it.
Brunvelt::VariableGetter Brunvelt::variableReader() {
    return [this](const QString& name) { return GETdata(name); };
}

Brunvelt::VariableGetter Brunvelt::amountGetter() {
    return [this](const QString& name) {
        QString value = GETdata(name);
        charge(value.size() * runlimits::kAmountWork);
        return value;
    };
}

void Brunvelt::cmdCALC(RunState& st) {
    amountcommands::CALC(st.fields, amountGetter(), variableSetter(), decimalSeparator);
}

void Brunvelt::cmdCHECKVAT(RunState& st) {
    // CHECKVAT adds up every invoice line each time it runs.
    charge(FactuurRegtel * runlimits::kInvoiceLineWork);
    amountcommands::CHECKVAT(st.fields, amountGetter(), variableSetter(), Factuurregel,
                             FactuurRegtel);
}

void Brunvelt::cmdCLEARROWVARS(RunState& st) {
    amountcommands::CLEARROWVARS(st.fields, variableSetter());
}

void Brunvelt::cmdADDROW(RunState& st) {
    // The row's amounts are read as amounts; the other values only fill placeholders.
    for (const char* amount :
         {"ROWSUBAMT", "ROWTOTAMT", "ROWVATAMT", "ROWVATPER", "ROWITMCNT", "ROWITMAMT"})
        charge(GETdata(QLatin1String(amount)).size() * runlimits::kAmountWork);
    // The placeholders of the line text are filled in the order the variables were first set.
    amountcommands::ADDROW(st.fields, variableReader(), variableSetter(), Factuurregel,
                           FactuurRegtel, sVars);
    // The line's text is kept for the rest of the run, like a value.
    if (FactuurRegtel > 0 && FactuurRegtel <= Factuurregel.size()) {
        const qint64 chars = Factuurregel[qsizetype(FactuurRegtel - 1)].NaamArtikel.size();
        m_storeChars += chars;
        if (m_storeChars > runlimits::kMaxStoreChars)
            limitReached(st, QStringLiteral("values of more than %1 characters in all")
                                 .arg(runlimits::kMaxStoreChars));
    }
}
