#include "app/folderrun.h"

#include "app/folderconversion.h"
#include "app/pagecut.h"
#include "core/Declaraties.h"
#include "core/caught.h"
#include "core/filefunctions.h"
#include "core/processrunner.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/stoprequest.h"
#include "core/threadstart.h"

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

// Counts the pages from item first to the run's last as failures, in one row with why.
void logNotConverted(const FolderRunInput& in, qint64 first, const QString& why) {
    Declaraties::iCOUNTfouten += in.total - first + 1;
    const QString items = first == in.total
                              ? QStringLiteral("file %1").arg(first)
                              : QStringLiteral("files %1-%2").arg(first).arg(in.total);
    const QString source = in.source.isEmpty() ? QString() : QStringLiteral(" / ") + in.source;
    Functies::ADDlog(QStringLiteral("ERROR"), in.snapshot.maskId,
                     QStringLiteral("Cannot read page / ") + items + source +
                         QStringLiteral(": not converted, ") + why);
}

void work(std::stop_token stop, const FolderRunInput& in, FolderRunOutcome& outcome) {
    // The log rows of the run share one connection: each open pays the key derivation.
    const settingsdb::RunConnection runConnection;
    Functies::LostLogRows lost;
    lost.add(in.lostRows, in.lostReason);

    folderconversion::Request request;
    request.folder = in.pages ? in.pages->path() : in.inputFolder;
    request.snapshot = in.snapshot;
    request.countLeft = !in.pages;
    QString unreachable;
    if (in.pages)
        request.reachable = [&] {
            unreachable = in.pages->lost();
            return unreachable.isEmpty();
        };
    request.itemDone = [&](qint64 item, const conversion::FolderItem&, const conversion::Result&) {
        Declaraties::iTRcount.store(item);
        if (in.snapshot.email)
            pause(stop, in.mailSleepMs);
    };
    // The outputs' folder is synced once, before the FINISH row tells how the run went.
    Functies::FolderSyncBatch outputs;
    const folderconversion::Summary summary = folderconversion::run(request, stop);
    if (QString why; !outputs.flush(&why))
        folderconversion::logUnsynced(in.snapshot.maskId, why);
    // The items an output folder that took no file any more left unconverted, in one row; and
    // those of a run that could not go on.
    if (!summary.outputFailure.isEmpty())
        folderconversion::logUnwritten(in.snapshot.maskId, in.snapshot.target, summary);
    if (!summary.interruption.isEmpty())
        folderconversion::logInterrupted(in.snapshot.maskId, request.folder, summary);

    if (in.pages) {
        // Every page the run did not get to is an invoice not converted: counted, so that the
        // FINISH row cannot read as if the cut had made fewer pages.
        const qint64 accounted = summary.items + summary.unwritten + summary.interrupted;
        if (!summary.stopped && accounted < in.total)
            logNotConverted(in, accounted + 1,
                            summary.lost ? unreachable
                            : !summary.failure.isEmpty()
                                ? QStringLiteral("the folder of the pages cannot be read: ") +
                                      summary.failure
                                : QStringLiteral("gone from the folder of the pages"));
        // A run stopped by the program's end leaves the page files it did not get to for a
        // process of their own, so the program ends without waiting for them.
        in.pages->remove(stop);
    }
    // The entries of a folder that could not be read to its end are invoices not converted.
    if (!in.pages && !summary.failure.isEmpty())
        folderconversion::logUnread(in.snapshot.maskId, in.inputFolder, summary);
    // Told to stop during its last item is stopped too: that item may have been cut short.
    const bool stopped = summary.stopped || stop.stop_requested();
    const qint64 total = in.pages ? in.total
                                  : summary.items + summary.left + summary.unread +
                                        summary.unwritten + summary.interrupted;
    if (!in.rowTail.isEmpty()) {
        const qint64 errors = Declaraties::iCOUNTfouten.load();
        Functies::ADDlog(QStringLiteral("FINISH"), in.snapshot.maskId,
                         stopped ? FolderRun::stoppedRow(
                                       summary.items, total, errors, in.rowTail,
                                       summary.leftComplete && summary.unreadComplete &&
                                           summary.unwrittenComplete && summary.interruptedComplete)
                                 : FolderRun::finishRow(total, errors, in.rowTail));
    }
    outcome = {summary.items, total, stopped, lost.count(), lost.reason()};
}

} // namespace

QString FolderRun::finishRow(qint64 total, qint64 errors, const QString& tail) {
    return QString::number(total) + QStringLiteral(" files / ") + QString::number(errors) +
           QStringLiteral(" errors / ") + tail;
}

QString FolderRun::stoppedRow(qint64 done, qint64 total, qint64 errors, const QString& tail,
                              bool totalKnown) {
    // A count cut short before it came past the files taken knows nothing of the rest.
    const QString files = totalKnown ? QStringLiteral("%1 of %2 files").arg(done).arg(total)
                          : total > done
                              ? QStringLiteral("%1 of at least %2 files").arg(done).arg(total)
                              : QStringLiteral("%1 files taken, the rest not counted").arg(done);
    return files + QStringLiteral(" / ") + QString::number(errors) +
           QStringLiteral(" errors / stopped / ") + tail;
}

QString FolderRun::start(FolderRunInput input, busy::BusyToken token) {
    stop();
    m_outcome = {};
    threadstart::Started started =
        threadstart::start([this, in = std::move(input)](std::stop_token stop) {
            DoneFlag done;
            // Stopped only when the program ends: its last rows wait no longer than then.
            const stoprequest::BoundAtStop bounded(stop);
            try {
                work(std::move(stop), in, m_outcome);
            } catch (...) {
                // What the run meets outside its items (they count their own failures, and so
                // does the run what it could not convert), its rows say, not the program's end.
                const QString cause = caught::cause();
                try {
                    ++Declaraties::iCOUNTfouten;
                    Functies::ADDlog(QStringLiteral("ERROR"), in.snapshot.maskId,
                                     QStringLiteral("Run ended early / ") + in.inputFolder +
                                         QStringLiteral(": ") + cause);
                    if (!in.rowTail.isEmpty())
                        Functies::ADDlog(QStringLiteral("FINISH"), in.snapshot.maskId,
                                         finishRow(Declaraties::iTRcount.load(),
                                                   Declaraties::iCOUNTfouten.load(), in.rowTail));
                } catch (...) {
                }
                m_outcome.done = m_outcome.total = Declaraties::iTRcount.load();
            }
        });
    if (!started)
        return started.refused;
    m_token.emplace(std::move(token));
    m_thread = std::move(started.thread);
    return QString();
}

void FolderRun::finish() {
    if (m_thread.joinable())
        m_thread.join();
    m_token.reset();
}

void FolderRun::stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        // Stopped only when the program ends: the item under way and the texts read ahead are
        // cut short rather than waited for, and nothing new is started.
        const processrunner::Stopping ending;
        m_thread.join();
    }
    m_token.reset();
}
