#include "app/folderconversion.h"

#include "app/folderwalk.h"
#include "app/readahead.h"
#include "core/Declaraties.h"
#include "core/settingsstore.h"

#include <QFileInfo>
#include <mutex>
#include <set>

namespace folderconversion {

namespace {

std::mutex g_hookMutex;
std::function<void(qint64, std::stop_token)> g_betweenItems;
int g_workers = -1;

conversion::Result convertOne(const conversion::FolderItem& entry, qint64 item,
                              const Request& request, const pdftext::ImportResult* imported) {
    try {
        return conversion::convertFolderItem(entry, item, request.bBatch, request.bNaarmap,
                                             request.snapshot, imported);
    } catch (...) {
        // Nothing may end the run early or go uncounted.
        const QString row = QStringLiteral("Conversion failed / file %1 / %2")
                                .arg(item)
                                .arg(QFileInfo(entry.path).fileName());
        ++Declaraties::iCOUNTfouten;
        Functies::ADDlog(QStringLiteral("ERROR"), request.snapshot.maskId, row);
        conversion::Result r;
        r.outcome = conversion::Outcome::Failed;
        r.reason = row;
        return r;
    }
}

// The outputs a run has written. The output folder may be the input folder, under its own name or
// another (a link to it): there the run's outputs sort among its items, and are not invoices of the
// user's. They are known by what they are, not by their names, so a file others add meanwhile is
// still taken along, whatever it is called.
class OwnOutputs {
public:
    void add(const conversion::Result& r) {
        if (r.written)
            m_written.insert(*r.written);
    }
    bool contains(const conversion::FolderItem& entry) const {
        if (m_written.empty() || !entry.nameValid)
            return false;
        const std::optional<FileVersion> now = versionOf(entry.path);
        return now && m_written.contains(*now);
    }
    QList<conversion::FolderItem> without(QList<conversion::FolderItem> entries) const {
        entries.removeIf([this](const conversion::FolderItem& e) { return contains(e); });
        return entries;
    }

private:
    std::set<FileVersion> m_written;
};

} // namespace

void logUnsynced(const QString& maskId, const QString& why) {
    ++Declaraties::iCOUNTfouten;
    Functies::ADDlog(QStringLiteral("ERROR"), maskId,
                     QStringLiteral("Cannot sync folder / ") + why);
}

Summary run(const Request& request, std::stop_token stop) {
    std::function<void(qint64, std::stop_token)> betweenItems;
    int workers;
    {
        std::lock_guard lock(g_hookMutex);
        betweenItems = g_betweenItems;
        workers = g_workers < 0 ? ReadAhead::defaultWorkers() : g_workers;
    }
    // Ended (and its work files gone) before the run returns, also when it is stopped.
    std::optional<ReadAhead> ahead;
    if (workers > 0)
        ahead.emplace(workers);
    Summary summary;
    OwnOutputs outputs;
    FolderWalk walk(request.folder);
    for (;;) {
        if (request.reachable && !request.reachable()) {
            summary.lost = true;
            break;
        }
        const std::optional<conversion::FolderItem> entry = walk.next();
        if (!entry)
            break;
        if (outputs.contains(*entry))
            continue;
        if (stop.stop_requested()) {
            summary.stopped = true;
            if (request.countLeft) {
                // This entry and every later one the run would have taken.
                summary.left = 1;
                while (const std::optional<conversion::FolderItem> later = walk.next())
                    if (!outputs.contains(*later))
                        ++summary.left;
            }
            break;
        }
        const qint64 item = ++summary.items;
        if (ahead)
            ahead->schedule(*entry, outputs.without(walk.upcoming(4 * qsizetype(workers))));
        std::optional<ReadAhead::Prepared> prepared =
            ahead ? ahead->take(*entry) : std::optional<ReadAhead::Prepared>();
        const conversion::Result r =
            convertOne(*entry, item, request, prepared ? &prepared->import() : nullptr);
        prepared.reset();
        outputs.add(r);
        if (r.converted())
            ++summary.converted;
        if (request.itemDone)
            request.itemDone(item, *entry, r);
        if (betweenItems)
            betweenItems(item, stop);
    }
    return summary;
}

qint64 countItems(const QString& folder) {
    return FolderWalk::listNow(folder).size();
}

void setReadAheadWorkersForTesting(int workers) {
    std::lock_guard lock(g_hookMutex);
    g_workers = workers;
}

void setBetweenItemsForTesting(std::function<void(qint64 done, std::stop_token stop)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_betweenItems = std::move(hook);
}

} // namespace folderconversion
