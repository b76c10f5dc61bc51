#include "dbkey.h"

#include "inputfile.h"
#include "paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dbkey {

namespace {

constexpr char kVariable[] = "BRUNVELT_DB_KEY";
constexpr int kKeyLength = 18;
// A passphrase written by hand may be long; a key file larger than this is no key file.
constexpr qint64 kMaxKeyFileBytes = 64 * 1024;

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

// The key takeFromEnvironment() found; "" when it found none.
QString& takenKey() {
    static QString key;
    return key;
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        ::explicit_bzero(bytes.data(), std::size_t(bytes.size()));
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
    const std::size_t prefix = sizeof kVariable - 1;
    QByteArray value;
    bool found = false;
    // unsetenv() only drops the entry from environ: the bytes stay where the program was given
    // them, and /proc/<pid>/environ shows that block to whoever may read it, for the whole run
    // and in every fork. They are overwritten where they stand, in every entry of the name.
    for (char** entry = environ; entry && *entry; ++entry) {
        char* text = *entry;
        if (std::strncmp(text, kVariable, prefix) != 0 || text[prefix] != '=')
            continue;
        char* bytes = text + prefix + 1;
        const std::size_t length = std::strlen(bytes);
        // The one getenv() would have answered with.
        if (!found)
            value = QByteArray(bytes, qsizetype(length));
        found = true;
        ::explicit_bzero(bytes, length);
    }
    if (!found)
        return;
    ::unsetenv(kVariable);
    takenKey() = QString::fromUtf8(value);
    wipe(value);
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
