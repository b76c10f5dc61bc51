#include "app/batchmode.h"

#include "app/conversion.h"
#include "app/folderconversion.h"
#include "app/folderrun.h"
#include "app/maskstore.h"
#include "core/Declaraties.h"
#include "core/caught.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/memoryroom.h"
#include "core/settingsstore.h"

#include <QFileInfo>

namespace batchmode {

namespace {

// File names can hold line breaks; the message must stay one line.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

Outcome finished(int exitCode, const QString& message) {
    Outcome o;
    o.handled = true;
    o.exitCode = exitCode;
    o.message = oneLine(message);
    return o;
}

QString whyNotConverted(const conversion::Result& r, const QString& file) {
    if (!r.reason.isEmpty())
        return r.reason;
    return QStringLiteral("the mask gave no result for ") + QFileInfo(file).fileName();
}

Outcome runFile(const commandline::BatchRequest& request, const conversion::Snapshot& snapshot,
                std::stop_token stop) {
    if (stop.stop_requested()) {
        Outcome o = finished(kNotAllConverted, QStringLiteral("the input was not read"));
        o.left = 1;
        return o;
    }
    // A name that cannot be spelled cannot be opened: refused as the folder form refuses one.
    if (!request.inputNameValid) {
        const conversion::Result r =
            conversion::refuseItem(request.input, 1, QStringLiteral("Invalid file name"),
                                   QStringLiteral("the name is not valid UTF-8"), snapshot);
        Outcome o = finished(kNotAllConverted, QStringLiteral("not converted: ") + r.reason);
        o.items = 1;
        return o;
    }
    // Written under the name Qt can spell, the output would land beside the one named, where two
    // such names would write one file.
    if (!request.targetNameValid) {
        const conversion::Result r = conversion::refuseItem(
            request.input, 1, QStringLiteral("Invalid file name"),
            QStringLiteral("output file name is not valid UTF-8: ") + request.target, snapshot);
        Outcome o = finished(kNotAllConverted, QStringLiteral("not converted: ") + r.reason);
        o.items = 1;
        return o;
    }
    // A missing input is still handed to the conversion, which logs it as a document without
    // an invoice number; the exit code and the message say what really happened.
    const inputfile::Kind kind = inputfile::examine(request.input).kind;
    const bool inputExists = kind != inputfile::Kind::Missing;
    conversion::Result r;
    // Under a limit on memory: room held back for the row of an item that does not fit, and no
    // item begun without its room (a refused allocation cannot be caught everywhere).
    memoryroom::Reserve& reserve = memoryroom::reserve();
    reserve.retake();
    try {
        if (!conversion::roomFor(request.input))
            throw conversion::OutOfMemory();
        r = conversion::convertItem(request.input, 1, true, false, snapshot);
    } catch (...) {
        // A document too large for a limit on memory, say: a failure of its own, with its row.
        reserve.giveBack();
        r = conversion::refuseItem(request.input, 1, QStringLiteral("Conversion failed"),
                                   caught::cause(), snapshot);
    }
    Outcome o;
    if (kind == inputfile::Kind::Folder && !r.converted())
        o = finished(kNotAllConverted,
                     QStringLiteral("the input is a folder, not a file: ") + request.input +
                         QStringLiteral(" (-o converts one file; every item of a folder is "
                                        "converted with -f <output folder>)"));
    else if (!inputExists)
        o = finished(kNotAllConverted, QStringLiteral("input file not found: ") +
                                           (request.input.isEmpty() ? QStringLiteral("(none given)")
                                                                    : request.input));
    else if (!r.converted())
        o = finished(kNotAllConverted,
                     QStringLiteral("not converted: ") + whyNotConverted(r, request.input));
    else
        o = finished(kAllConverted, QString());
    o.items = 1;
    o.converted = r.converted() ? 1 : 0;
    return o;
}

Outcome runFolder(const commandline::BatchRequest& request, const conversion::Snapshot& snapshot,
                  std::stop_token stop) {
    if (!request.inputNameValid)
        return finished(kMissingFolder,
                        QStringLiteral("input folder name is not valid UTF-8: ") + request.input);
    if (!request.targetNameValid)
        return finished(kMissingFolder,
                        QStringLiteral("output folder name is not valid UTF-8: ") + request.target);
    // A file given where a folder belongs exists all right: "not found" would send the user
    // looking for it.
    if (const QFileInfo input(request.input);
        !request.input.isEmpty() && input.exists() && !input.isDir())
        return finished(kMissingFolder,
                        QStringLiteral("the input is a file, not a folder: ") + request.input +
                            QStringLiteral(" (-f converts every item of an input folder; one "
                                           "file is converted with -o <output file>)"));
    if (request.input.isEmpty() || !QFileInfo(request.input).isDir())
        return finished(
            kMissingFolder,
            QStringLiteral("input folder not found: ") +
                (request.input.isEmpty() ? QStringLiteral("(none given)") : request.input));
    if (const QFileInfo output(request.target);
        !request.target.isEmpty() && output.exists() && !output.isDir())
        return finished(kMissingFolder,
                        QStringLiteral("the output is a file, not a folder: ") + request.target +
                            QStringLiteral(" (-f writes one XML file per item into an output "
                                           "folder; one file is converted with -o <output file>)"));
    if (request.target.isEmpty() || !QFileInfo(request.target).isDir())
        return finished(
            kMissingFolder,
            QStringLiteral("output folder not found: ") +
                (request.target.isEmpty() ? QStringLiteral("(none given)") : request.target));

    QString firstFailure;
    folderconversion::Request folderRun;
    folderRun.folder = request.input;
    folderRun.snapshot = snapshot;
    folderRun.bBatch = true;
    folderRun.bNaarmap = true;
    folderRun.countLeft = true;
    folderRun.itemDone = [&firstFailure](qint64, const conversion::FolderItem& entry,
                                         const conversion::Result& r) {
        if (!r.converted() && firstFailure.isEmpty())
            firstFailure = whyNotConverted(r, entry.path);
    };
    // The outputs' folder is synced once, before the run says how it went.
    Functies::FolderSyncBatch outputs;
    const folderconversion::Summary done = folderconversion::run(folderRun, stop);
    const qint64 items = done.items;
    const qint64 converted = done.converted;

    // Outputs whose names may not survive a power cut are a failure of the run like any other:
    // it gets its row, and the items that failed are still counted.
    QString unsynced;
    if (QString why; !outputs.flush(&why)) {
        unsynced = QStringLiteral("the output folder cannot be synced: ") + why;
        folderconversion::logUnsynced(snapshot.maskId, why);
    }
    QString message;
    if (stop.stop_requested())
        message = QStringLiteral("%1 items taken, %2 converted").arg(items).arg(converted);
    else if (converted != items)
        message = QStringLiteral("%1 of %2 items not converted, the first: %3")
                      .arg(items - converted)
                      .arg(items)
                      .arg(firstFailure);
    // A folder that could not be read to its end is no run that converted everything, however
    // many of the items it did take were converted.
    if (!done.failure.isEmpty()) {
        const QString unread = QStringLiteral("the input folder cannot be read to its end: ") +
                               folderconversion::logUnread(snapshot.maskId, request.input, done);
        message = message.isEmpty() ? unread : unread + QStringLiteral("; ") + message;
    }
    // An output folder that took no file any more ended the run: what it did not convert is told
    // before the failures of the items it did take.
    if (!done.outputFailure.isEmpty()) {
        const QString unwritten =
            QStringLiteral("the output folder cannot be written: ") +
            folderconversion::logUnwritten(snapshot.maskId, request.target, done);
        message = message.isEmpty() ? unwritten : unwritten + QStringLiteral("; ") + message;
    }
    // So does a run that could not go on (a limit on memory).
    if (!done.interruption.isEmpty()) {
        const QString ended =
            QStringLiteral("the run ended early: ") +
            folderconversion::logInterrupted(snapshot.maskId, request.input, done);
        message = message.isEmpty() ? ended : ended + QStringLiteral("; ") + message;
    }
    if (!unsynced.isEmpty())
        message = message.isEmpty() ? unsynced : message + QStringLiteral("; ") + unsynced;
    Outcome o = finished(message.isEmpty() ? kAllConverted : kNotAllConverted, message);
    o.items = items;
    o.converted = converted;
    o.left = done.left;
    o.leftComplete = done.leftComplete;
    return o;
}

} // namespace

QString usageLine() {
    return QStringLiteral("usage: brunvelt <input file> -m <mask ID> -o <output file> | "
                          "brunvelt <input folder> -m <mask ID> -f <output folder>");
}

Outcome run(const commandline::BatchRequest& request, std::stop_token stop) {
    if (!request.isBatch() || request.maskId.isEmpty())
        return Outcome{};

    const maskstore::MaskSelection mask = maskstore::MaskSelected(request.maskId);
    if (!mask.readError.isEmpty())
        return finished(kStartupFailed, mask.readError);
    if (Declaraties::sGetCom.isEmpty()) {
        Outcome o;
        o.message =
            oneLine(!mask.databaseOpened
                        ? QStringLiteral("the settings database cannot be opened")
                        : QStringLiteral("no stored mask with command lines has the ID \"%1\"")
                              .arg(request.maskId));
        return o;
    }

    Declaraties::fNaarmap = request.target;
    conversion::Snapshot snapshot = conversion::takeSnapshot();
    snapshot.email = false; // a batch run writes files, whatever the settings say

    const bool file = request.form == commandline::BatchForm::File;
    Outcome o = file ? runFile(request, snapshot, stop) : runFolder(request, snapshot, stop);
    o.stopped = stop.stop_requested();
    // Counted as the window's runs count: the items taken of those and the ones still to take.
    if (o.stopped)
        Functies::ADDlog(
            QStringLiteral("FINISH"), snapshot.maskId,
            FolderRun::stoppedRow(o.items, o.items + o.left, Declaraties::iCOUNTfouten.load(),
                                  QStringLiteral("from: file to: file / ") +
                                      (mask.header ? mask.maskLabel() : request.maskId),
                                  o.leftComplete));
    return o;
}

} // namespace batchmode
