#pragma once

// Converting every item of an input folder in the folder walk's order, the same for the batch mode
// and the window's folder run: item n of the run is "file n" in its rows, and every entry is
// either converted or counted with its row. The outputs the run writes itself are no items, also
// where the output folder is the input folder (by another name, too): they are known by what they
// are (core/fileidentity.h), so files that others add meanwhile are still taken along. The text
// of the next items is read ahead and their documents are made on a few workers (app/readahead.h);
// judging each answer, writing or mailing it, the rows and the counts happen in item order on the
// run's own thread, so the results cannot be told from those of a run that reads each item at its
// turn.
//
// The output folder is held open from the run's start as well (core/outputfolder.h): every output
// goes into the folder the run began with. A folder that can take no file any more (removed, made
// read-only, no longer writable) ends the run at once: the item whose output it refused and the
// items after it are not converted, and are counted in one row (logUnwritten) rather than each in
// its own.

#include "app/conversion.h"

#include <QString>
#include <functional>
#include <stop_token>

namespace folderconversion {

struct Request {
    QString folder;
    conversion::Snapshot snapshot;
    bool bBatch = false;
    bool bNaarmap = false;
    // Called on the run's thread after each item, with its number (1, 2, ...), the entry and
    // what became of it, before the next item is looked up.
    std::function<void(qint64 item, const conversion::FolderItem& entry,
                       const conversion::Result& result)>
        itemDone;
    // Asked on the run's thread before each item is looked up: false ends the run there, with
    // Summary::lost set. Empty: the folder is always there.
    std::function<bool()> reachable;
    // A run stopped while items were left counts them (Summary::left) in the listing the walk
    // holds; costs a look at each, within the stop's budget.
    bool countLeft = false;
};

struct Summary {
    qint64 items = 0;     // items handed to the conversion
    qint64 converted = 0; // of those, converted
    // True when the run ended because stop was requested, before it had seen the folder's end.
    bool stopped = false;
    // When stopped and Request::countLeft: the items the run had still to take, as the folder
    // stood then (the entries after the last one taken, the run's own outputs left out).
    qint64 left = 0;
    // False when the count of left was cut short by the end of the stop's budget: there were
    // at least that many.
    bool leftComplete = true;
    // True when reachable() said no; the run ended there, before the items left.
    bool lost = false;
    // Why the folder could not be read to its end, in English ("Input/output error"); "" when the
    // run read it to its end or was stopped. The run ended there: what the folder held past that
    // point is unknown.
    QString failure;
    // With failure: the entries of the last listing the run had of the folder that it had not
    // taken (its own outputs left out); at least that many when unreadComplete is false.
    qint64 unread = 0;
    bool unreadComplete = true;
    // With failure: false when the folder was never read at all (it could not be opened or
    // listed), so that what it held is unknown.
    bool listed = true;
    // Why the output folder took no file any more, in English ("Read-only file system", "the
    // folder was removed"); "" when it took every output it was given. The run ended there.
    QString outputFailure;
    // With outputFailure: the items not converted for it, none of them among items: the one whose
    // output the folder refused (or that was next when the folder was found removed) and the
    // entries of the last listing after it (the run's own outputs left out); at least that many
    // when unwrittenComplete is false.
    qint64 unwritten = 0;
    bool unwrittenComplete = true;
    // Why the run could not go on, in English ("out of memory"): what a limit of the machine or a
    // service refused it outside any one item's conversion; "" otherwise. The run ended there.
    QString interruption;
    // With interruption: the items not converted for it, none of them among items: the one at
    // hand when its conversion had not begun, and the entries of the last listing after it (the
    // run's own outputs left out); at least that many when interruptedComplete is false.
    qint64 interrupted = 0;
    bool interruptedComplete = true;
};

// Converts the items of request.folder until there are no more or stop is requested (looked at
// before every item; the item under way is finished first).
Summary run(const Request& request, std::stop_token stop = {});

// Counts and logs a run that could not read its folder to its end (summary.failure set): the
// entries it did not take are invoices not converted, each counted, and the run counts as failed
// even with none. Gives the row's text after its kind ("<folder>: <why>; N entries ...").
QString logUnread(const QString& maskId, const QString& folder, const Summary& summary);

// Counts and logs a run whose output folder took no file any more (summary.outputFailure set):
// each item not converted for it is counted, and the run counts as failed even with none. Gives
// the row's text after its kind ("<folder>: <why>; N items not converted").
QString logUnwritten(const QString& maskId, const QString& folder, const Summary& summary);

// Counts and logs a run that could not go on (summary.interruption set): each item not converted
// for it is counted, and the run counts as failed even with none. Gives the row's text after its
// kind ("<folder>: <why>; N items not converted").
QString logInterrupted(const QString& maskId, const QString& folder, const Summary& summary);

// Counts and logs an outputs' folder that could not be synced at the end of a run (why: the
// folder and the reason), as the failure of the run it is.
void logUnsynced(const QString& maskId, const QString& why);

// The number of entries of folder now: the items a run started now would meet, unless the folder
// changes meanwhile.
qint64 countItems(const QString& folder);

// For tests only: the number of workers that read ahead (0: none, each item is read at its turn;
// below 0: as many as ReadAhead::defaultWorkers).
void setReadAheadWorkersForTesting(int workers);

// For tests only: how long a count of the items left at a stop may go on once the stop's budget
// is spent (250 ms unless set).
void setCountAloneForTesting(qint64 ms);

// For tests only: called on the run's thread between two items, after itemDone, with the number
// of items done and the run's stop token. Empty: none.
void setBetweenItemsForTesting(std::function<void(qint64 done, std::stop_token stop)> hook);

// For tests only: called on the run's thread as each attempt at an item begins (attempt 1, and 2
// for an item tried again on its own), before anything of it is read; what it throws is met as
// the conversion's own. Empty: none.
void setItemAttemptForTesting(std::function<void(qint64 item, int attempt)> hook);

} // namespace folderconversion
