#include "workfolder.h"

#include "Declaraties.h"
#include "descriptor.h"
#include "filefunctions.h"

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

// Removes everything in the folder open (for reading) as folderFd, from descriptors only: a link
// is removed itself and never followed, and a folder of another file system mounted inside is
// left, as "rm --one-file-system" leaves it.
void removeTreeAt(int folderFd, const QByteArray& name, dev_t device);

void emptyFolder(int folderFd, dev_t device) {
    QList<QByteArray> names;
    const sysfile::Listing listing =
        sysfile::openListing(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    struct stat st;
    if (::fstat(::dirfd(listing.get()), &st) != 0 || st.st_dev != device)
        return;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    }
    for (const QByteArray& inside : std::as_const(names))
        removeTreeAt(::dirfd(listing.get()), inside, device);
}

// Removes name in the folder open as folderFd with everything in it, the same way.
void removeTreeAt(int folderFd, const QByteArray& name, dev_t device) {
    if (::unlinkat(folderFd, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    {
        const sysfile::Descriptor inside(
            ::openat(folderFd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inside.fd < 0)
            return;
        emptyFolder(inside.fd, device);
    }
    ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR);
}

// The folder of this process and the open lock that marks it as alive. Removed when the process
// ends normally (static destruction).
class Holder {
public:
    ~Holder() { drop(); }

    QString get(const QString& dataFolder, QString* error) {
        std::lock_guard lock(m_mutex);
        if (!m_path.isEmpty() && m_parent == dataFolder) {
            sysfile::Descriptor data;
            const sysfile::Descriptor own(openOwnLocked(data));
            if (own.fd >= 0)
                return m_path;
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
        const QString fresh = QFile::decodeName(pattern);
        // The folder is known by what it is, not by its name: discard() moves out of it only
        // while the name still leads to this very folder.
        const sysfile::Descriptor made(
            ::open(pattern.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat identity;
        const int fd = made.fd >= 0 && ::fstat(made.fd, &identity) == 0
                           ? ::openat(made.fd, QFile::encodeName(kLockName).constData(),
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                           : -1;
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const QString why = errnoText();
            if (fd >= 0)
                ::close(fd);
            Functies::DeleteEntireFolder(fresh, true);
            if (error)
                *error = QStringLiteral("cannot lock the work folder: ") + why;
            return QString();
        }
        const QString suffix = QFileInfo(fresh).fileName().mid(5);
        const QString final = QDir(dataFolder).filePath(kPrefix + suffix);
        if (::rename(pattern.constData(), QFile::encodeName(final).constData()) != 0) {
            const QString why = errnoText();
            ::close(fd);
            Functies::DeleteEntireFolder(fresh, true);
            if (error)
                *error = QStringLiteral("cannot create a work folder: ") + why;
            return QString();
        }
        m_path = final;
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

    // Whether folder is the name path() gives out now.
    bool isCurrent(const QString& folder) {
        std::lock_guard lock(m_mutex);
        return !m_path.isEmpty() &&
               QFileInfo(folder).absoluteFilePath() == QFileInfo(m_path).absoluteFilePath();
    }

    // The work folder held, opened without following a link; -1 where its name no longer leads
    // to it.
    int openOwn() {
        std::lock_guard lock(m_mutex);
        sysfile::Descriptor data;
        sysfile::Descriptor own(openOwnLocked(data));
        return std::exchange(own.fd, -1);
    }

    void drop() {
        std::lock_guard lock(m_mutex);
        dropLocked();
    }

private:
    bool holdsLocked(int folderFd) const {
        struct stat st;
        return m_lock >= 0 && ::fstat(folderFd, &st) == 0 && S_ISDIR(st.st_mode) &&
               st.st_dev == m_device && st.st_ino == m_inode;
    }

    // Opens the data folder into data and returns the work folder held in it, opened without
    // following a link; -1 where the name leads elsewhere by now (swapped for a link or another
    // folder), so that nothing is looked up, removed or handed out through it.
    int openOwnLocked(sysfile::Descriptor& data) const {
        if (m_path.isEmpty() || m_lock < 0)
            return -1;
        const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
        data.fd = ::open(QFile::encodeName(m_parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (data.fd < 0)
            return -1;
        sysfile::Descriptor own(
            ::openat(data.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (own.fd < 0 || !holdsLocked(own.fd))
            return -1;
        return std::exchange(own.fd, -1);
    }

    void dropLocked() {
        // Only the very folder held goes: one that took its name meanwhile is not ours.
        sysfile::Descriptor data;
        if (const sysfile::Descriptor own(openOwnLocked(data)); own.fd >= 0) {
            emptyFolder(own.fd, m_device);
            ::unlinkat(data.fd, QFile::encodeName(QFileInfo(m_path).fileName()).constData(),
                       AT_REMOVEDIR);
        }
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        m_path.clear();
        m_parent.clear();
    }

    std::mutex m_mutex;
    QString m_path;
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

int openOwn() {
    return holder().openOwn();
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

bool discard(const QString& folder) {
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
    struct stat ownStat;
    if (own.fd < 0 || !holder().holds(own.fd) || ::fstat(own.fd, &ownStat) != 0)
        return false;
    moveOut(data.fd, work.absolutePath(), own.fd, name, ownStat.st_dev);
    return true;
}

} // namespace workfolder
