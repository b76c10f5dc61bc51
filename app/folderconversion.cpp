#include "app/folderconversion.h"

#include "app/folderwalk.h"
#include "app/readahead.h"
#include "core/Declaraties.h"
#include "core/caught.h"
#include "core/memoryroom.h"
#include "core/settingsstore.h"
#include "core/stoprequest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <set>

namespace folderconversion {

namespace {

std::mutex g_hookMutex;
std::function<void(qint64, std::stop_token)> g_betweenItems;
std::function<void(qint64, int)> g_itemAttempt;
int g_workers = -1;
// What a count of the items left may take once the stop's budget is spent.
qint64 g_countAloneMs = 250;

const QString kOutOfMemory = QStringLiteral("out of memory");

// One item, at its first attempt or (2) tried again on its own; *outOfMemory set (and no row
// written) where an allocation was refused before anything of it was delivered, so that it may
// be tried again with more room.
conversion::Result convertOne(const conversion::FolderItem& entry, qint64 item,
                              const Request& request, const conversion::Snapshot& snapshot,
                              const conversion::MadeAhead* ahead, int attempt, bool* outOfMemory) {
    *outOfMemory = false;
    // A failure counted and logged on the way cannot be tried again without a second row.
    const qint64 failuresBefore = Declaraties::iCOUNTfouten;
    try {
        std::function<void(qint64, int)> hook;
        {
            std::lock_guard lock(g_hookMutex);
            hook = g_itemAttempt;
        }
        if (hook)
            hook(item, attempt);
        return conversion::convertFolderItem(entry, item, request.bBatch, request.bNaarmap,
                                             snapshot, ahead);
    } catch (const conversion::OutOfMemory&) {
        if (Declaraties::iCOUNTfouten == failuresBefore) {
            *outOfMemory = true;
            return conversion::Result();
        }
        return conversion::refuseItem(entry.path, item, QStringLiteral("Conversion failed"),
                                      kOutOfMemory, snapshot);
    } catch (...) {
        // Nothing may end the run early or go uncounted: a large document under a limit on
        // memory, say.
        return conversion::refuseItem(entry.path, item, QStringLiteral("Conversion failed"),
                                      caught::cause(), snapshot);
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

private:
    std::set<FileVersion> m_written;
};

} // namespace

QString logUnread(const QString& maskId, const QString& folder, const Summary& summary) {
    const QString entries = summary.unread == 1 ? QStringLiteral("1 entry")
                                                : QStringLiteral("%1 entries").arg(summary.unread);
    QString text = folder + QStringLiteral(": ") + summary.failure;
    if (summary.listed)
        text += QStringLiteral("; ") +
                (summary.unreadComplete ? QString() : QStringLiteral("at least ")) + entries +
                QStringLiteral(" of its last listing not taken");
    Declaraties::iCOUNTfouten += std::max<qint64>(1, summary.unread);
    Functies::ADDlog(QStringLiteral("ERROR"), maskId,
                     QStringLiteral("Cannot read folder / ") + text);
    return text;
}

namespace {

// "<folder>: <why>; N items not converted", counted and logged under kind.
QString logNotConverted(const QString& maskId, const QString& kind, const QString& folder,
                        const QString& why, qint64 count, bool complete) {
    const QString items =
        count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
    const QString text = folder + QStringLiteral(": ") + why + QStringLiteral("; ") +
                         (complete ? QString() : QStringLiteral("at least ")) + items +
                         QStringLiteral(" not converted");
    Declaraties::iCOUNTfouten += std::max<qint64>(1, count);
    Functies::ADDlog(QStringLiteral("ERROR"), maskId, kind + QStringLiteral(" / ") + text);
    return text;
}

} // namespace

QString logUnwritten(const QString& maskId, const QString& folder, const Summary& summary) {
    return logNotConverted(maskId, QStringLiteral("Cannot write folder"), folder,
                           summary.outputFailure, summary.unwritten, summary.unwrittenComplete);
}

QString logInterrupted(const QString& maskId, const QString& folder, const Summary& summary) {
    return logNotConverted(maskId, QStringLiteral("Run ended early"), folder, summary.interruption,
                           summary.interrupted, summary.interruptedComplete);
}

void logUnsynced(const QString& maskId, const QString& why) {
    ++Declaraties::iCOUNTfouten;
    Functies::ADDlog(QStringLiteral("ERROR"), maskId,
                     QStringLiteral("Cannot sync folder / ") + why);
}

Summary run(const Request& request, std::stop_token stop) {
    std::function<void(qint64, std::stop_token)> betweenItems;
    int workers;
    qint64 countAloneMs;
    {
        std::lock_guard lock(g_hookMutex);
        betweenItems = g_betweenItems;
        workers = g_workers < 0 ? ReadAhead::defaultWorkers() : g_workers;
        countAloneMs = g_countAloneMs;
    }
    // The output folder is the one there is when the run begins, whatever its name leads to later.
    conversion::Snapshot snapshot = request.snapshot;
    const bool intoFolder = !snapshot.email && (!request.bBatch || request.bNaarmap);
    if (intoFolder && !snapshot.outputFolder)
        snapshot.outputFolder.emplace(snapshot.target);
    FolderWalk walk(request.folder);
    // Ended (and its work files and outputs written ahead gone) before the run returns, also when
    // it is stopped, and before the walk lets go of the folder its workers read through.
    // Under a limit on memory, the room for the rows and the last line of a run that meets its
    // edge is held back before anything else takes it.
    memoryroom::Reserve& reserve = memoryroom::reserve();
    reserve.retake();
    std::optional<ReadAhead> ahead;
    if (workers > 0) {
        try {
            ahead.emplace(workers,
                          ReadAhead::Documents{snapshot.commands,
                                               snapshot.email && snapshot.attachPdf,
                                               intoFolder ? snapshot.outputFolder : std::nullopt},
                          stop);
        } catch (...) {
            // No memory for it: each item is read at its turn.
        }
        // Where the system made no thread for it, the same.
        if (ahead && ahead->workers() == 0)
            ahead.reset();
        if (ahead)
            snapshot.freeAhead = [&ahead] { return ahead && ahead->freeRoom(); };
    }
    // Everything read ahead lets go of its room for the item at hand, and from then on each item
    // is read at its turn: under a limit on memory the workers took what the run itself needs.
    const auto readEachAtItsTurn = [&] {
        snapshot.freeAhead = {};
        ahead.reset();
    };
    Summary summary;
    OwnOutputs outputs;
    const auto ownOutput = [&outputs](const conversion::FolderItem& e) {
        return outputs.contains(e);
    };
    // The items the run had still to take when it stopped: taken (the entry it had just met, or
    // none) and every later one, each file once, as the folder holds them then. The walk lists
    // nothing more while the program is to end; the count reads a folder that changed since the
    // walk's last listing once, and takes no longer than the stop's budget; cut short there, it
    // says so.
    const auto stopAt = [&](qint64 taken) {
        summary.stopped = true;
        if (!request.countLeft)
            return;
        // Counting is no wait for others: when the item under way or its rows have spent the
        // budget, it still has a moment of its own, which an ordinary folder never needs more of.
        QElapsedTimer counting;
        counting.start();
        const FolderWalk::Count later = walk.countFollowing(ownOutput, [&counting, countAloneMs] {
            return counting.elapsed() >= countAloneMs && stoprequest::waitsOver();
        });
        summary.left = taken + later.entries;
        summary.leftComplete = later.complete;
    };
    // The output folder takes no file any more: the item at hand and every later one are not
    // converted. Only a program that is ending cuts their count short.
    const auto unwritable = [&](const QString& why) {
        summary.outputFailure = why;
        const FolderWalk::Count later = walk.countFollowing(
            ownOutput, [&stop] { return stop.stop_requested() && stoprequest::waitsOver(); });
        summary.unwritten = 1 + later.entries;
        summary.unwrittenComplete = later.complete;
    };
    // The item taken whose conversion has not begun: where the run cannot go on, it is one of
    // those not converted.
    bool atHand = false;
    try {
        for (;;) {
            if (request.reachable && !request.reachable()) {
                summary.lost = true;
                break;
            }
            // Before a look at the folder: once the program is to end, it lists nothing more.
            if (stop.stop_requested() && walk.listings() > 0) {
                stopAt(0);
                break;
            }
            const std::optional<conversion::FolderItem> entry = walk.next();
            if (!entry) {
                if (!walk.failure().isEmpty()) {
                    summary.failure = walk.failure();
                    summary.listed = walk.listings() > 0;
                    // Only a program that is ending cuts this count short.
                    const FolderWalk::Count unread = walk.countFollowing(ownOutput, [&stop] {
                        return stop.stop_requested() && stoprequest::waitsOver();
                    });
                    summary.unread = unread.entries;
                    summary.unreadComplete = unread.complete;
                }
                break;
            }
            if (outputs.contains(*entry))
                continue;
            if (stop.stop_requested()) {
                stopAt(1);
                break;
            }
            // A folder removed meanwhile is known before the item is read.
            if (const QString lost =
                    snapshot.outputFolder ? snapshot.outputFolder->lost() : QString();
                !lost.isEmpty()) {
                unwritable(lost);
                break;
            }
            const qint64 item = ++summary.items;
            atHand = true;
            if (ahead)
                ahead->schedule(*entry, walk.upcoming(4 * qsizetype(workers)), ownOutput);
            std::optional<ReadAhead::Prepared> prepared =
                ahead ? ahead->take(*entry) : std::optional<ReadAhead::Prepared>();
            // Under a limit on memory an item is begun only where its room is there: a refused
            // allocation cannot be caught everywhere (Qt's containers, some of its inline code).
            // The workers' room comes first, then what is held back.
            bool outOfMemory = false;
            if (!prepared && !conversion::roomFor(entry->path)) {
                readEachAtItsTurn();
                outOfMemory = !conversion::roomFor(entry->path);
            }
            conversion::Result r;
            if (!outOfMemory)
                r = convertOne(*entry, item, request, snapshot,
                               prepared ? &prepared->made() : nullptr, 1, &outOfMemory);
            if (outOfMemory) {
                // Once more on its own, with all the room the run can give it.
                prepared.reset();
                readEachAtItsTurn();
                reserve.giveBack();
                if (conversion::roomFor(entry->path))
                    r = convertOne(*entry, item, request, snapshot, nullptr, 2, &outOfMemory);
                if (outOfMemory)
                    r = conversion::refuseItem(entry->path, item,
                                               QStringLiteral("Conversion failed"), kOutOfMemory,
                                               snapshot);
                reserve.retake();
            }
            atHand = false;
            prepared.reset();
            if (!r.folderRefused.isEmpty()) {
                // Counted with the items left, in the row for them all.
                summary.items = item - 1;
                unwritable(r.folderRefused);
                break;
            }
            outputs.add(r);
            if (r.converted()) {
                ++summary.converted;
                if (ahead)
                    ahead->saved();
            }
            if (request.itemDone)
                request.itemDone(item, *entry, r);
            if (betweenItems)
                betweenItems(item, stop);
        }
    } catch (...) {
        // An allocation refused under a limit on memory, say, outside any one item's conversion
        // (which counts its own failures): the run ends here with a row for what it did not
        // convert, rather than the program with none.
        readEachAtItsTurn();
        reserve.giveBack();
        summary.interruption = caught::cause();
        if (atHand)
            --summary.items;
        summary.interrupted = atHand ? 1 : 0;
        try {
            const FolderWalk::Count later = walk.countFollowing(
                ownOutput, [&stop] { return stop.stop_requested() && stoprequest::waitsOver(); });
            summary.interrupted += later.entries;
            summary.interruptedComplete = later.complete;
        } catch (...) {
            summary.interruptedComplete = false;
        }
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

void setCountAloneForTesting(qint64 ms) {
    std::lock_guard lock(g_hookMutex);
    g_countAloneMs = ms;
}

void setBetweenItemsForTesting(std::function<void(qint64 done, std::stop_token stop)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_betweenItems = std::move(hook);
}

void setItemAttemptForTesting(std::function<void(qint64 item, int attempt)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_itemAttempt = std::move(hook);
}

} // namespace folderconversion
