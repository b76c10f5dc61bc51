#include "app/folderconversion.h"

#include "app/folderwalk.h"
#include "core/Declaraties.h"
#include "core/settingsstore.h"

#include <QFileInfo>
#include <mutex>

namespace folderconversion {

namespace {

std::mutex g_hookMutex;
std::function<void(qint64, std::stop_token)> g_betweenItems;

conversion::Result convertOne(const conversion::FolderItem& entry, qint64 item,
                              const Request& request) {
    try {
        return conversion::convertFolderItem(entry, item, request.bBatch, request.bNaarmap,
                                             request.snapshot);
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

} // namespace

Summary run(const Request& request, std::stop_token stop) {
    std::function<void(qint64, std::stop_token)> betweenItems;
    {
        std::lock_guard lock(g_hookMutex);
        betweenItems = g_betweenItems;
    }
    Summary summary;
    FolderWalk walk(request.folder);
    for (;;) {
        const std::optional<conversion::FolderItem> entry = walk.next();
        if (!entry)
            break;
        if (stop.stop_requested()) {
            summary.stopped = true;
            break;
        }
        const qint64 item = ++summary.items;
        const conversion::Result r = convertOne(*entry, item, request);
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

void setBetweenItemsForTesting(std::function<void(qint64 done, std::stop_token stop)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_betweenItems = std::move(hook);
}

} // namespace folderconversion
