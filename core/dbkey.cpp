#include "dbkey.h"

#include "descriptor.h"
#include "inputfile.h"
#include "paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dbkey {

namespace {

constexpr char kVariable[] = "BRUNVELT_DB_KEY";
constexpr char kDescriptorVariable[] = "BRUNVELT_KEY_FD";
constexpr int kKeyLength = 18;
// A passphrase written by hand may be long; a key file larger than this is no key file.
constexpr qint64 kMaxKeyFileBytes = kMaxHandedKeyBytes;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray randomKey() {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr quint32 size = sizeof alphabet - 1;
    QByteArray key;
    for (int i = 0; i < kKeyLength; ++i)
        key += alphabet[QRandomGenerator::system()->bounded(size)];
    return key;
}

// The key takeFromDescriptor() or takeFromEnvironment() found; "" when they found none.
QString& takenKey() {
    static QString key;
    return key;
}

// Why takeFromDescriptor() took no key where one was announced; "" otherwise.
QString& handOverMissed() {
    static QString why;
    return why;
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        ::explicit_bzero(bytes.data(), std::size_t(bytes.size()));
}

void wipe(QString& text) {
    if (!text.isEmpty())
        ::explicit_bzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// Takes the variable name out of the environment; its value as getenv() would have given it,
// found telling whether it was set at all. unsetenv() only drops the entry from environ: the
// bytes stay where the program was given them, and /proc/<pid>/environ shows that block to
// whoever may read it, for the whole run and in every fork. So every entry of the name is
// overwritten where it stands: its value, or with whole the name as well.
QByteArray takeVariable(const char* name, bool whole, bool* found) {
    const std::size_t prefix = std::strlen(name);
    std::vector<char*> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, prefix) == 0 && (*entry)[prefix] == '=')
            entries.push_back(*entry);
    }
    *found = !entries.empty();
    if (entries.empty())
        return {};
    const char* first = entries.front() + prefix + 1;
    QByteArray value(first, qsizetype(std::strlen(first)));
    // Removed before it is overwritten: an entry whose name is gone would stay in environ.
    ::unsetenv(name);
    for (char* text : entries) {
        char* from = whole ? text : text + prefix + 1;
        ::explicit_bzero(from, std::strlen(from));
    }
    return value;
}

// The descriptor number text names: digits only, 3 or more (never a standard stream); -1
// otherwise.
int descriptorNumber(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number >= 3 ? number : -1;
}

QString descriptorText(int fd) {
    return QStringLiteral("descriptor ") + QString::number(fd);
}

// "" when fd is a socket this very process made, before its exec: a socket pair's peer is the
// process that made the pair. Otherwise why not: a socket it inherited from anyone else is not
// its to read or close.
QString whyNotMadeHere(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        return descriptorText(fd) + (error == EBADF
                                         ? QStringLiteral(" is not open")
                                         : QStringLiteral(" cannot be read: ") +
                                               QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISSOCK(st.st_mode))
        return descriptorText(fd) + QStringLiteral(" is not a socket");
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
        peer.pid != ::getpid())
        return descriptorText(fd) + QStringLiteral(" is a socket of another process");
    return {};
}

// Reads fd to its end into buffer without waiting: the key was written whole and its writing end
// closed before the exec. The length read; -1 when the end is not there (yet) or the read failed,
// errno telling which, or when more came than buffer holds less one byte, the most a key may be,
// errno 0.
qsizetype readToEnd(int fd, QByteArray& buffer) {
    qsizetype length = 0;
    while (length < buffer.size()) {
        const ssize_t n =
            ::recv(fd, buffer.data() + length, std::size_t(buffer.size() - length), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return length;
        length += n;
    }
    errno = 0;
    return -1;
}

KeyResult readKeyFile(const QString& path) {
    // Never a pipe or a device: start-up must neither block nor read without end.
    inputfile::ReadResult file = inputfile::readRegular(path, kMaxKeyFileBytes);
    if (!file.ok)
        return {QString(), QStringLiteral("cannot read key file ") + path + ": " + file.error};
    const QString key = QString::fromUtf8(file.data).trimmed();
    wipe(file.data);
    if (key.isEmpty())
        return {QString(), QStringLiteral("key file ") + path + " is empty"};
    return {key, QString()};
}

} // namespace

QString keyFilePath() {
    return paths::configFolder() + "/main.key";
}

void takeFromEnvironment() {
    bool found = false;
    QByteArray value = takeVariable(kVariable, false, &found);
    // Only one of the two is there when a program of ours hands the key on; the descriptor's
    // comes first.
    if (found && takenKey().isEmpty())
        takenKey() = QString::fromUtf8(value);
    wipe(value);
}

QString handOverAtExec() {
    QString& key = takenKey();
    if (key.isEmpty()) {
        // One from elsewhere would name a descriptor that holds no key of ours.
        ::unsetenv(kDescriptorVariable);
        return {};
    }
    QByteArray bytes = key.toUtf8();
    wipe(key);
    const auto refuse = [&bytes](const QString& why) {
        wipe(bytes);
        return why;
    };
    // The key file's own bound, which a socket's buffer takes whole without waiting for the reader.
    if (bytes.size() > kMaxHandedKeyBytes)
        return refuse(
            QStringLiteral("the database key is longer than %1 bytes").arg(kMaxHandedKeyBytes));
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return refuse(QStringLiteral("cannot hand the database key on: ") + errnoText());
    sysfile::Descriptor reader(ends[1]);
    int sendErrno = 0;
    {
        // Closed once written, the reader finds the key's end after it: the key stays in the
        // socket.
        const sysfile::Descriptor writer(ends[0]);
        qsizetype written = 0;
        while (written < bytes.size() && sendErrno == 0) {
            const ssize_t n =
                ::send(writer.fd, bytes.constData() + written, std::size_t(bytes.size() - written),
                       MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                written += n;
            else if (n == 0 || errno != EINTR)
                sendErrno = n == 0 ? EIO : errno;
        }
    }
    wipe(bytes);
    if (sendErrno != 0)
        return QStringLiteral("cannot hand the database key on: ") +
               (sendErrno == EAGAIN ? QStringLiteral("it does not fit the socket's buffer")
                                    : QString::fromLocal8Bit(std::strerror(sendErrno)));
    if (::fcntl(reader.fd, F_SETFD, 0) != 0)
        return QStringLiteral("cannot hand the database key on: ") + errnoText();
    ::setenv(kDescriptorVariable, QByteArray::number(reader.fd).constData(), 1);
    // Open for the program to come.
    reader.fd = -1;
    return {};
}

void takeFromDescriptor() {
    bool found = false;
    const QByteArray named = takeVariable(kDescriptorVariable, true, &found);
    if (!found)
        return;
    QString& missed = handOverMissed();
    const int number = descriptorNumber(named);
    if (number < 0) {
        missed = QStringLiteral("BRUNVELT_KEY_FD names no descriptor of 3 or above");
        return;
    }
    missed = whyNotMadeHere(number);
    if (!missed.isEmpty())
        return;
    const sysfile::Descriptor handed(number);
    // Never grown while it is read: a larger copy would leave the key behind in freed memory.
    QByteArray buffer(kMaxHandedKeyBytes + 1, '\0');
    const qsizetype length = readToEnd(handed.fd, buffer);
    const int readErrno = errno;
    if (length > 0)
        takenKey() = QString::fromUtf8(buffer.constData(), length);
    wipe(buffer);
    if (length == 0)
        missed = descriptorText(number) + QStringLiteral(" holds no key");
    else if (length < 0 && readErrno == 0)
        missed = descriptorText(number) +
                 QStringLiteral(" holds more than %1 bytes").arg(kMaxHandedKeyBytes);
    // Its writing end still open somewhere: what came so far may be part of a key.
    else if (length < 0 && (readErrno == EAGAIN || readErrno == EWOULDBLOCK))
        missed = descriptorText(number) + QStringLiteral(" holds no whole key");
    else if (length < 0)
        missed = descriptorText(number) + QStringLiteral(" cannot be read: ") +
                 QString::fromLocal8Bit(std::strerror(readErrno));
}

QString handOverFailure() {
    return handOverMissed();
}

KeyResult databaseKey(bool mayCreate) {
    if (!takenKey().isEmpty())
        return {takenKey(), QString()};
    QByteArray fromEnv = qgetenv(kVariable);
    if (!fromEnv.isEmpty()) {
        // Every process started from here on (the tools, the browser the desktop opens) inherits
        // the environment; the key is for this process alone.
        qunsetenv(kVariable);
        const QString key = QString::fromUtf8(fromEnv);
        wipe(fromEnv);
        return {key, QString()};
    }

    const QString path = keyFilePath();
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return readKeyFile(path);
    if (!mayCreate)
        return {QString(), QStringLiteral("the key file ") + path + " is missing"};

    QString error;
    if (!paths::ensurePrivateFolder(paths::configFolder(), &error))
        return {QString(), QStringLiteral("cannot create the config folder: ") + error};

    // Write the whole key under a private name first and link it into place, so that another
    // process starting at the same moment never reads a half-written key, and the first one
    // to link wins for both.
    const QByteArray tmpPath =
        QFile::encodeName(path + ".tmp" + QString::number(QRandomGenerator::system()->generate()));
    const int fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return {QString(), QStringLiteral("cannot create key file: ") + errnoText()};
    const QByteArray key = randomKey();
    const bool written = inputfile::writeAll(fd, key + '\n') && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        const QString why = errnoText();
        ::unlink(tmpPath.constData());
        return {QString(), QStringLiteral("cannot write key file: ") + why};
    }
    const int linked = ::link(tmpPath.constData(), QFile::encodeName(path).constData());
    const int linkErrno = errno;
    ::unlink(tmpPath.constData());
    if (linked != 0) {
        if (linkErrno == EEXIST)
            return readKeyFile(path);
        return {QString(), QStringLiteral("cannot create key file: ") +
                               QString::fromLocal8Bit(std::strerror(linkErrno))};
    }
    return {QString::fromLatin1(key), QString()};
}

} // namespace dbkey
