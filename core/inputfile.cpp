/*
 * Tells what a path is by lstat and then stat, reads regular files through one descriptor whose
 * kind and size are checked after the open, and writes new private files by removing the name and
 * creating it exclusively. readRegular and readStart share readOpened, differing only in whether
 * maxBytes caps the whole file or only what is taken; writePrivate, writePrivateAt and
 * writePrivateKept share writeAt.
 */
#include "inputfile.h"

#include "descriptor.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace inputfile {

namespace {

using sysfile::Descriptor;

} // namespace

QString errorText(int code) {
    // The system's own words in English, whatever the locale: the log and the command line speak
    // English, and the windows translate what they know.
    if (const char* text = ::strerrordesc_np(code))
        return QString::fromUtf8(text);
    return QStringLiteral("error %1").arg(code);
}

// Any mode that none of these tests matches gets the last text.
QString kindOf(unsigned mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("not a regular file");
}

Examined examine(const QString& path) {
    Examined e;
    const QByteArray name = QFile::encodeName(path);
    struct stat own;
    // lstat looks at the name itself, so an existing link is never Missing; other errors give
    // Unreadable with no description.
    if (path.isEmpty() || ::lstat(name.constData(), &own) != 0) {
        e.kind = (path.isEmpty() || errno == ENOENT || errno == ENOTDIR) ? Kind::Missing
                                                                         : Kind::Unreadable;
        return e;
    }
    struct stat target;
    // lstat found the name, so stat's failure lies in where links lead: ELOOP a loop, ENOENT or
    // ENOTDIR a missing target.
    if (::stat(name.constData(), &target) != 0) {
        const int code = errno;
        if (code == ELOOP) {
            e.kind = Kind::LinkLoop;
            e.description = QStringLiteral("a loop of links");
        } else if (code == ENOENT || code == ENOTDIR) {
            e.kind = Kind::DanglingLink;
            e.description = QStringLiteral("a link to nothing");
        } else {
            e.kind = Kind::Unreadable;
            e.description = errorText(code);
        }
        return e;
    }
    // Judged on the target, so a link to a regular file is Regular with the target's size.
    if (S_ISREG(target.st_mode)) {
        e.kind = Kind::Regular;
        e.size = qint64(target.st_size);
    } else if (S_ISDIR(target.st_mode)) {
        e.kind = Kind::Folder;
    } else {
        e.kind = Kind::Special;
        e.description = kindOf(target.st_mode);
    }
    return e;
}

namespace {

// Reads path whole, or only its start: maxBytes is then what is read, not a limit of the size.
ReadResult readOpened(const QString& path, qint64 maxBytes, bool wholeFile) {
    ReadResult r;
    // Non-blocking, so that opening a pipe with no writer returns at once.
    Descriptor in;
    // The kind is then checked on this descriptor, not on the name, so what is read is what was
    // checked.
    in.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0) {
        r.code = errno;
        r.error = errorText(r.code);
        return r;
    }
    struct stat st;
    if (::fstat(in.fd, &st) != 0) {
        r.code = errno;
        r.error = errorText(r.code);
        return r;
    }
    // A file of another kind gets no code: error alone names its kind.
    if (!S_ISREG(st.st_mode)) {
        r.error = kindOf(st.st_mode);
        return r;
    }
    // readRegular refuses a file already larger than maxBytes before any read; readStart reads
    // whatever the size.
    if (wholeFile && qint64(st.st_size) > maxBytes) {
        r.error = QStringLiteral("%1 bytes, more than %2").arg(qint64(st.st_size)).arg(maxBytes);
        return r;
    }
    QByteArray data;
    data.reserve(qsizetype(std::min<qint64>(st.st_size, maxBytes)));
    // Not on the stack: a worker's is small, and the main thread's may be (ulimit -s).
    constexpr qint64 kChunk = 65536;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    for (;;) {
        // room is what maxBytes still allows. Example: readStart with maxBytes 100 on a 300-byte
        // file reads 100, then room is 0 and it ends with 100 bytes. readRegular reads whole
        // chunks and relies on the check below.
        const size_t room = size_t(std::min<qint64>(kChunk, maxBytes - data.size()));
        if (!wholeFile && room == 0)
            break;
        const ssize_t n = ::read(in.fd, buffer.get(), wholeFile ? size_t(kChunk) : room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.code = errno;
            r.error = errorText(r.code);
            return r;
        }
        if (n == 0)
            break;
        // Only readRegular gets here: the size passed the check, yet more than maxBytes came.
        if (data.size() + n > maxBytes) {
            r.error = QStringLiteral("grew beyond %1 bytes while it was read").arg(maxBytes);
            return r;
        }
        data.append(buffer.get(), qsizetype(n));
    }
    r.ok = true;
    r.data = std::move(data);
    return r;
}

} // namespace

ReadResult readRegular(const QString& path, qint64 maxBytes) {
    return readOpened(path, maxBytes, true);
}

ReadResult readStart(const QString& path, qint64 maxBytes) {
    return readOpened(path, maxBytes, false);
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    // write may take only part of the rest, so the loop goes on from done.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes makes no progress; ENOSPC gives the caller a reason and keeps the
        // loop from spinning.
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

namespace {

// writePrivateAt; with kept given, the file is opened for reading as well and its descriptor is
// handed to kept rather than closed.
bool writeAt(int folderFd, const QString& path, const QByteArray& data, QString* error, int* code,
             int* kept) {
    const QByteArray name = QFile::encodeName(path);
    // tell reports through whichever of error and code were given; fail also removes the name, so
    // no partly written file stays.
    const auto tell = [&](int number) {
        if (error)
            *error = errorText(number);
        if (code)
            *code = number;
    };
    auto fail = [&](int number) {
        tell(number);
        ::unlinkat(folderFd, name.constData(), 0);
        return false;
    };
    // The old name goes first so that the O_EXCL open below makes a new 0600 file rather than
    // reusing an existing one; a name already absent is fine.
    if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT)
        return fail(errno);
    Descriptor out;
    // O_EXCL refuses any file put under the name after the removal, and O_NOFOLLOW a link.
    out.fd = ::openat(folderFd, name.constData(),
                      (kept ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out.fd < 0) {
        tell(errno);
        return false;
    }
    if (!writeAll(out.fd, data))
        return fail(errno);
    if (kept) {
        *kept = std::exchange(out.fd, -1);
        return true;
    }
    // The result of close is checked as a failure of the write; out.fd is cleared either way, as
    // the descriptor is gone.
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0)
        return fail(errno);
    return true;
}

} // namespace

bool writePrivate(const QString& path, const QByteArray& data, QString* error) {
    return writePrivateAt(AT_FDCWD, path, data, error);
}

int writePrivateKept(const QString& path, const QByteArray& data, QString* error) {
    int kept = -1;
    // Any failure gives -1, with error telling why.
    return writeAt(AT_FDCWD, path, data, error, nullptr, &kept) ? kept : -1;
}

bool writePrivateAt(int folderFd, const QString& path, const QByteArray& data, QString* error,
                    int* code) {
    return writeAt(folderFd, path, data, error, code, nullptr);
}

} // namespace inputfile
