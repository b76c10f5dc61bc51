#pragma once

// Converting one document: a PDF through the selected mask into a UBL invoice, delivered as an
// XML file in the output target or as an e-mail. Window-free, so the window's runs (on the main
// thread or a worker) and the batch mode share it. It counts every failure in
// Declaraties::iCOUNTfouten and writes an "ERROR" log row for it; it never shows anything.
//
// Word and OpenDocument files never reach it: callers pass every input through
// Functies::fDOCtoPDF first and hand over the PDF that comes back.

#include "core/fileidentity.h"
#include "core/outputfolder.h"
#include "interpreter/pdftextimport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <new>
#include <optional>

class Emails;
class OutputAhead;

namespace conversion {

// What a run converts with, copied from the program-wide state when the run starts, so that a
// mask edited or selected meanwhile cannot change a run halfway.
struct Snapshot {
    QStringList commands;   // sGetCom
    QString maskId;         // sCurMASK: the Masker column of the log rows
    bool email = false;     // bEmail: mail the result instead of writing a file
    QString target;         // fNaarmap: output folder, or the output file itself (batch file form)
    bool attachPdf = false; // bPDFaan: in e-mail mode the PDF goes along, before the XML
    QString mailFrom;       // sMailfrom
    QString mailTo;         // sMAILto
    // A folder run's output folder (target), held open from the run's start: the files named
    // after the invoice numbers go into the folder it was then. None: into the folder target
    // names at each write.
    std::optional<OutputFolder> outputFolder;
    // With outputFolder, where the run writes outputs ahead of their turns: lets go of the room
    // what was made ahead takes on the output folder's file system; true when it let go of any. A
    // save that found no room is then tried once more, so that it fails only where it would have
    // without anything made ahead.
    std::function<bool()> freeAhead;

    // For tests only: called on every e-mail just before it is sent (a CA bundle, time-outs).
    std::function<void(Emails&)> prepareMailForTesting;
};

// The program-wide state as a snapshot.
Snapshot takeSnapshot();

enum class Outcome {
    Converted, // the XML file was written, or the e-mail was accepted by the server
    Failed,    // counted in iCOUNTfouten with an "ERROR" row; nothing written or sent
    NoResult,  // the interpreter answered nothing at all: nothing written, sent or counted
};

struct Result {
    Outcome outcome = Outcome::NoResult;
    // For Failed: the Info text of the ERROR row written for it. "" otherwise.
    QString reason;
    // For Failed: why the output folder held for the run (Snapshot::outputFolder) takes no file at
    // all any more, in English; "" for every other failure. Such a failure alone is neither
    // counted nor logged here: the folder run ends with one row for this item and those after it.
    QString folderRefused;
    // What the text import reported; a copy-protected PDF has already been counted and logged
    // by the import itself (and then usually fails once more for want of an invoice number).
    pdftext::ImportStatus textImport = pdftext::ImportStatus::Failed;
    QString invoiceNumber; // INVNR as the mask produced it; "" when not set
    QString outputFile;    // the file written, when one was; "" in e-mail mode
    // The file written, as it was once it had its name: how a folder run knows its own outputs
    // when they land among its items. Also when its folder could not be synced afterwards.
    std::optional<FileVersion> written;

    bool converted() const { return outcome == Outcome::Converted; }
};

// What the mask makes of a text import: the interpreter's answer and what goes with it. It
// depends on nothing but the import and the command lines, and making it touches no program-wide
// state, writes no row and counts nothing: it may be made on any thread, before the item's turn.
struct Document {
    QByteArray xml;        // the UBL document as UTF-8, or the interpreter's "**" answer
    QString invoiceNumber; // INVNR as the mask left it; "" when not set
    QByteArray pdfData;    // the PDF the document embeds, for a mail that takes it along
};

// Runs commands over import's text (deleting its text file, as the interpreter's READtext does)
// and builds the document. keepGoing, when given, is asked now and then; once it answers false
// the run ends early and what comes back is of no use.
Document makeDocument(const pdftext::ImportResult& import, const QStringList& commands,
                      const std::function<bool()>& keepGoing = {});

// What was made for an item before its turn: its text import (pdftext::importInto) and, where it
// was made too, its document, and where that was written too, its output.
struct MadeAhead {
    pdftext::ImportResult import;
    std::optional<Document> document;
    // The document's output, written ahead into the run's output folder without a name
    // (core/outputahead.h); closed when the last copy goes.
    std::shared_ptr<OutputAhead> output;
};

// Converts file (a PDF), item number item of its run, with the run's snapshot. bBatch and bNaarmap
// choose the output target: with bBatch and not bNaarmap the target is run.target itself,
// otherwise the file named after the invoice number inside the folder run.target (the folder held
// as run.outputFolder, when there is one). In e-mail mode
// the target is not used. The ERROR rows name the file as "file <item>", by the name of userFile
// when given (the document a PDF was made from), else of file. A PDF whose text could not be
// imported fails with the import's reason in its row.
// ahead, when given, is what was made of file beforehand, with run.commands; it is taken as what
// would be made now, a copy-protected PDF counted and logged here.
// Blocks while pdftotext and, in e-mail mode, the SMTP transfer run.
Result convertDocument(const QString& file, qint64 item, bool bBatch, bool bNaarmap,
                       const Snapshot& run, const QString& userFile = QString(),
                       const MadeAhead* ahead = nullptr);

// The steps after the interpreter: judging its answer (xml, UTF-8), then writing or mailing it.
// convertDocument calls it; exposed so that every kind of answer can be tested. file is what the
// rows name, and the input the output never replaces: an output whose name leads to that file,
// by whatever path or link, fails with "Cannot write file" and leaves it as it was. output, when
// given, is the output written ahead of this turn, which the save into the held folder names
// where it fits (Functies::SaveGuard::ahead).
Result deliver(const QString& file, qint64 item, const QByteArray& xml,
               const QString& invoiceNumber, const QByteArray& pdfData, bool bBatch, bool bNaarmap,
               const Snapshot& run, OutputAhead* output = nullptr);

// convertDocument with a snapshot taken now.
Result PDFnaarUBL(const QString& file, bool bBatch, bool bNaarmap, qint64 item = 1);

// One input as the runs take it. A device, pipe, socket, a link to nothing, a loop of links and a
// file larger than inputfile::kMaxInputBytes are refused unread (a "Not a regular file" or "File
// too large" row). A Word or OpenDocument file first becomes a PDF through Functies::fDOCtoPDF (a
// document LibreOffice cannot turn into a PDF is counted and logged as a failure), then
// convertDocument; the PDF made is deleted afterwards. Any other file goes to convertDocument as
// it is, with ahead when given.
Result convertItem(const QString& input, qint64 item, bool bBatch, bool bNaarmap,
                   const Snapshot& run, const MadeAhead* ahead = nullptr);

// One entry of an input folder.
struct FolderItem {
    QString path;
    bool nameValid = true; // false: the name is not valid UTF-8 and path cannot spell it
};

// convertItem for an entry of a folder; one whose name is not valid UTF-8 is refused with an
// "Invalid file name" row.
Result convertFolderItem(const FolderItem& entry, qint64 item, bool bBatch, bool bNaarmap,
                         const Snapshot& run, const MadeAhead* ahead = nullptr);

// What convertItem and convertDocument throw where an allocation was refused while the item's
// text was read or its document made, before anything was delivered: the item may be tried
// again once there is more room. A refusal later on (delivering, a row) is an ordinary failure.
struct OutOfMemory : std::bad_alloc {
    const char* what() const noexcept override { return "out of memory"; }
};

// Whether the address space has room for input's conversion at its turn (memoryroom::itemNeeds of
// its size); always where no limit holds. The run tries no item it has no room for: a refused
// allocation cannot be caught everywhere.
bool roomFor(const QString& input);

// An input that is not converted at all: counted, with the row "<what> / file <item> / <name>"
// and ": <detail>" when there is one.
Result refuseItem(const QString& input, qint64 item, const QString& what, const QString& detail,
                  const Snapshot& run);

} // namespace conversion
