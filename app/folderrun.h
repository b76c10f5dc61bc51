#pragma once

// The worker of a folder run: converts the items of one folder, one after another, on a thread of
// its own. It never touches a window: it publishes the number of the item done last in
// Declaraties::iTRcount and, when it has ended for whatever reason, sets Declaraties::bTRklaar
// (release order). The window's timer polls both.

#include "app/conversion.h"
#include "core/busyguard.h"

#include <QString>
#include <functional>
#include <optional>
#include <thread>

struct FolderRunInput {
    conversion::Snapshot snapshot; // what every item is converted with
    QString inputFolder;           // fTRDIR: read anew before every item
    QString workFolder;            // fTemp: deleted at the end when multiple is set
    bool multiple = false;         // bMultiple
    qint64 mailSleepMs = 0;        // pause after each item in e-mail mode
    // The run's "FINISH" log row, given the final error count; written by the worker once all
    // items are done (not when the run is stopped), so the window's event loop never waits for
    // the database. Empty: no row.
    std::function<QString(qint64 errors)> finishRow;
};

class FolderRun {
public:
    FolderRun() = default;
    ~FolderRun() { stop(); }
    FolderRun(const FolderRun&) = delete;
    FolderRun& operator=(const FolderRun&) = delete;

    // Starts the worker; token is held until finish() or stop(). bTRklaar must be false.
    void start(FolderRunInput input, busy::BusyToken token);
    // True from start() until finish() or stop().
    bool active() const { return m_thread.joinable(); }
    // After bTRklaar: waits for the thread (it has ended or is ending) and gives the busy guard
    // back.
    void finish();
    // Asks the run to end after its current item, waits for it and gives the busy guard back.
    void stop();

    // The items of folder in name order: files and sub-folders, hidden ones too; devices, pipes
    // and sockets are left out, since reading one could block the run for ever.
    static QStringList folderItems(const QString& folder);

private:
    std::jthread m_thread;
    std::optional<busy::BusyToken> m_token;
};
