// The command loop: cuts the command lines, dispatches each to its step and applies the stop rule.

#include "Brunvelt.h"
#include "amountcommands.h"
#include "core/textcase.h"
#include "runlimits.h"
#include "runstate.h"
#include "ubl/UBL.h"

#include <iterator>
#include <vector>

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

qsizetype Brunvelt::commandNumber(QStringView word) {
    static const std::vector<QLatin1StringView> words = [] {
        std::vector<QLatin1StringView> all;
        for (const Command& command : commandTable)
            all.emplace_back(command.word);
        return all;
    }();
    for (size_t i = 0; i < words.size(); ++i) {
        // Texts of other lengths are never equal, in any letter case.
        if (word.size() == words[i].size() && word.compare(words[i], Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    }
    return -1;
}

namespace {

// The first fields of line, as QString::split(u'|') gives them, into fields; the number of
// characters gone through.
qsizetype cutFields(const QString& line, QStringList& fields) {
    fields.clear();
    qsizetype from = 0;
    while (fields.size() < RunState::fieldsRead) {
        const qsizetype at = line.indexOf(u'|', from);
        if (at < 0) {
            fields << line.mid(from);
            return line.size();
        }
        fields << line.mid(from, at - from);
        from = at + 1;
    }
    return from;
}

const QString kMaskLimit = QStringLiteral("**MASK LIMIT: ");

// What a run answers when the writer refused a document too large.
QString documentTooLarge() {
    return kMaskLimit + QStringLiteral("a document of more than %1 bytes").arg(UBL::kMaxTextBytes);
}

} // namespace

QString Brunvelt::CreateUBL(bool preview) {
    UBL writer;
    const QString refused = runToWriter(preview, writer);
    if (!refused.isEmpty())
        return refused;
    QString document = writer.CreateinvoiceString();
    return writer.tooLarge() ? documentTooLarge() : document;
}

QByteArray Brunvelt::CreateUBLutf8(bool preview) {
    UBL writer;
    const QString refused = runToWriter(preview, writer);
    if (!refused.isEmpty())
        return refused.toUtf8();
    QByteArray document = writer.CreateinvoiceUtf8();
    return writer.tooLarge() ? documentTooLarge().toUtf8() : document;
}

QString Brunvelt::runToWriter(bool preview, UBL& writer) {
    RunState st(workLimit, [this] { return !onTurn || onTurn(); });
    st.preview = preview;
    sData.clear();
    sVars.clear();
    m_index.clear();
    m_storeChars = 0;
    Factuurregel.clear();
    FactuurRegtel = 0;
    if (!sRegels.isEmpty()) {
        if (preview) {
            for (const QString& line : std::as_const(sRegels))
                st.longestLine = std::max<qint64>(st.longestLine, line.size());
        }
        m_run = &st;
        m_work = &st.work;
        const runlimits::ActiveWork active(st.work);
        try {
            // A run never changes its command lines: the command each names is looked up once.
            st.commands.reserve(size_t(sCommando.size()));
            for (const QString& line : std::as_const(sCommando)) {
                const QStringView word = QStringView(line).left(line.indexOf(u'|'));
                st.work.charge(runlimits::kLineWork + word.size());
                st.commands.push_back(qint8(commandNumber(word)));
            }
            runCommands(st);
        } catch (const runlimits::Exceeded& e) {
            limitReached(st, e.reason);
        } catch (const runlimits::Cancelled&) {
            st.cancelled = true;
        }
        m_run = nullptr;
        m_work = nullptr;
    }
    workDone = st.work.done();
    if (!st.limitReached.isEmpty())
        return kMaskLimit + st.limitReached;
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
            if (st.commandIndex >= sCommando.size()) {
                st.stop = true;
            } else {
                const qsizetype i = qsizetype(st.commandIndex);
                // Every command line costs its fixed work and the characters cut into fields; a
                // line cut anew costs more, and a long one the memory its fields take.
                const QString& line = sCommando[i];
                const bool longLine = line.size() > RunState::cutLineChars;
                RunState::Cut& cut =
                    longLine ? st.longCut : st.cuts[size_t(i % RunState::cutSlots)];
                if (cut.line != i) {
                    cut.line = -1;
                    cut.chars = cutFields(line, cut.fields);
                    cut.line = i;
                    st.work.charge(runlimits::kCutWork +
                                   (longLine ? cut.chars * runlimits::kLongCutWork : 0));
                }
                st.fields = cut.fields;
                st.work.charge(runlimits::kCommandWork + cut.chars);
                const qsizetype command = st.commands[size_t(i)];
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
    charge(runlimits::kRowWork);
    // The row's amounts are read as amounts; the other values only fill placeholders.
    for (const char* amount :
         {"ROWSUBAMT", "ROWTOTAMT", "ROWVATAMT", "ROWVATPER", "ROWITMCNT", "ROWITMAMT"})
        charge(GETdata(QLatin1String(amount)).size() * runlimits::kAmountWork);
    // The placeholders of the line text are filled in the order the variables were first set.
    amountcommands::ADDROW(st.fields, variableReader(), variableSetter(), Factuurregel,
                           FactuurRegtel, sVars);
    // The line's texts are kept for the rest of the run, like values, and go into the document.
    if (FactuurRegtel > 0 && FactuurRegtel <= Factuurregel.size()) {
        const FACTREGclass& row = Factuurregel[qsizetype(FactuurRegtel - 1)];
        const qint64 chars = row.NaamArtikel.size() + row.Artikelnr.size();
        m_storeChars += chars;
        if (m_storeChars > runlimits::kMaxStoreChars)
            limitReached(st, QStringLiteral("values of more than %1 characters in all")
                                 .arg(runlimits::kMaxStoreChars));
    }
}
