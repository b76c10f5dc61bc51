#pragma once

// Reading the text of a folder run's next items while the current one converts. Almost all of a
// run's time is pdftotext, one process per invoice; a few workers run it for the items that come
// next, each in a folder of its own inside the process's work folder, while everything after the
// import (the mask, the document, writing or mailing, the rows and counts) stays with the run, in
// item order. The workers touch no program-wide state and write no row: an import read ahead only
// counts when its item's turn comes, and is used then only if the file is still the one that was
// read.

#include "app/conversion.h"
#include "interpreter/pdftextimport.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <vector>

class ReadAhead {
public:
    // An import made ahead for one item, with its work files; they go when it goes.
    class Prepared {
    public:
        Prepared(pdftext::ImportResult import, QString folder);
        ~Prepared();
        Prepared(Prepared&& other) noexcept;
        Prepared& operator=(Prepared&&) = delete;
        Prepared(const Prepared&) = delete;
        Prepared& operator=(const Prepared&) = delete;

        const pdftext::ImportResult& import() const { return m_import; }

    private:
        pdftext::ImportResult m_import;
        QString m_folder;
    };

    // workers threads (at least 1), with at most twice as many imports waiting to be taken.
    explicit ReadAhead(int workers);
    // Ends the workers, each after the import under way, and removes every work file.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The run is at current; upcoming are the entries that follow it, in order. Imports of
    // entries that are neither are dropped (they left the folder), and imports start for the
    // current and upcoming entries worth reading ahead, nearest first, as far as the limit allows.
    void schedule(const conversion::FolderItem& current,
                  const QList<conversion::FolderItem>& upcoming);

    // The import made ahead for entry, when there is one whose work files could be written and
    // its file is still the one that was read (same file, size, modification and status change
    // time); waits for an import under way. Otherwise the run imports the entry itself, at once and
    // alone: every import made or under way is dropped first.
    std::optional<Prepared> take(const conversion::FolderItem& entry);

    // About the number of cores, never more than a small fixed number.
    static int defaultWorkers();

    // For tests only: called on a worker with the path of every import it finished.
    static void setImportedForTesting(std::function<void(const QString& path)> hook);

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
        bool dropped = false; // no longer wanted: its worker removes its files when done
        QString folder;
        pdftext::ImportResult result;
        std::optional<Identity> identity; // of the file as read; none when it changed meanwhile
    };

    static std::optional<Identity> identify(const QString& path);
    // The import made ahead for entry, when it can be used.
    std::optional<Prepared> takeMade(const conversion::FolderItem& entry);
    // Drops every import, waiting for those under way, and removes their work files.
    void clear();
    static bool worthReadingAhead(const conversion::FolderItem& entry);
    void work();
    QString newFolder();
    // Takes job out of the queue; returns a folder to remove now, if any. m_mutex held.
    QString dropLocked(const std::shared_ptr<Job>& job);

    const qsizetype m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Job>> m_jobs; // not taken yet, nearest item first
    bool m_stopping = false;
    int m_busy = 0; // jobs a worker is on, dropped ones included
    qint64 m_folders = 0;
    std::vector<std::jthread> m_workers;
};
