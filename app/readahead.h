#pragma once

// Reading the text of a folder run's next items while the current one converts, and making their
// documents. Almost all of a run's time is pdftotext, one process per invoice; a few workers run
// it for the items that come next, each in a folder of its own inside the process's work folder,
// run the mask over the text (conversion::makeDocument), write the output into the run's output
// folder without a name and sync it (core/outputahead.h), and remove the work files they no
// longer need. What follows (judging the answer, naming the output or mailing it, the rows and
// counts) stays with the run, in item order. The workers touch no program-wide state and write no
// row: what was made ahead only counts when its item's turn comes, and is used then only if the
// file is still the one that was read.

#include "app/conversion.h"
#include "core/threadstart.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <sys/types.h>
#include <thread>
#include <vector>

class ReadAhead {
public:
    // What was made ahead for one item. Its work files (kept only where its document was not
    // made) go to the workers to be removed when it goes; it must go before its ReadAhead.
    class Prepared {
    public:
        ~Prepared();
        Prepared(Prepared&& other) noexcept;
        Prepared& operator=(Prepared&&) = delete;
        Prepared(const Prepared&) = delete;
        Prepared& operator=(const Prepared&) = delete;

        const conversion::MadeAhead& made() const { return m_made; }

    private:
        friend class ReadAhead;
        Prepared(conversion::MadeAhead made, QString folder, ReadAhead* owner);

        conversion::MadeAhead m_made;
        QString m_folder;
        ReadAhead* m_owner;
    };

    // The documents the workers make: with the run's command lines; the PDF is kept beside the
    // document only where keepPdf says it goes along (a mail with the PDF attached). outputs, when
    // given, is the folder the run writes the outputs into, under names from the invoice numbers:
    // each document's output is written there ahead. None where the run mails its results or
    // writes one file the user named.
    struct Documents {
        QStringList commands;
        bool keepPdf = false;
        std::optional<OutputFolder> outputs;
    };

    // The memory the documents made ahead may take at once, those being made included (counted
    // as four times their PDF's size, held as what they are). An item whose document does not
    // fit is read ahead as text alone, and the run makes its document at its turn: a run of large
    // PDFs holds about what it would if no document were made ahead. An output is written ahead
    // only for a document held, so the outputs written ahead take at most as much on disk, and
    // hold at most one descriptor for each item the run may be ahead by.
    static constexpr qint64 kDocumentBytes = qint64(2) << 20;

    // workers threads (at least 1), with at most twice as many items waiting to be taken. Fewer
    // where the process's open-files limit leaves no room for their tools and outputs, or where
    // the system makes no more threads (then half as many as it made, which leaves the others'
    // room to their tools and documents); none at all in the end, which workers() tells.
    // Under a limit on the address space, only as many as its room allows beside the run's own
    // item, and a worker takes an item only while the room it needs is there (else it leaves,
    // and the run reads the item at its turn). A stop of the run (stop) cuts short the masks
    // under way and what waits for them.
    ReadAhead(int workers, Documents documents, std::stop_token stop = {});
    // Ends the workers, each after the item under way (a mask under way is cut short), and
    // removes every work file.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The run is at current; upcoming are the entries that follow it, in order. What was made
    // for entries that are neither is dropped (they left the folder), and work starts for the
    // current and upcoming entries worth reading ahead, nearest first, as far as the limit allows.
    // passOver, when given, names upcoming entries that are no items (the run's own outputs); it
    // is asked about entries not yet read ahead only.
    void schedule(const conversion::FolderItem& current,
                  const QList<conversion::FolderItem>& upcoming,
                  const std::function<bool(const conversion::FolderItem&)>& passOver = {});

    // What was made ahead for entry, when its work files could be written and its file is still
    // the one that was read (same file, size, modification and status change time); waits for
    // work under way on it. Otherwise the run converts the entry itself, at once and alone: all
    // that was made or is under way is dropped first.
    std::optional<Prepared> take(const conversion::FolderItem& entry);

    // Drops everything made ahead and what it holds on disk, waiting for the work under way, and
    // removes every work file.
    void clear();

    // For a save that found no room: closes the outputs written ahead, which hold room on the
    // output folder's file system, those being written included (it waits for them), and writes
    // no more ahead until a save succeeds (saved()); where the work files share that file
    // system, drops what keeps work files (to be read again), once until then: on a full disk
    // every save fails, and what was read ahead would otherwise be read again for each item.
    // What was made ahead in memory stays. True when it freed anything.
    bool freeRoom();
    // A save succeeded: the disk had room again.
    void saved();

    // The threads it reads ahead on; with none, the run reads each item at its turn.
    int workers() const { return int(m_workers.size()); }

    // Half as many again as there are cores, never more than a small fixed number.
    static int defaultWorkers();

    // For tests only: called on a worker with the path of every item it finished, whether it
    // made the item's document too, and whether it wrote the item's output.
    static void setImportedForTesting(
        std::function<void(const QString& path, bool document, bool output)> hook);
    // For tests only: the memory documents made ahead may take (kDocumentBytes unless set; 0: no
    // document is made ahead, the text alone is read).
    static void setDocumentBytesForTesting(qint64 bytes);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        // A freed inode number is handed out again, and a file's time can be set back; no one can
        // set the status change time, so a file written anew under an old number differs there.
        qint64 changedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Job {
        QString path;
        enum class State { Queued, Running, Done } state = State::Queued;
        // No longer wanted: a mask under way on it ends, and its worker removes its files.
        std::atomic<bool> dropped = false;
        // When Done: whether what was made may be used at the item's turn (its work files could
        // be written and its file did not change while it was read).
        bool usable = false;
        conversion::MadeAhead made;
        QString folder;  // its work files, kept where its document was not made; "" otherwise
        qint64 held = 0; // counted against the documents' memory
        // Begun while outputs were written ahead: it may write one. Set when it starts.
        bool mayWrite = false;
        // The address space counted for it while it is under way (under a limit only).
        qint64 room = 0;
        std::optional<Identity> identity; // of the file as read
    };

    static std::optional<Identity> identify(const QString& path);
    // What was made ahead for entry, when it can be used.
    std::optional<Prepared> takeMade(const conversion::FolderItem& entry);
    static bool worthReadingAhead(const conversion::FolderItem& entry);
    // As many of wanted workers as the open-files limit leaves room for.
    static int workersTheDescriptorsAllow(int wanted);
    // As many of wanted workers as the address space leaves room for, beside the run's own item
    // and the documents made ahead.
    int workersTheRoomAllows(int wanted) const;
    // Whether the room job's item needs is there now, beside what the jobs under way may take;
    // counts it with theirs when it is. m_mutex held.
    bool roomForLocked(Job& job);
    // The worker with this index; it ends once the index is no longer among the active ones.
    void work(int index);
    int activeWorkers();
    // Reads job's text into a new folder and makes its document, as far as may be; keeps the
    // folder only where the run needs its files.
    void prepare(Job& job);
    void makeIn(Job& job, const QString& folder);
    // Writes the output of job's document ahead, where it can.
    void writeOutput(Job& job);
    QString newFolder();
    // Takes job out of the work; its files go to the workers. m_mutex held.
    void dropLocked(const std::shared_ptr<Job>& job);
    // Hands folder to the workers to be removed.
    void discard(const QString& folder);
    // Counts bytes against the documents' memory when they fit; false otherwise.
    bool reserve(qint64 bytes);

    qsizetype m_limit = 0; // set once, with the workers
    const Documents m_documents;
    const qint64 m_documentBytes;
    // Outputs written ahead and not yet closed, each with its descriptor; at most m_limit.
    std::atomic<int> m_outputsOpen = 0;
    // Set once the output folder's file system made no file without a name.
    std::atomic<bool> m_noUnnamedFiles = false;
    // The work files were dropped for room since the last save that succeeded. The run's thread
    // only.
    bool m_workFilesFreed = false;
    std::mutex m_mutex;
    // The workers wait on m_work for something to do, the run on m_done for work to end: a new
    // item wakes one worker, not every thread.
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Job>> m_jobs; // not taken yet, nearest item first
    std::vector<QString> m_removals;         // work folders no longer needed
    std::atomic<bool> m_stopping = false;
    // The run was stopped: masks under way are cut short, and a save waits for none.
    std::atomic<bool> m_runStopped = false;
    // Address space counted for the jobs under way (under a limit only).
    qint64 m_roomTaken = 0;
    int m_active = 0; // the workers with a lower index stay
    int m_busy = 0;   // jobs and removals a worker is on, dropped ones included
    // A save found no room since the last one that succeeded: jobs begun now write no output.
    bool m_outputsHeldBack = false;
    int m_writers = 0; // jobs under way that may write an output
    qint64 m_held = 0; // bytes of the documents made or being made, not yet taken
    qint64 m_folders = 0;
    std::vector<threadstart::Thread> m_workers;
    // Last: it may call in at once, and goes first.
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};
