#include "workfolder.h"

#include "Declaraties.h"
#include "descriptor.h"
#include "filefunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workfolder {

namespace {

const QString kPrefix = QStringLiteral("work-");
const QString kLockName = QStringLiteral("lock");
// A folder that discard() moved out, while its own process removes it.
const QString kGonePrefix = kPrefix + QStringLiteral("gone-");

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder of this process and the open lock that marks it as alive. Removed when the process
// ends normally (static destruction).
class Holder {
public:
    ~Holder() { drop(); }

    QString get(const QString& dataFolder, QString* error) {
        std::lock_guard lock(m_mutex);
        if (!m_path.isEmpty() && m_parent == dataFolder && QFileInfo(m_path).isDir())
            return m_path;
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
        const int fd = ::open(QFile::encodeName(fresh + "/" + kLockName).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
        return m_path;
    }

    void drop() {
        std::lock_guard lock(m_mutex);
        dropLocked();
    }

private:
    void dropLocked() {
        if (!m_path.isEmpty())
            Functies::DeleteEntireFolder(m_path, true);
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

// Removes a work folder left by a process that is gone. A killed run may have left many
// thousands of pages in a folder inside it: those go to a remover of their own, so that start-up
// does not wait for them.
void removeLeftBehind(const QString& folder) {
    const QDir left(folder);
    const QStringList inside =
        left.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : inside)
        discard(left.filePath(name));
    Functies::DeleteEntireFolder(folder, true);
}

} // namespace

QString path(QString* error) {
    return holder().get(Declaraties::fappDATA, error);
}

void remove() {
    holder().drop();
}

void removeAbandoned(const QString& dataFolder) {
    if (dataFolder.isEmpty())
        return;
    const QDir data(dataFolder);
    const QStringList candidates =
        data.entryList({kPrefix + "*"}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : candidates) {
        const QString folder = data.filePath(name);
        if (name.startsWith(kGonePrefix)) {
            // Its remover holds a lock on the folder itself while it works: two removals of
            // many files at once would only make this start wait.
            const bool busy = [&folder] {
                const sysfile::Descriptor held(
                    ::open(QFile::encodeName(folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                return held.fd >= 0 && ::flock(held.fd, LOCK_EX | LOCK_NB) != 0;
            }();
            if (busy)
                continue;
        }
        const int fd = ::open(QFile::encodeName(folder + "/" + kLockName).constData(),
                              O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // No lock file at all: not a folder this program made, or one half removed. What a
            // remover that was killed left is removed here: handing it on would only move it.
            if (errno == ENOENT) {
                if (name.startsWith(kGonePrefix))
                    Functies::DeleteEntireFolder(folder, true);
                else
                    removeLeftBehind(folder);
            }
            continue;
        }
        // A living process holds its lock; only a folder nobody holds is taken away.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeLeftBehind(folder);
        ::close(fd);
    }
}

void discard(const QString& folder) {
    const QByteArray from = QFile::encodeName(folder);
    // Beside the work folder, in the data folder that holds both.
    const QString data = QFileInfo(QFileInfo(folder).absolutePath()).absolutePath();
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Without a lock file: the next start takes it for a work folder that lost its lock.
        const QString gone = QDir(data).filePath(
            kGonePrefix + QString::number(QRandomGenerator::system()->generate64(), 36));
        const QByteArray to = QFile::encodeName(gone);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0) {
            // Locked on a descriptor the remover inherits, so the lock lasts as long as it works
            // and start-up leaves the folder to it; a remover that was killed leaves it to
            // start-up.
            bool started = false;
            {
                const sysfile::Descriptor held(
                    ::open(to.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
                if (held.fd >= 0)
                    ::flock(held.fd, LOCK_EX | LOCK_NB);
                started = removeDetached(gone);
            }
            if (!started)
                Functies::DeleteEntireFolder(gone, true);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    Functies::DeleteEntireFolder(folder, true);
}

} // namespace workfolder
