#pragma once

// The worker of the window's folder run: converts the items of one folder, one after another, on
// a thread of its own, as the batch mode does (app/folderconversion.h). It never touches a
// window: it publishes the number of the item done last in Declaraties::iTRcount and, when it
// has ended for whatever reason, sets Declaraties::bTRklaar (release order). The window's timer
// polls both. The run's closing row is written by the worker, so the window's event loop never
// waits for the database.

#include "app/conversion.h"
#include "core/busyguard.h"
#include "core/threadstart.h"

#include <QString>
#include <memory>
#include <optional>
#include <thread>

namespace pagecut {
class Pages;
}

struct FolderRunInput {
    conversion::Snapshot snapshot; // what every item is converted with
    QString inputFolder;           // fTRDIR
    // bMultiple: the page files of a multi-invoice PDF, walked, read and removed at the end
    // through this folder held since the cut, never through inputFolder's name. Null otherwise.
    std::shared_ptr<pagecut::Pages> pages;
    QString source;         // with pages: the name of the PDF they were cut from, for the rows
    qint64 mailSleepMs = 0; // pause after each item in e-mail mode
    // With pages: their number, the "files" of the closing row (a page gone from their folder is
    // an item not converted). A folder run counts the items it takes instead.
    qint64 total = 0;
    // What the closing row says after the error count: "from: ... to: ... / <mask>". Empty: the
    // run writes no closing row.
    QString rowTail;
    // Log rows of the run already lost before the worker starts (the cut of a multi-invoice PDF).
    qint64 lostRows = 0;
    QString lostReason;
};

// What a run came to; valid once the worker has been joined (finish() or stop()).
struct FolderRunOutcome {
    qint64 done = 0; // items converted or counted
    // The "files" of the closing row: the items the run took (its own outputs that it met in
    // the folder are none), and when it was stopped those it had still to take; with pages,
    // their number.
    qint64 total = 0;
    bool stopped = false; // ended by stop() before its closing row
    qint64 lostRows = 0;  // log rows of the run that could not be written
    QString lostReason;   // why the first of them was lost
};

class FolderRun {
public:
    FolderRun() = default;
    ~FolderRun() { stop(); }
    FolderRun(const FolderRun&) = delete;
    FolderRun& operator=(const FolderRun&) = delete;

    // Starts the worker; token is held until finish() or stop(). bTRklaar must be false. Where
    // the system makes no thread (a limit on memory or processes), nothing starts, the token is
    // given back and the answer says why, in English; "" otherwise.
    QString start(FolderRunInput input, busy::BusyToken token);
    // True from start() until finish() or stop().
    bool active() const { return m_thread.joinable(); }
    // After bTRklaar: waits for the thread (it has ended or is ending) and gives the busy guard
    // back.
    void finish();
    // Asks the run to end after its current item, waits for it and gives the busy guard back.
    // The tools of the item under way and of the items read ahead are ended after a moment's
    // grace (processrunner::Stopping), and none is started meanwhile. A run stopped so writes a
    // closing row that says so.
    void stop();
    const FolderRunOutcome& outcome() const { return m_outcome; }

    // The closing row of a run of total items with errors failures, and the row of a run stopped
    // after done of them ("3 of 40 files / ..."; "3 of at least 40 files / ..." when totalKnown
    // is false: the count of what was left was cut short; "3 files taken, the rest not counted /
    // ..." when it was cut short before it counted any).
    static QString finishRow(qint64 total, qint64 errors, const QString& tail);
    static QString stoppedRow(qint64 done, qint64 total, qint64 errors, const QString& tail,
                              bool totalKnown = true);

private:
    threadstart::Thread m_thread;
    std::optional<busy::BusyToken> m_token;
    FolderRunOutcome m_outcome;
};
