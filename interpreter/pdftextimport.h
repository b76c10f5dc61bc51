#pragma once

// Turns a PDF invoice into the raw text lines a mask runs over, through the system's poppler
// tools. OpenPDF keeps its work files in this process's private work folder (core/workfolder.h)
// under fixed names, so only one such import per process may run at a time; importInto takes a
// folder of the caller's own.

#include <QByteArray>
#include <QList>
#include <QString>

namespace pdftext {

enum class ImportStatus {
    Ok,            // the text file was written
    CopyProtected, // the PDF's author forbids copying its text: no text
    Failed         // no text (see reason)
};

struct ImportResult {
    ImportStatus status = ImportStatus::Failed;
    // The whole PDF file. Empty with pdfDataRead false when it could not be read; the caller
    // then keeps the bytes it had.
    QByteArray pdfData;
    bool pdfDataRead = false;
    // The text file to read with READtext (or directly). May name a file that does not exist;
    // it never names the text of an earlier import.
    QString textFile;
    // Why there is no text, in English, for logs and tests; "Permission Error" for CopyProtected.
    QString reason;
    // No text because the work files could not be written (a full disk): not the PDF's doing.
    bool workFilesFailed = false;
    // No text because the system refused a descriptor, a process or memory (the user's limits on
    // open files or processes): not the PDF's doing either, and read when less goes on at once,
    // it may well be had.
    bool systemShort = false;
};

// Reads the PDF (a regular file of at most inputfile::kMaxInputBytes; anything else gives no
// text), copies it into the work folder as "test.pdf" (mode 0600) and writes its "-layout" text
// to "test.txt" beside it. A PDF whose text may not be copied gives no text; outside interactive
// use it is also counted (countCopyProtected). Interactive callers get CopyProtected and tell the
// user themselves. Never shows anything; blocks the calling thread while the tools run (bounded
// by time-outs).
ImportResult OpenPDF(const QString& file, bool interactive);

// The import itself, with its work files in folder (an existing folder only this caller uses;
// "" gives the PDF's bytes and no text): touches no program-wide state, counts nothing and writes
// no log row, so imports into different folders can run on several threads at once.
ImportResult importInto(const QString& file, const QString& folder);

// What a run does with a PDF whose text may not be copied: adds 1 to Declaraties::iCOUNTfouten
// and logs an "ERROR" row for Declaraties::sCurMASK naming the file.
void countCopyProtected(const QString& file);

// The lines of textFile, without their line ends (LF, CR LF, or a CR that ends the file) and
// otherwise unchanged but for a CR inside a line, which becomes a blank (raw bytes; page ends
// keep their form feed), then deletes the file. A missing or unreadable file gives no lines;
// opened, when given, tells whether the file could be opened at all.
QList<QByteArray> READtext(const QString& textFile, bool* opened = nullptr);

} // namespace pdftext
