#include "workfolder.h"

#include "Declaraties.h"
#include "descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace workfolder {

namespace {

std::mutex g_sweepHookMutex;
std::function<void(const QString&)> g_sweepChecked;

const QString kPrefix = QStringLiteral("work-");
const QString kLockName = QStringLiteral("lock");
// A folder that discard() moved out, while its own process removes it.
const QString kGonePrefix = kPrefix + QStringLiteral("gone-");

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A refusal for want of descriptors or memory, which says nothing of the folder looked for.
bool isShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// Removes name in the folder open as folderFd with everything in it, from descriptors only: a
// link is removed itself and never followed, and a folder of another file system mounted inside
// is left, as "rm --one-file-system" leaves it. One descriptor for each folder it goes down into:
// where descriptors are short, the fewer the better. The system's reason where something was
// left, 0 where all of it went.
int removeTreeAt(int folderFd, const QByteArray& name, dev_t device);

// Removes everything in the folder listed, from its start, the same way; the first reason
// something was left, 0 where all of it went.
int emptyListed(DIR* listing, dev_t device) {
    struct stat st;
    if (::fstat(::dirfd(listing), &st) != 0)
        return errno;
    if (st.st_dev != device)
        return EXDEV;
    ::rewinddir(listing);
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    }
    int left = 0;
    for (const QByteArray& inside : std::as_const(names)) {
        if (const int error = removeTreeAt(::dirfd(listing), inside, device); left == 0)
            left = error;
    }
    return left;
}

// The same for the folder open (for reading) as folderFd.
void emptyFolder(int folderFd, dev_t device) {
    const sysfile::Listing listing =
        sysfile::openListing(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing)
        emptyListed(listing.get(), device);
}

int removeTreeAt(int folderFd, const QByteArray& name, dev_t device) {
    if (::unlinkat(folderFd, name.constData(), 0) == 0 || errno == ENOENT)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return errno;
    int left;
    {
        const sysfile::Listing inside = sysfile::openListing(
            ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inside)
            return errno;
        left = emptyListed(inside.get(), device);
    }
    if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return 0;
    return left != 0 ? left : errno;
}

// The folder of this process and the open lock that marks it as alive. Removed when the process
// ends normally (static destruction).
//
// Whether its name still leads to it is looked up without opening anything: a tight open-files
// limit must not be taken for a name that leads elsewhere (a new folder for every item, the old
// ones left with their files), nor leave the folder behind at the end.
class Holder {
public:
    ~Holder() { drop(); }

    QString get(const QString& dataFolder, QString* error) {
        std::lock_guard lock(m_mutex);
        if (!m_path.isEmpty() && m_parent == dataFolder) {
            switch (namedLocked()) {
            case Named::Held:
                return m_path;
            case Named::Unknown:
                // Kept: it may well be there still, and a new one would only add to what is short.
                if (error)
                    *error = QStringLiteral("the work folder ") + m_path +
                             QStringLiteral(" cannot be looked up: ") + errnoText();
                return QString();
            case Named::Elsewhere:
                break;
            }
        }
        dropLocked();
        if (dataFolder.isEmpty()) {
            if (error)
                *error = QStringLiteral("no data folder");
            return QString();
        }
        // Made under a name the sweep ignores, locked, then given its real name: a folder named
        // "work-..." always holds its lock file, so the sweep can never take a new one for old.
        QByteArray pattern = QFile::encodeName(QDir(dataFolder).filePath(".new-XXXXXX"));
        if (!::mkdtemp(pattern.data())) {
            if (error)
                *error = QStringLiteral("cannot create a work folder in ") + dataFolder + ": " +
                         errnoText();
            return QString();
        }
        // The folder is known by what it is, not by its name: discard() moves out of it only
        // while the name still leads to this very folder.
        const sysfile::Descriptor made(
            ::open(pattern.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat identity;
        const int fd = made.fd >= 0 && ::fstat(made.fd, &identity) == 0
                           ? ::openat(made.fd, QFile::encodeName(kLockName).constData(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                           : -1;
        const auto unmake = [&](const QString& what) {
            const QString why = errnoText();
            if (fd >= 0) {
                ::close(fd);
                ::unlinkat(made.fd, QFile::encodeName(kLockName).constData(), 0);
            }
            // Nothing else is in it: removed without a listing, which a shortage may refuse.
            ::rmdir(pattern.constData());
            if (error)
                *error = what + why;
            return QString();
        };
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return unmake(QStringLiteral("cannot lock the work folder: "));
        const QString suffix = QFileInfo(QFile::decodeName(pattern)).fileName().mid(5);
        const QString final = QDir(dataFolder).filePath(kPrefix + suffix);
        if (::rename(pattern.constData(), QFile::encodeName(final).constData()) != 0)
            return unmake(QStringLiteral("cannot create a work folder: "));
        m_path = final;
        m_encoded = QFile::encodeName(final);
        m_parent = dataFolder;
        m_lock = fd;
        m_device = identity.st_dev;
        m_inode = identity.st_ino;
        return m_path;
    }

    // Whether folder, open as folderFd, is the work folder this process holds locked.
    bool holds(int folderFd) {
        std::lock_guard lock(m_mutex);
        return holdsLocked(folderFd);
    }

    // Whether folder, open as folderFd, is the work folder held, and its name leads to it.
    bool isOwn(int folderFd) {
        std::lock_guard lock(m_mutex);
        return holdsLocked(folderFd) && namedLocked() == Named::Held;
    }

    // Whether folder is the name path() gives out now.
    bool isCurrent(const QString& folder) {
        std::lock_guard lock(m_mutex);
        return !m_path.isEmpty() &&
               QFileInfo(folder).absoluteFilePath() == QFileInfo(m_path).absoluteFilePath();
    }

    // The work folder held, opened for reading without following a link; -1 where its name no
    // longer leads to it, or where a shortage kept it from being opened (shortage says so).
    int openOwn(int* shortage) {
        std::lock_guard lock(m_mutex);
        int refused = 0;
        const int own = m_lock < 0 ? -1 : openHeldLocked(&refused);
        if (shortage)
            *shortage = isShortage(refused) ? refused : 0;
        return own;
    }

    void drop() {
        std::lock_guard lock(m_mutex);
        dropLocked();
    }

private:
    enum class Named {
        Held,      // the name leads to the folder held
        Elsewhere, // to something else, or nowhere
        Unknown,   // not known for want of memory; errno says so
    };

    // Whether st is the status of the folder held.
    bool isHeld(const struct stat& st) const {
        return S_ISDIR(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode;
    }

    bool holdsLocked(int folderFd) const {
        struct stat st;
        return m_lock >= 0 && ::fstat(folderFd, &st) == 0 && isHeld(st);
    }

    // What the folder's name leads to at this moment, not following a link; nothing is opened
    // for it.
    Named namedLocked() const {
        if (m_path.isEmpty())
            return Named::Elsewhere;
        struct stat st;
        if (::lstat(m_encoded.constData(), &st) != 0)
            return isShortage(errno) ? Named::Unknown : Named::Elsewhere;
        return isHeld(st) ? Named::Held : Named::Elsewhere;
    }

    // The folder held, opened for reading without following a link; -1 where its name does not
    // lead to it, refused then gets the system's reason where it could not be opened at all.
    int openHeldLocked(int* refused) const {
        *refused = 0;
        if (m_path.isEmpty())
            return -1;
        sysfile::Descriptor own(
            ::open(m_encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (own.fd < 0) {
            *refused = errno;
            return -1;
        }
        struct stat st;
        if (::fstat(own.fd, &st) != 0 || !isHeld(st))
            return -1;
        return std::exchange(own.fd, -1);
    }

    void dropLocked() {
        // Only the very folder held goes: one that took its name meanwhile is not ours. Where
        // descriptors are short, the lock's is given up for the removal, as the folder goes now
        // anyway: left behind, it would wait for the next start, with what it holds.
        const auto letGoOfLock = [this](int error) {
            if (m_lock < 0 || !isShortage(error))
                return false;
            ::close(std::exchange(m_lock, -1));
            return true;
        };
        if (!m_path.isEmpty()) {
            int refused = 0;
            int own = openHeldLocked(&refused);
            if (own < 0 && letGoOfLock(refused))
                own = openHeldLocked(&refused);
            if (const sysfile::Listing listing = sysfile::openListing(own); listing) {
                // What could not be opened inside is tried once more with that descriptor free.
                for (int round = 0; round < 2; ++round) {
                    if (!letGoOfLock(emptyListed(listing.get(), m_device)))
                        break;
                }
                if (namedLocked() == Named::Held)
                    ::rmdir(m_encoded.constData());
            }
        }
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        m_path.clear();
        m_encoded.clear();
        m_parent.clear();
    }

    std::mutex m_mutex;
    QString m_path;
    QByteArray m_encoded; // m_path for the system
    QString m_parent;
    int m_lock = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

Holder& holder() {
    static Holder h;
    return h;
}

// Starts "rm" on folder, detached: it goes on when this process ends.
bool removeDetached(const QString& folder) {
    const QString rm = QStandardPaths::findExecutable(QStringLiteral("rm"));
    if (rm.isEmpty())
        return false;
    QProcess process;
    process.setProgram(rm);
    process.setArguments({QStringLiteral("-r"), QStringLiteral("-f"),
                          QStringLiteral("--one-file-system"), QStringLiteral("--"), folder});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("BRUNVELT_DB_KEY"));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

// A name that stays inside the folder it is looked up in.
bool isPlainName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// Moves the folder name inside folderFd out beside it, into the data folder (dataFd, dataPath),
// under a name of its own, and leaves it to a remover of its own (rm) that outlives this process;
// without one, or where the move fails, it is removed here.
void moveOut(int dataFd, const QString& dataPath, int folderFd, const QByteArray& name,
             dev_t device) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Without a lock file: the next start takes it for a work folder that lost its lock.
        const QByteArray gone = QFile::encodeName(
            kGonePrefix + QString::number(QRandomGenerator::system()->generate64(), 36));
        if (::renameat2(folderFd, name.constData(), dataFd, gone.constData(), RENAME_NOREPLACE) ==
            0) {
            // Locked on a descriptor the remover inherits, so the lock lasts as long as it works
            // and start-up leaves the folder to it; a remover that was killed leaves it to
            // start-up.
            bool started = false;
            {
                const sysfile::Descriptor held(
                    ::openat(dataFd, gone.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
                if (held.fd >= 0)
                    ::flock(held.fd, LOCK_EX | LOCK_NB);
                started = removeDetached(QDir(dataPath).filePath(QFile::decodeName(gone)));
            }
            if (!started)
                removeTreeAt(dataFd, gone, device);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    removeTreeAt(folderFd, name, device);
}

// A killed run may have left many thousands of pages in a folder inside its work folder: those go
// to a remover of their own, so that start-up does not wait for them.
void handFoldersOn(int dataFd, const QString& dataPath, int folderFd, dev_t device) {
    QList<QByteArray> inside;
    {
        const sysfile::Listing listing =
            sysfile::openListing(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!listing)
            return;
        while (const dirent* entry = ::readdir(listing.get())) {
            const QByteArray name(entry->d_name);
            struct stat st;
            if (isPlainName(name) &&
                ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode) && st.st_dev == device)
                inside << name;
        }
    }
    for (const QByteArray& name : std::as_const(inside))
        moveOut(dataFd, dataPath, folderFd, name, device);
}

} // namespace

QString path(QString* error) {
    return holder().get(Declaraties::fappDATA, error);
}

void remove() {
    holder().drop();
}

bool isCurrent(const QString& folder) {
    return holder().isCurrent(folder);
}

int openOwn(int* shortage) {
    return holder().openOwn(shortage);
}

bool isOwn(int folderFd) {
    return holder().isOwn(folderFd);
}

void removeAt(int folderFd, const QString& name) {
    const QByteArray encoded = QFile::encodeName(name);
    struct stat st;
    if (isPlainName(encoded) && ::fstat(folderFd, &st) == 0)
        removeTreeAt(folderFd, encoded, st.st_dev);
}

void removeAbandoned(const QString& dataFolder) {
    if (dataFolder.isEmpty())
        return;
    // From descriptors of the data folder and of each candidate, never through a link: a name
    // swapped meanwhile for a link to elsewhere is at most removed itself.
    const sysfile::Listing data = sysfile::openListing(
        ::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat dataStat;
    if (!data || ::fstat(::dirfd(data.get()), &dataStat) != 0)
        return;
    const int dataFd = ::dirfd(data.get());
    const QByteArray prefix = QFile::encodeName(kPrefix);
    const QByteArray gonePrefix = QFile::encodeName(kGonePrefix);
    QList<QByteArray> candidates;
    while (const dirent* entry = ::readdir(data.get())) {
        if (QByteArray(entry->d_name).startsWith(prefix))
            candidates << QByteArray(entry->d_name);
    }
    for (const QByteArray& name : std::as_const(candidates)) {
        const sysfile::Descriptor folder(
            ::openat(dataFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.fd < 0)
            continue; // not a folder, or a link
        // Its remover holds a lock on the folder itself while it works: two removals of many
        // files at once would only make this start wait.
        if (name.startsWith(gonePrefix) && ::flock(folder.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        const sysfile::Descriptor lock(::openat(folder.fd, QFile::encodeName(kLockName).constData(),
                                                O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        // No lock file at all: not a folder this program made, or one half removed. A living
        // process holds its lock; only a folder nobody holds is taken away.
        if (lock.fd < 0 ? errno != ENOENT : ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        {
            std::function<void(const QString&)> hook;
            {
                std::lock_guard guard(g_sweepHookMutex);
                hook = g_sweepChecked;
            }
            if (hook)
                hook(QFile::decodeName(name));
        }
        // What a remover that was killed left is removed here: handing it on would only move it.
        if (!name.startsWith(gonePrefix))
            handFoldersOn(dataFd, dataFolder, folder.fd, dataStat.st_dev);
        // Emptied through the descriptor that was checked, and its name removed only while it
        // still is that folder: one put in its place meanwhile is neither abandoned nor ours.
        emptyFolder(folder.fd, dataStat.st_dev);
        if (sysfile::namesFolder(dataFd, name.constData(), folder.fd))
            ::unlinkat(dataFd, name.constData(), AT_REMOVEDIR);
    }
}

void setSweepCheckedForTesting(std::function<void(const QString& name)> hook) {
    std::lock_guard guard(g_sweepHookMutex);
    g_sweepChecked = std::move(hook);
}

bool discard(const QString& folder, int* shortage) {
    if (shortage)
        *shortage = 0;
    const QFileInfo item(folder);
    const QFileInfo work(item.absolutePath());
    const QByteArray name = QFile::encodeName(item.fileName());
    const QByteArray workName = QFile::encodeName(work.fileName());
    // Beside the work folder, in the data folder that holds both. The work folder is opened
    // without following a link and must be the one this process holds: a name that leads
    // elsewhere by now (swapped for a link, say) could make the remover take what is not ours.
    const sysfile::Descriptor data(::open(QFile::encodeName(work.absolutePath()).constData(),
                                          O_PATH | O_DIRECTORY | O_CLOEXEC));
    const sysfile::Descriptor own(data.fd < 0 || !isPlainName(workName) || !isPlainName(name)
                                      ? -1
                                      : ::openat(data.fd, workName.constData(),
                                                 O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A folder left where it is for want of a descriptor goes with the work folder at the end.
    if (own.fd < 0 && shortage && isShortage(errno))
        *shortage = errno;
    struct stat ownStat;
    if (own.fd < 0 || !holder().holds(own.fd) || ::fstat(own.fd, &ownStat) != 0)
        return false;
    moveOut(data.fd, work.absolutePath(), own.fd, name, ownStat.st_dev);
    return true;
}

} // namespace workfolder
