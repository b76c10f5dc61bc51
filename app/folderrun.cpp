#include "app/folderrun.h"

#include "app/folderlisting.h"
#include "core/Declaraties.h"
#include "core/filefunctions.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"

#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Sets bTRklaar when the worker leaves its body by any path, so the timer always closes the run.
struct DoneFlag {
    ~DoneFlag() { Declaraties::bTRklaar.store(true, std::memory_order_release); }
};

// Sleeps up to ms, or until a stop is requested.
void pause(std::stop_token stop, qint64 ms) {
    if (ms <= 0)
        return;
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

void convertOne(const QString& item, const conversion::Snapshot& snapshot) {
    try {
        conversion::convertItem(item, false, false, snapshot);
    } catch (...) {
        // Nothing may end the run early or go uncounted.
        ++Declaraties::iCOUNTfouten;
        Functies::ADDlog(QStringLiteral("ERROR"), snapshot.maskId,
                         QStringLiteral("Conversion failed / file %1 / %2")
                             .arg(Declaraties::iTRcount.load() + 1)
                             .arg(QFileInfo(item).fileName()));
    }
}

void work(std::stop_token stop, const FolderRunInput& in) {
    DoneFlag done;
    // The log rows of the run share one connection: each open pays the key derivation.
    const settingsdb::RunConnection runConnection;
    // Looked at again before every item: items written into the folder meanwhile are taken along.
    FolderListing listing(in.inputFolder);
    // The outputs' folder is synced once, before the FINISH row tells how the run went.
    Functies::FolderSyncBatch outputs;
    for (qint64 i = 1; !stop.stop_requested(); ++i) {
        const QStringList& items = listing.items();
        if (i > items.size())
            break;
        convertOne(items.at(i - 1), in.snapshot);
        Declaraties::iTRcount.store(i);
        if (in.snapshot.email)
            pause(stop, in.mailSleepMs);
    }
    if (QString why; !outputs.flush(&why)) {
        ++Declaraties::iCOUNTfouten;
        Functies::ADDlog(QStringLiteral("ERROR"), in.snapshot.maskId,
                         QStringLiteral("Cannot sync folder / ") + why);
    }
    if (in.multiple)
        Functies::DeleteEntireFolder(in.workFolder, false);
    if (!stop.stop_requested() && in.finishRow)
        Functies::ADDlog(QStringLiteral("FINISH"), in.snapshot.maskId,
                         in.finishRow(Declaraties::iCOUNTfouten.load()));
}

} // namespace

QStringList FolderRun::folderItems(const QString& folder) {
    return FolderListing::listNow(folder);
}

void FolderRun::start(FolderRunInput input, busy::BusyToken token) {
    stop();
    m_token.emplace(std::move(token));
    m_thread =
        std::jthread([in = std::move(input)](std::stop_token stop) { work(std::move(stop), in); });
}

void FolderRun::finish() {
    if (m_thread.joinable())
        m_thread.join();
    m_token.reset();
}

void FolderRun::stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    m_token.reset();
}
