#include "dbkey.h"

#include "inputfile.h"
#include "paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dbkey {

namespace {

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

KeyResult readKeyFile(const QString& path) {
    // Never a pipe or a device: start-up must neither block nor read without end.
    const inputfile::ReadResult file = inputfile::readRegular(path, kMaxKeyFileBytes);
    if (!file.ok)
        return {QString(), QStringLiteral("cannot read key file ") + path + ": " + file.error};
    const QString key = QString::fromUtf8(file.data).trimmed();
    if (key.isEmpty())
        return {QString(), QStringLiteral("key file ") + path + " is empty"};
    return {key, QString()};
}

} // namespace

QString keyFilePath() {
    return paths::configFolder() + "/main.key";
}

KeyResult databaseKey(bool mayCreate) {
    const QByteArray fromEnv = qgetenv("BRUNVELT_DB_KEY");
    if (!fromEnv.isEmpty()) {
        // Every process started from here on (the tools, the browser the desktop opens) inherits
        // the environment; the key is for this process alone.
        qunsetenv("BRUNVELT_DB_KEY");
        return {QString::fromUtf8(fromEnv), QString()};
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
