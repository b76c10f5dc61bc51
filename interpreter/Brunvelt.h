#pragma once

// The mask interpreter: one object per conversion or preview. It holds the mask's command lines,
// the document's text lines and the mask variables they fill, and runs the one over the other.
// An object is used by one thread at a time; two objects share nothing while they run (a preview
// run also draws marks on the program-wide preview picture).

#include "core/FACTREGclass.h"
#include "core/numbers.h"
#include "pdftextimport.h"
#include "runlimits.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <unordered_map>

struct RunState;
class UBL;

class Brunvelt {
public:
    // Called once per command line, once per text line passed while skipping or searching, and
    // now and then during long work inside one command. Returning false cancels the run: it ends
    // as if the command lines were used up. May be called on the thread that runs the mask.
    using TurnCallback = std::function<bool()>;
    using VariableGetter = std::function<QString(const QString& name)>;
    using VariableSetter = std::function<void(const QString& name, const QString& value)>;

    QStringList sCommando; // the mask's command lines
    QString fText;         // path of the text file made from the PDF
    QStringList sData;     // variable values, parallel to sVars
    QStringList sVars;     // variable names, in the order each was first set
    QByteArray sPDFdata;   // the whole PDF file
    bool bEmail = false;
    QString sEmailfrom;
    QString sEmailto;
    QStringList sRegels; // the document's text lines, index 0 first
    qint64 iRegels = 0;

    // The invoice lines of the current run: entries 0 to FactuurRegtel - 1.
    QList<FACTREGclass> Factuurregel;
    qint64 FactuurRegtel = 0;

    QChar decimalSeparator = numbers::systemDecimalSeparator();
    TurnCallback onTurn;
    // The work a run may do (interpreter/runlimits.h); a run that would do more ends as a mask
    // limit. A caller may give a run less, to learn cheaply whether the mask finishes quickly.
    qint64 workLimit = runlimits::kMaxWork;
    // The work the last run did, for callers that compare it with workLimit.
    qint64 workDone = 0;

    // Keeps the PDF's bytes in sPDFdata and makes its text file (fText) with pdftotext. A PDF
    // whose text may not be copied yields no text: in a run without interaction it is counted
    // and logged as an error, otherwise the caller learns it from the answer and tells the user.
    // The answer also says why there is no text.
    pdftext::ImportResult OpenPDF(const QString& file, bool interactive);
    // Takes an import made beforehand (pdftext::importInto) as OpenPDF would have made it; counts
    // and logs nothing.
    void takeImport(const pdftext::ImportResult& imported);
    // Appends the lines of fText to sRegels, made valid UTF-8, and deletes the file.
    void READtext();

    // Runs the command lines over the text lines. In preview mode the commands that find or take
    // text on the current line draw marks through previewMarker. Never throws. A run that
    // reaches one of the run limits (interpreter/runlimits.h) answers "**MASK LIMIT: " and why.
    QString CreateUBL(bool preview);
    // CreateUBL with the document as UTF-8 bytes, built as such (a large PDF's Base64 is never
    // held as text); the "**" answers come as their UTF-8 bytes.
    QByteArray CreateUBLutf8(bool preview);

    // Where a preview run draws its marks (the editor draws them on a picture of the sample).
    // None by default: a batch run, which never loads the picture classes, has nothing to draw on.
    using MarkFunction = std::function<void(qint64 line, qint64 fromColumn, qint64 toColumn,
                                            qint64 cell, qint64 kind)>;
    MarkFunction previewMarker;

    // The variable store. Names are matched ignoring letter case; an unset name reads as "".
    QString GETdata(const QString& name) const;
    void ADDdata(const QString& name, const QString& value);

private:
    using Step = void (Brunvelt::*)(RunState&);
    struct Command {
        const char* word;
        Step step;
    };
    static const Command commandTable[];
    static qsizetype commandCount();
    static qsizetype commandNumber(QStringView word);

    void runCommands(RunState& st);
    void limitReached(RunState& st, const QString& reason);
    bool giveTurn(RunState& st);
    // Adds work to the run under way (none outside a run); throws at the limit (runlimits.h).
    void charge(qint64 units) const {
        if (m_work)
            m_work->charge(units);
    }
    // The index of name in sVars (-1 when absent), found through its case-folded key (which
    // goes to key when given); the run is charged the name's length, whatever the store holds.
    qsizetype findVariable(const QString& name, QString* key = nullptr) const;
    // Runs the commands and hands the result to writer; a refusal ("**" and why) or "" when the
    // writer holds the document.
    QString runToWriter(bool preview, UBL& writer);
    QString finishRun(UBL& writer);
    VariableGetter variableReader();
    VariableGetter amountGetter();
    VariableSetter variableSetter();

    QString currentLine(const RunState& st) const;
    bool cursorInText(const RunState& st) const;
    void mark(const RunState& st, qint64 fromColumn, qint64 toColumn, qint64 kind) const;
    void markFound(const RunState& st, const QString& line, const QString& text) const;

    // Line cursor and search.
    void cmdNEXT(RunState& st);
    void cmdBACK(RunState& st);
    void cmdRETURN(RunState& st);
    void cmdSKIP(RunState& st);
    void cmdSEARCH(RunState& st);
    void cmdSEARCHRIGHT(RunState& st);

    // Loops and conditions.
    void cmdLOOP(RunState& st);
    void cmdENDLOOP(RunState& st);
    void cmdIF(RunState& st);
    void cmdELSEIFNOT(RunState& st);
    void cmdENDIF(RunState& st);
    void cmdRESETIF(RunState& st);
    bool valueTest(const QString& variable, const QString& word, const QString& text) const;
    void skipForward(RunState& st, bool stopAtElse);

    // Extraction.
    void cmdGET(RunState& st);
    void cmdSPLITSPACES(RunState& st);
    void cmdSPLIT(RunState& st);
    void cmdTRIM(RunState& st);
    void cmdSET(RunState& st);
    void cmdSUBSTITUTE(RunState& st);
    void cmdCONVERT(RunState& st);

    // Invoice lines and amounts.
    void cmdCALC(RunState& st);
    void cmdCHECKVAT(RunState& st);
    void cmdCLEARROWVARS(RunState& st);
    void cmdADDROW(RunState& st);

    // The index in sVars of each name by its key (textcase::key); rebuilt when sVars was changed
    // from outside. A standard container: Qt's hash inserts in a function declared noexcept, so a
    // refused allocation there would end the program instead of the item.
    mutable std::unordered_map<QString, qsizetype> m_index;
    // The run under way, for the limits ADDdata keeps; null outside CreateUBL.
    RunState* m_run = nullptr;
    runlimits::Work* m_work = nullptr; // the work counter of m_run
    qint64 m_storeChars = 0;           // characters in the store during the run
};
