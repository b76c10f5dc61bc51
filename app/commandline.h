#pragma once

// Recognising a batch request on the command line: an input, a mask ID and an output target,
// marked by " -m " and either " -o " (one output file) or " -f " (an output folder).

#include <QString>
#include <QStringList>

namespace commandline {

enum class BatchForm {
    None,   // no batch request: the program starts its window
    File,   // input file, mask ID, output file
    Folder, // input folder, mask ID, output folder
};

struct BatchRequest {
    BatchForm form = BatchForm::None;
    QString input;  // trimmed; may be empty in the file form (the driver reports it)
    QString maskId; // trimmed; never empty unless form is None
    QString target; // trimmed output file or folder; may be empty (the driver reports it)
    // False when the input was given in bytes that are not UTF-8: input then shows what can be
    // shown of its name but cannot open it.
    bool inputNameValid = true;
    // The same for the target: an output file or folder that cannot be spelled cannot be written
    // under its own name.
    bool targetNameValid = true;
    // Why markers that were present did not make a request; empty when there was no " -m "
    // at all or when the request is valid. For a usage message, not for logic.
    QString whyNone;

    bool isBatch() const { return form != BatchForm::None; }
};

// The cleaned command line: the arguments after the program's own path, each preceded by one
// blank (the blank that separated them from the program's path), with every double quote
// removed. "" when there are no arguments.
QString sArgumenten(const QStringList& argumentsWithoutProgram);

// Splits a cleaned command line into a request. Markers match case-sensitively and only their
// first occurrence counts; the file form wins when both " -o " and " -f " follow " -m ".
BatchRequest parseCleaned(const QString& cleaned);

// parseCleaned(sArgumenten(argumentsWithoutProgram)).
BatchRequest parseBatchRequest(const QStringList& argumentsWithoutProgram);

// parseBatchRequest of the arguments as the system hands them over, each read as UTF-8; marks an
// input and a target written with bytes that are not UTF-8 (inputNameValid, targetNameValid).
BatchRequest parseArguments(const QList<QByteArray>& argumentsWithoutProgram);

} // namespace commandline
