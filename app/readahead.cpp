#include "app/readahead.h"

#include "core/doctopdf.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/workfolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Enough to keep the cores busy with pdftotext; more would only hold more work files.
constexpr int kMaxWorkers = 8;

std::mutex g_hookMutex;
std::function<void(const QString&)> g_imported;

} // namespace

ReadAhead::Prepared::Prepared(pdftext::ImportResult import, QString folder)
    : m_import(std::move(import)), m_folder(std::move(folder)) {}

ReadAhead::Prepared::Prepared(Prepared&& other) noexcept
    : m_import(std::move(other.m_import)), m_folder(std::exchange(other.m_folder, QString())) {}

ReadAhead::Prepared::~Prepared() {
    if (!m_folder.isEmpty())
        Functies::DeleteEntireFolder(m_folder, true);
}

int ReadAhead::defaultWorkers() {
    return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxWorkers);
}

void ReadAhead::setImportedForTesting(std::function<void(const QString& path)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_imported = std::move(hook);
}

ReadAhead::ReadAhead(int workers) : m_limit(2 * std::max(1, workers)) {
    for (int i = 0; i < std::max(1, workers); ++i)
        m_workers.emplace_back([this] { work(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_workers.clear(); // joins
    for (const std::shared_ptr<Job>& job : m_jobs) {
        if (!job->folder.isEmpty())
            Functies::DeleteEntireFolder(job->folder, true);
    }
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

QString ReadAhead::dropLocked(const std::shared_ptr<Job>& job) {
    if (job->state == Job::State::Running) {
        job->dropped = true;
        return QString();
    }
    return job->folder;
}

void ReadAhead::schedule(const conversion::FolderItem& current,
                         const QList<conversion::FolderItem>& upcoming) {
    // Only this thread adds or removes jobs, so it may look at their paths without the lock; the
    // file system is asked about new entries only, and the workers need not wait for it.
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
        if (scheduled(entry.path) || worthReadingAhead(entry))
            wanted << entry;
    }
    QStringList dropFolders;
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
            }
        }
        for (const std::shared_ptr<Job>& gone : m_jobs) {
            const QString folder = dropLocked(gone);
            if (!folder.isEmpty())
                dropFolders << folder;
        }
        m_jobs = std::move(jobs);
    }
    m_changed.notify_all();
    for (const QString& folder : dropFolders)
        Functies::DeleteEntireFolder(folder, true);
}

std::optional<ReadAhead::Prepared> ReadAhead::take(const conversion::FolderItem& entry) {
    std::optional<Prepared> prepared = takeMade(entry);
    // What the run imports itself must find the room it would have without reading ahead (a
    // nearly full disk): nothing read ahead stays beside it, nor is read while it imports.
    if (!prepared && worthReadingAhead(entry))
        clear();
    return prepared;
}

void ReadAhead::clear() {
    std::deque<std::shared_ptr<Job>> gone;
    {
        std::unique_lock lock(m_mutex);
        gone = std::exchange(m_jobs, {});
        m_changed.wait(lock, [this] { return m_busy == 0; });
    }
    for (const std::shared_ptr<Job>& job : gone) {
        if (!job->folder.isEmpty())
            Functies::DeleteEntireFolder(job->folder, true);
    }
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
        // Nearest first: the next free worker takes it, if none has yet.
        m_changed.wait(lock, [&] { return job->state == Job::State::Done; });
        m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), job));
    }
    pdftext::ImportResult import = std::move(job->result);
    const QString folder = job->folder;
    const auto readAgain = [&folder]() -> std::optional<Prepared> {
        if (!folder.isEmpty())
            Functies::DeleteEntireFolder(folder, true);
        return std::nullopt;
    };
    // A file changed since it was read is read again at its turn, and so is one whose work files
    // could not be written: the other imports may have taken the room it needed.
    if (folder.isEmpty() || import.workFilesFailed || !job->identity ||
        identify(entry.path) != job->identity)
        return readAgain();
    // The PDF's bytes waited in the work copy rather than in memory.
    if (import.pdfDataRead) {
        inputfile::ReadResult copy = inputfile::readRegular(QDir(folder).filePath("test.pdf"));
        if (!copy.ok)
            return readAgain();
        import.pdfData = std::move(copy.data);
    }
    return Prepared(std::move(import), folder);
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

void ReadAhead::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this, &job] {
                if (m_stopping)
                    return true;
                const auto it =
                    std::find_if(m_jobs.begin(), m_jobs.end(), [](const std::shared_ptr<Job>& j) {
                        return j->state == Job::State::Queued;
                    });
                if (it == m_jobs.end())
                    return false;
                job = *it;
                return true;
            });
            if (m_stopping)
                return;
            job->state = Job::State::Running;
            ++m_busy;
        }
        // Done with this job once a dropped job's files are gone too.
        const auto finished = qScopeGuard([this] {
            {
                std::lock_guard lock(m_mutex);
                --m_busy;
            }
            m_changed.notify_all();
        });

        const QString folder = newFolder();
        pdftext::ImportResult result;
        std::optional<Identity> identity;
        if (!folder.isEmpty()) {
            const std::optional<Identity> before = identify(job->path);
            result = pdftext::importInto(job->path, folder);
            result.pdfData.clear();
            if (before && identify(job->path) == before)
                identity = before;
        }

        bool dropped;
        {
            std::lock_guard lock(m_mutex);
            job->folder = folder;
            job->result = std::move(result);
            job->identity = identity;
            job->state = Job::State::Done;
            dropped = job->dropped;
        }
        m_changed.notify_all();
        if (dropped) {
            if (!folder.isEmpty())
                Functies::DeleteEntireFolder(folder, true);
            continue;
        }
        std::function<void(const QString&)> hook;
        {
            std::lock_guard lock(g_hookMutex);
            hook = g_imported;
        }
        if (hook)
            hook(job->path);
    }
}
