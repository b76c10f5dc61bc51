#pragma once

// The command-line batch mode: converting one file into one XML file, or every item of a folder
// into XML files in an output folder, without a window, a display or any question to the user.
// It runs after start-up (startup::run) and sends no e-mail.

#include "app/commandline.h"

#include <QString>
#include <stop_token>

namespace batchmode {

// The process's exit codes.
enum ExitCode : int {
    kAllConverted = 0,    // every item converted (also: an empty input folder)
    kNotAllConverted = 1, // at least one item failed; its "ERROR" row is in the log
    kUsage = 2,           // no batch request: the command line or the mask does not make one
    kMissingFolder = 3,   // folder form: the input or output folder does not exist
    kStartupFailed = 4,   // start-up could not prepare, open or read the settings database
    // Stopped by a signal (SIGINT, SIGTERM, SIGHUP): the program then ends by that signal, which
    // a shell reports as 128 + its number; the code itself only where raising it did not end it.
    kStoppedBase = 128,
};

struct Outcome {
    // False when the request turned out to be none: the mask ID names no stored mask or a mask
    // without command lines. The program then goes on as without a request (sCurMASK keeps the
    // ID, sGetCom stays empty).
    bool handled = false;
    int exitCode = kAllConverted;
    // One line for stderr, without control characters; "" when every item converted.
    QString message;
    qint64 items = 0;     // items handed to the conversion
    qint64 converted = 0; // of those, converted
    // Stopped: the items it had still to take (the folder form: as the folder stood then, its own
    // outputs left out; the file form: 1 when its file was not read).
    qint64 left = 0;
    // False when the count of left was cut short by the end of the stop's budget.
    bool leftComplete = true;
    // Stop was requested before the run ended: it went no further than the item under way and
    // wrote its "FINISH" row that says it was stopped. The exit code is the caller's to choose.
    bool stopped = false;
};

// Carries out request (form File or Folder): loads its mask quietly into sCurMASK and sGetCom,
// sets fNaarmap to its target, then converts. Changes neither iTRcount nor bEmail, writes no
// "FINISH" row and does not reset iCOUNTfouten. Folder items are taken as the window's folder run
// takes them (app/folderconversion.h): in name order, continued by name, every entry alike; each
// goes through the Word-to-PDF step first. The file form's input is item 1. Once stop is
// requested no further item is started; a run stopped so does write a "FINISH" row, in the form
// of a stopped window run ("2 of 10 files / 0 errors / stopped / from: file to: file / <mask>").
Outcome run(const commandline::BatchRequest& request, std::stop_token stop = {});

// The one-line usage, without a line end.
QString usageLine();

} // namespace batchmode
