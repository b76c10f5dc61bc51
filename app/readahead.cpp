#include "app/readahead.h"

#include "app/outputname.h"
#include "core/doctopdf.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/memoryroom.h"
#include "core/outputahead.h"
#include "core/threadstart.h"
#include "core/workfolder.h"
#include "interpreter/pdftextimport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Enough to keep the cores busy with pdftotext; more would only hold more work files and
// outputs ahead.
constexpr int kMaxWorkers = 12;

// What a document takes while it is made is counted before as four times its PDF (the PDF, its
// Base64 in the document, and the document's growing buffer) and this much beside for the text,
// its lines and the values.
constexpr qint64 kDocumentBeside = 64 * 1024;

// The descriptors one worker may hold at once: the standard input and the two pipes of the tool
// it starts, the tool's pidfd, the PDF's work copy, the handshake with the watcher, which the
// starting child makes under the same limit, and the outputs written ahead for the two items it
// may be ahead by.
constexpr int kDescriptorsPerWorker = 10;
// What the run needs beside its workers: the database and its journal, the folders it reads and
// writes, an item it converts itself, its output and the tool of that item, and what the program
// holds anyway (the standard streams, the signal pipe, the watcher's socket).
constexpr int kDescriptorsForTheRun = 24;

// The descriptors this process holds; as many as the run's own share where that cannot be told.
int openDescriptors() {
    DIR* listing = ::opendir("/proc/self/fd");
    if (!listing)
        return kDescriptorsForTheRun;
    int count = -1; // the listing's own
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(listing);
    return std::max(count, 0);
}

std::mutex g_hookMutex;
std::function<void(const QString&, bool, bool)> g_imported;
qint64 g_documentBytes = ReadAhead::kDocumentBytes;

// Removes a work folder a worker no longer needs. One that cannot be removed now (no memory for
// the listing) goes with the work folder when the program ends.
void removeQuietly(const QString& folder) {
    try {
        Functies::DeleteEntireFolder(folder, true);
    } catch (...) {
    }
}

} // namespace

ReadAhead::Prepared::Prepared(conversion::MadeAhead made, QString folder, ReadAhead* owner)
    : m_made(std::move(made)), m_folder(std::move(folder)), m_owner(owner) {}

ReadAhead::Prepared::Prepared(Prepared&& other) noexcept
    : m_made(std::move(other.m_made)), m_folder(std::exchange(other.m_folder, QString())),
      m_owner(other.m_owner) {}

ReadAhead::Prepared::~Prepared() {
    if (!m_folder.isEmpty())
        m_owner->discard(m_folder);
}

int ReadAhead::workersTheDescriptorsAllow(int wanted) {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    const long left = long(limit.rlim_cur) - openDescriptors() - kDescriptorsForTheRun;
    return int(std::clamp<long>(left / kDescriptorsPerWorker, 0, wanted));
}

int ReadAhead::defaultWorkers() {
    // A worker spends part of each item waiting without a processor (for its tool's start, for
    // its output's sync): half as many again as there are cores keep them busy.
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores + cores / 2, 1, kMaxWorkers);
}

void ReadAhead::setImportedForTesting(
    std::function<void(const QString& path, bool document, bool output)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_imported = std::move(hook);
}

void ReadAhead::setDocumentBytesForTesting(qint64 bytes) {
    std::lock_guard lock(g_hookMutex);
    g_documentBytes = bytes;
}

namespace {

qint64 documentBytes() {
    std::lock_guard lock(g_hookMutex);
    return g_documentBytes;
}

} // namespace

ReadAhead::ReadAhead(int workers, Documents documents, std::stop_token stop)
    : m_documents(std::move(documents)), m_documentBytes(documentBytes()) {
    // Whatever leaves the constructor early leaves no worker waiting for work that never comes:
    // the members would wait for them for ever.
    auto ending = qScopeGuard([this] {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_all();
        m_workers.clear(); // joins
    });
    const int wanted = workersTheRoomAllows(workersTheDescriptorsAllow(std::max(1, workers)));
    m_workers.reserve(std::size_t(wanted));
    m_active = wanted;
    bool refused = false;
    for (int i = 0; i < wanted && !refused; ++i) {
        threadstart::Started started = threadstart::start([this, i](std::stop_token) { work(i); });
        refused = !started;
        if (started)
            m_workers.push_back(std::move(started.thread));
    }
    if (refused) {
        // What refused the thread (room for its stack, a task under the user's process limit)
        // also bounds the tools the workers start and the documents they make: the workers made
        // took all of it. Half of them go again, and leave their room to the others.
        {
            std::lock_guard lock(m_mutex);
            m_active = int(m_workers.size()) / 2;
        }
        m_work.notify_all();
        m_workers.resize(std::size_t(m_active)); // joins the others, each idle yet
    }
    m_limit = 2 * qsizetype(m_workers.size());
    m_onStop.emplace(std::move(stop), [this] {
        {
            std::lock_guard lock(m_mutex);
            m_runStopped = true;
        }
        m_done.notify_all();
    });
    ending.dismiss();
}

int ReadAhead::workersTheRoomAllows(int wanted) const {
    const qint64 limit = memoryroom::limit();
    if (limit == 0 || wanted == 0)
        return wanted;
    // The run's own item comes first: a worker gets room only beside it and beside what the
    // documents made ahead may hold.
    const qint64 room = limit - memoryroom::inUse() - memoryroom::itemNeeds(0) - m_documentBytes;
    const qint64 each = memoryroom::kThreadStack + memoryroom::itemNeeds(0);
    return int(std::clamp<qint64>(room / each, 0, wanted));
}

bool ReadAhead::roomForLocked(Job& job) {
    if (memoryroom::limit() == 0)
        return true;
    const std::optional<Identity> file = identify(job.path);
    const qint64 needs = memoryroom::itemNeeds(file ? file->size : 0);
    // Beside the run's own item, and the jobs under way as if each were at its largest.
    if (!memoryroom::fits(m_roomTaken + needs + memoryroom::itemNeeds(0)))
        return false;
    job.room = needs;
    m_roomTaken += needs;
    return true;
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    m_workers.clear(); // joins
    for (const std::shared_ptr<Job>& job : m_jobs) {
        if (!job->folder.isEmpty())
            Functies::DeleteEntireFolder(job->folder, true);
    }
    for (const QString& folder : m_removals)
        Functies::DeleteEntireFolder(folder, true);
    // The outputs written ahead are closed while what counts them is still there.
    m_jobs.clear();
}

std::optional<ReadAhead::Identity> ReadAhead::identify(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return Identity{st.st_dev, st.st_ino, qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// Only what the run would hand to the text import as it is: a regular file of a sane size that is
// no Word or OpenDocument file. Everything else is done at its turn, as without reading ahead.
bool ReadAhead::worthReadingAhead(const conversion::FolderItem& entry) {
    if (!entry.nameValid || doctopdf::isDocument(entry.path))
        return false;
    const inputfile::Examined examined = inputfile::examine(entry.path);
    return examined.kind == inputfile::Kind::Regular && examined.size <= inputfile::kMaxInputBytes;
}

void ReadAhead::dropLocked(const std::shared_ptr<Job>& job) {
    job->dropped = true;
    if (job->state != Job::State::Done)
        return; // its worker sees to it
    m_held -= std::exchange(job->held, 0);
    // Closed now, not when the last hold on the job goes: its room is free once the job is
    // dropped.
    job->made.output.reset();
    if (!job->folder.isEmpty())
        m_removals.push_back(std::exchange(job->folder, QString()));
}

void ReadAhead::discard(const QString& folder) {
    {
        std::lock_guard lock(m_mutex);
        m_removals.push_back(folder);
    }
    m_work.notify_one();
}

bool ReadAhead::reserve(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes > m_documentBytes - m_held)
        return false;
    m_held += bytes;
    return true;
}

void ReadAhead::schedule(const conversion::FolderItem& current,
                         const QList<conversion::FolderItem>& upcoming,
                         const std::function<bool(const conversion::FolderItem&)>& passOver) {
    if (m_workers.empty())
        return;
    // Only this thread adds or removes jobs, so it may look at their paths without the lock; the
    // file system is asked about new entries only (a look at each upcoming entry for every item
    // would cost the run more than the look itself is worth), and the workers need not wait.
    const auto scheduled = [this](const QString& path) {
        return std::any_of(m_jobs.cbegin(), m_jobs.cend(),
                           [&](const std::shared_ptr<Job>& j) { return j->path == path; });
    };
    // The current entry too: one the run has not seen coming (the first, or one new in the
    // folder) is read by the next free worker rather than by the run beside the workers.
    QList<conversion::FolderItem> wanted;
    if (scheduled(current.path) || worthReadingAhead(current))
        wanted << current;
    for (const conversion::FolderItem& entry : upcoming) {
        if (wanted.size() == m_limit)
            break;
        if (scheduled(entry.path) || ((!passOver || !passOver(entry)) && worthReadingAhead(entry)))
            wanted << entry;
    }
    int added = 0;
    bool removals;
    {
        std::lock_guard lock(m_mutex);
        const auto find = [this](const QString& path) {
            return std::find_if(m_jobs.begin(), m_jobs.end(),
                                [&](const std::shared_ptr<Job>& j) { return j->path == path; });
        };
        std::deque<std::shared_ptr<Job>> jobs;
        for (const conversion::FolderItem& entry : wanted) {
            if (qsizetype(jobs.size()) == m_limit)
                break;
            if (const auto it = find(entry.path); it != m_jobs.end()) {
                jobs.push_back(*it);
                m_jobs.erase(it);
            } else {
                auto job = std::make_shared<Job>();
                job->path = entry.path;
                jobs.push_back(std::move(job));
                ++added;
            }
        }
        const std::size_t before = m_removals.size();
        for (const std::shared_ptr<Job>& gone : m_jobs)
            dropLocked(gone);
        removals = m_removals.size() > before;
        m_jobs = std::move(jobs);
    }
    // One worker for each new item; waking them all would cost the run a moment for every
    // worker, on every item.
    if (removals)
        m_work.notify_all();
    else
        for (int i = 0; i < added; ++i)
            m_work.notify_one();
}

std::optional<ReadAhead::Prepared> ReadAhead::take(const conversion::FolderItem& entry) {
    std::optional<Prepared> prepared = takeMade(entry);
    // What the run converts itself must find the room it would have without reading ahead (a
    // nearly full disk): nothing read ahead stays beside it, nor is read while it imports.
    if (!prepared && worthReadingAhead(entry))
        clear();
    return prepared;
}

void ReadAhead::clear() {
    std::deque<std::shared_ptr<Job>> gone;
    std::vector<QString> removals;
    {
        std::unique_lock lock(m_mutex);
        gone = std::exchange(m_jobs, {});
        for (const std::shared_ptr<Job>& job : gone)
            dropLocked(job);
        m_done.wait(lock, [this] { return m_busy == 0; });
        removals = std::exchange(m_removals, {});
    }
    // The workers that left for want of room are gone before the run starts a tool itself: each
    // held a task under the user's process limit.
    std::vector<threadstart::Thread> left;
    while (m_workers.size() > std::size_t(activeWorkers())) {
        left.push_back(std::move(m_workers.back()));
        m_workers.pop_back();
    }
    left.clear(); // joins
    for (const QString& folder : removals)
        Functies::DeleteEntireFolder(folder, true);
}

void ReadAhead::saved() {
    m_workFilesFreed = false;
    std::lock_guard lock(m_mutex);
    m_outputsHeldBack = false;
}

int ReadAhead::activeWorkers() {
    std::lock_guard lock(m_mutex);
    return m_active;
}

bool ReadAhead::freeRoom() {
    if (!m_documents.outputs)
        return false;
    // Work files on another file system hold none of the output folder's room.
    bool dropWorkFiles = false;
    if (!m_workFilesFreed) {
        struct stat output;
        struct stat work;
        const QString workFolder = workfolder::path();
        dropWorkFiles = !workFolder.isEmpty() && ::fstat(m_documents.outputs->fd(), &output) == 0 &&
                        ::stat(QFile::encodeName(workFolder).constData(), &work) == 0 &&
                        output.st_dev == work.st_dev;
    }
    bool freed = false;
    std::vector<QString> removals;
    {
        std::unique_lock lock(m_mutex);
        // An output being written holds room as it grows, and the save tried again would find
        // it taken: the jobs that may write one are waited for (each after its tool and mask),
        // and those begun from now on write none.
        m_outputsHeldBack = true;
        // A stopped run saves nothing more worth the wait: its item gets its row at once.
        m_done.wait(lock, [this] { return m_writers == 0 || m_runStopped; });
        if (m_writers > 0)
            return false;
        m_workFilesFreed = m_workFilesFreed || dropWorkFiles;
        // Only what is done: a job under way is its worker's.
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            const std::shared_ptr<Job>& job = *it;
            if (job->state == Job::State::Done && job->made.output) {
                job->made.output.reset();
                freed = true;
            }
            if (dropWorkFiles && job->state == Job::State::Done && !job->folder.isEmpty()) {
                m_held -= std::exchange(job->held, 0);
                job->dropped = true;
                removals.push_back(std::exchange(job->folder, QString()));
                it = m_jobs.erase(it);
                continue;
            }
            ++it;
        }
    }
    // Gone before the save is tried again, not when a worker comes to it.
    for (const QString& folder : removals)
        Functies::DeleteEntireFolder(folder, true);
    return freed || !removals.empty();
}

std::optional<ReadAhead::Prepared> ReadAhead::takeMade(const conversion::FolderItem& entry) {
    std::shared_ptr<Job> job;
    {
        std::unique_lock lock(m_mutex);
        const auto it =
            std::find_if(m_jobs.begin(), m_jobs.end(),
                         [&](const std::shared_ptr<Job>& j) { return j->path == entry.path; });
        if (it == m_jobs.end())
            return std::nullopt;
        job = *it;
        // Nearest first: the next free worker takes it, if none has yet. With every worker gone
        // for want of room, none will: the run reads it itself.
        m_done.wait(lock, [&] {
            return job->state == Job::State::Done ||
                   (job->state == Job::State::Queued && m_active == 0);
        });
        m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), job));
        if (job->state != Job::State::Done)
            return std::nullopt;
        m_held -= std::exchange(job->held, 0);
    }
    conversion::MadeAhead made = std::move(job->made);
    const QString folder = std::exchange(job->folder, QString());
    const auto readAgain = [this, &folder]() -> std::optional<Prepared> {
        if (!folder.isEmpty())
            discard(folder);
        return std::nullopt;
    };
    // A file changed since it was read is read again at its turn, and so is one whose work files
    // could not be written: the other items read ahead may have taken the room it needed.
    if (!job->usable || identify(entry.path) != job->identity)
        return readAgain();
    // Without its document, the PDF's bytes waited in the work copy rather than in memory.
    if (!made.document && made.import.pdfDataRead) {
        inputfile::ReadResult copy = inputfile::readRegular(QDir(folder).filePath("test.pdf"));
        if (!copy.ok)
            return readAgain();
        made.import.pdfData = std::move(copy.data);
    }
    return Prepared(std::move(made), folder, this);
}

QString ReadAhead::newFolder() {
    const QString work = workfolder::path();
    if (work.isEmpty())
        return QString();
    qint64 n;
    {
        std::lock_guard lock(m_mutex);
        n = ++m_folders;
    }
    const QString folder = QDir(work).filePath(QStringLiteral("ahead-%1").arg(n));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return QString();
    return folder;
}

void ReadAhead::prepare(Job& job) {
    QString folder;
    try {
        folder = newFolder();
        if (folder.isEmpty())
            return;
        makeIn(job, folder);
    } catch (...) {
        // Out of memory, say: the run converts the item at its turn, and counts what fails there.
        job.usable = false;
        job.made = {};
    }
    if (job.usable && !job.made.document)
        job.folder = folder;
    else if (!folder.isEmpty())
        removeQuietly(folder);
}

void ReadAhead::makeIn(Job& job, const QString& folder) {
    const std::optional<Identity> before = identify(job.path);
    pdftext::ImportResult import = pdftext::importInto(job.path, folder);
    job.usable =
        before && identify(job.path) == before && !import.workFilesFailed && !import.systemShort;
    job.identity = before;
    const qint64 counted = 4 * qint64(import.pdfData.size()) + kDocumentBeside;
    if (job.usable && reserve(counted)) {
        qint64 held = 0;
        // Counted as what it holds once made; as nothing where it was not made.
        const auto settle = qScopeGuard([&] {
            std::lock_guard lock(m_mutex);
            m_held += held - counted;
            job.held = held;
        });
        bool cut = false;
        conversion::Document document =
            conversion::makeDocument(import, m_documents.commands, [this, &job, &cut] {
                cut = m_stopping || m_runStopped || job.dropped;
                return !cut;
            });
        if (!m_documents.keepPdf)
            document.pdfData.clear();
        // A mask cut short answers as if its command lines had run out: no document.
        if (!cut) {
            held = document.xml.size() + document.pdfData.size();
            job.made.document = std::move(document);
        }
    }
    // A document holds its PDF's bytes where it needs them; without one they wait in the work
    // copy.
    import.pdfData.clear();
    job.made.import = std::move(import);
    if (job.made.document)
        writeOutput(job);
}

void ReadAhead::writeOutput(Job& job) {
    const conversion::Document& document = *job.made.document;
    // Only an answer the run writes as an output; the rest get their rows at their turn.
    if (!m_documents.outputs || !job.mayWrite || m_noUnnamedFiles || m_stopping || job.dropped ||
        document.xml.isEmpty() || document.xml.startsWith("**"))
        return;
    const outputname::OutputName name =
        outputname::outputFilePath(*m_documents.outputs, document.invoiceNumber);
    if (!name.ok())
        return;
    // One descriptor for each item the run may be ahead by; a file for a document held only.
    if (m_outputsOpen.fetch_add(1) >= m_limit) {
        --m_outputsOpen;
        return;
    }
    std::shared_ptr<OutputAhead> output(
        new OutputAhead(*m_documents.outputs, name.fileName, document.xml),
        [this](OutputAhead* closing) {
            delete closing;
            --m_outputsOpen;
        });
    // A full disk, say: the run writes the output itself at its turn, and says what fails then.
    if (!output->isOpen()) {
        if (output->error() == newfile::kNoUnnamedFiles)
            m_noUnnamedFiles = true;
        return;
    }
    job.made.output = std::move(output);
}

void ReadAhead::work(int index) {
    for (;;) {
        std::shared_ptr<Job> job;
        QString removal;
        {
            std::unique_lock lock(m_mutex);
            const auto leaving = [this, index] { return m_stopping || index >= m_active; };
            m_work.wait(lock, [this, &job, &removal, &leaving] {
                if (leaving())
                    return true;
                if (!m_removals.empty()) {
                    removal = m_removals.back();
                    m_removals.pop_back();
                    return true;
                }
                const auto it =
                    std::find_if(m_jobs.begin(), m_jobs.end(), [](const std::shared_ptr<Job>& j) {
                        return j->state == Job::State::Queued;
                    });
                if (it == m_jobs.end())
                    return false;
                // Under a limit on the address space: without room for it beside the jobs under
                // way, it waits for one of them to end; with none under way, the room is not
                // there for a worker at all, and one leaves. The run reads the item at its turn.
                if (!roomForLocked(**it)) {
                    if (m_roomTaken == 0 && m_active > 0) {
                        --m_active;
                        m_work.notify_all();
                        m_done.notify_all();
                    }
                    return leaving();
                }
                job = *it;
                return true;
            });
            if (leaving() && removal.isEmpty())
                return;
            if (job) {
                job->state = Job::State::Running;
                job->mayWrite = !m_outputsHeldBack;
                m_writers += job->mayWrite;
            }
            ++m_busy;
        }
        // Done with this job once a dropped job's files are gone too.
        const auto finished = qScopeGuard([this] {
            {
                std::lock_guard lock(m_mutex);
                --m_busy;
            }
            m_done.notify_all();
        });
        if (!removal.isEmpty()) {
            removeQuietly(removal);
            continue;
        }

        prepare(*job);
        // Once it is done the run may take what was made at any moment.
        const bool document = job->made.document.has_value();
        const bool output = job->made.output != nullptr;

        bool dropped;
        QString folder;
        {
            std::lock_guard lock(m_mutex);
            job->state = Job::State::Done;
            m_writers -= job->mayWrite;
            // Its room is free for the others, which may wait for it.
            if (job->room > 0) {
                m_roomTaken -= std::exchange(job->room, 0);
                m_work.notify_all();
            }
            // Its tool found no room (open files, processes) though no other tool of the process
            // ran: the workers hold what the tools need. One of them leaves, and the run, which
            // reads the item itself, has its room.
            if (job->made.import.systemShort && m_active > 0) {
                --m_active;
                m_work.notify_all();
            }
            dropped = job->dropped;
            if (dropped) {
                m_held -= std::exchange(job->held, 0);
                job->made.output.reset();
                folder = std::exchange(job->folder, QString());
            }
        }
        m_done.notify_all();
        if (dropped) {
            if (!folder.isEmpty())
                removeQuietly(folder);
            continue;
        }
        std::function<void(const QString&, bool, bool)> hook;
        {
            std::lock_guard lock(g_hookMutex);
            hook = g_imported;
        }
        if (hook)
            hook(job->path, document, output);
    }
}
