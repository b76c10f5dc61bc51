/*
 * Opens the run's output folder once and shares its descriptor among copies through a shared_ptr,
 * so later checks and writes go through the same handle rather than the name. lost,
 * refusesEveryFile and nameMax all query that handle, and a handle of -1 stands for a folder that
 * could not be opened.
 */
#include "outputfolder.h"

#include "descriptor.h"
#include "inputfile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputFolder::OutputFolder(QString folder) : m_name(std::move(folder)) {
    const QByteArray path = QFile::encodeName(m_name);
    int fd = -1;
    if (!m_name.isEmpty()) {
        // m_readable reflects only this first open; on EACCES the folder is opened again as
        // O_PATH, which needs no read permission, and other errors leave the handle at -1.
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_readable = fd >= 0;
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // An empty name is reported as ENOENT without any open being tried.
    m_openError = fd >= 0 ? 0 : m_name.isEmpty() ? ENOENT : errno;
    // A Descriptor is made even for -1, so fd() and the other methods always have an object to
    // read.
    m_held = std::make_shared<const sysfile::Descriptor>(fd);
}

QString OutputFolder::pathOf(const QString& file) const {
    return QDir(m_name).filePath(file);
}

int OutputFolder::fd() const {
    return m_held->fd;
}

QString OutputFolder::lost() const {
    if (m_held->fd < 0)
        return inputfile::errorText(m_openError);
    struct stat st;
    if (::fstat(m_held->fd, &st) != 0)
        return inputfile::errorText(errno);
    // A folder removed while held has no name left, and nothing can be made in it again.
    if (st.st_nlink == 0)
        return QStringLiteral("the folder was removed");
    return QString();
}

QString OutputFolder::refusesEveryFile(const Functies::SaveError& why) const {
    if (QString gone = lost(); !gone.isEmpty())
        return gone;
    // A failure that carries a refusal is taken as concerning this file only.
    if (!why.refusal.isEmpty())
        return QString();
    switch (why.code) {
    case EROFS:
        return why.cause;
    case EACCES:
    case EPERM:
        // Also the answer for one file: a file of another user's under its name in a sticky
        // folder.
        return ::faccessat(m_held->fd, ".", W_OK | X_OK, AT_EACCESS) != 0 ? why.cause : QString();
    default:
        return QString();
    }
}

long OutputFolder::nameMax() const {
    if (m_held->fd < 0)
        return 0;
    const long limit = ::fpathconf(m_held->fd, _PC_NAME_MAX);
    // fpathconf answers -1 both for no limit and for an error, and both become 0.
    return limit > 0 ? limit : 0;
}
