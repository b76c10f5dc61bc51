#include "cipherkey.h"

#include <QFile>
#include <fcntl.h>
#include <mutex>
#include <nettle/pbkdf2.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace cipherkey {

namespace {

// What the database engine uses for a passphrase by default.
constexpr unsigned kRounds = 64000;
constexpr size_t kKeyBytes = 32;
constexpr qsizetype kSaltBytes = 16;
// A process opens one or two database files; more entries would only keep keys in memory longer.
constexpr qsizetype kCacheEntries = 4;

struct Cache {
    std::mutex mutex;
    // passphrase bytes + salt -> raw key form. A standard container: Qt's hash inserts in a
    // function declared noexcept, and start-up must end with its line where memory runs out.
    std::unordered_map<QByteArray, QByteArray> keys;
};

Cache& cache() {
    static Cache c;
    return c;
}

} // namespace

QByteArray rawKey(const QString& passphrase, const QByteArray& salt) {
    const QByteArray secret = passphrase.toUtf8();
    const QByteArray id = secret + '\0' + salt;
    Cache& c = cache();
    {
        const std::lock_guard lock(c.mutex);
        const auto it = c.keys.find(id);
        if (it != c.keys.end())
            return it->second;
    }
    unsigned char derived[kKeyBytes];
    pbkdf2_hmac_sha1(size_t(secret.size()), reinterpret_cast<const uint8_t*>(secret.constData()),
                     kRounds, size_t(salt.size()),
                     reinterpret_cast<const uint8_t*>(salt.constData()), kKeyBytes, derived);
    const QByteArray raw =
        "x'" + QByteArray::fromRawData(reinterpret_cast<const char*>(derived), kKeyBytes).toHex() +
        "'";
    explicit_bzero(derived, sizeof derived);
    const std::lock_guard lock(c.mutex);
    if (qsizetype(c.keys.size()) >= kCacheEntries)
        c.keys.clear();
    c.keys.insert_or_assign(id, raw);
    return raw;
}

QByteArray readSalt(const QString& file) {
    // Non-blocking, and only from a regular file: a FIFO put in the database's place must not
    // hang the open (the engine then reports the file itself).
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray salt(kSaltBytes, '\0');
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kSaltBytes &&
                    ::pread(fd, salt.data(), kSaltBytes, 0) == kSaltBytes;
    ::close(fd);
    return ok ? salt : QByteArray();
}

} // namespace cipherkey
