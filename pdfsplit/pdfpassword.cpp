/*
 * Tests whether the empty user password opens a document protected by the standard security
 * handler, given the values gathered in StandardSecurity. emptyUserPasswordOpens picks the path by
 * revision: revisions 2 to 4 derive an MD5-based file key and compare an RC4 encryption built from
 * the padding against /U. Revisions 5 and 6 hash the salt stored in /U and compare the result with
 * its first 32 bytes. Revision 5 uses a single SHA-256, while revision 6 runs rounds of SHA-2 and
 * AES-128-CBC. Any value outside the shapes it knows yields false rather than an error.
 */
#include "pdfsplit/pdfpassword.h"

#include <QCryptographicHash>
#include <memory>
#include <openssl/evp.h>

namespace pdf {

namespace {

// The padding that stands for an empty password.
const QByteArray kPadding = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA0108"
                                                "2E2E00B6D0683E802F0CA9FE6453697A");

QByteArray md5(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// RC4 is written out here: the crypto library keeps it only in its legacy provider.
QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    // Key schedule: the identity permutation is shuffled by the key bytes, cycling through the
    // key. Keys arrive 5 to 16 bytes long, so the modulo never meets an empty key.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 255;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    // Each output byte is the data byte XORed with the next keystream byte, so one call both
    // encrypts and decrypts.
    for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        out[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 255]);
    }
    return out;
}

// The file key of revisions 2 to 4 for the empty password.
QByteArray fileKey(const StandardSecurity& s) {
    QByteArray input = kPadding + s.owner.left(32);
    // /P goes in low byte first: a /P of -4 (0xFFFFFFFC) appends FC FF FF FF.
    for (int shift = 0; shift < 32; shift += 8)
        input += char((s.permissions >> shift) & 0xff);
    input += s.firstId;
    if (s.revision >= 4 && !s.encryptMetadata)
        input += QByteArray(4, char(0xff));
    QByteArray hash = md5(input);
    // Revision 3 and up rehash the first keyBytes bytes 50 more times; revision 2 keeps the single
    // MD5.
    if (s.revision >= 3) {
        for (int i = 0; i < 50; ++i)
            hash = md5(hash.left(s.keyBytes));
    }
    return hash.left(s.keyBytes);
}

bool rc4RevisionOpens(const StandardSecurity& s) {
    // The key must be 5 to 16 bytes (an MD5 gives at most 16), and /O and /U must hold 32 bytes;
    // anything else counts as not opening.
    if (s.keyBytes < 5 || s.keyBytes > 16 || s.owner.size() < 32 || s.user.size() < 32)
        return false;
    const QByteArray key = fileKey(s);
    if (s.revision == 2)
        return rc4(key, kPadding) == s.user.left(32);
    // The MD5 of the padding and the first ID is encrypted once, then 19 more times with every key
    // byte XORed by 1 to 19. Only the first 16 bytes of /U are compared.
    QByteArray x = rc4(key, md5(kPadding + s.firstId));
    for (int i = 1; i <= 19; ++i) {
        QByteArray k = key;
        for (char& c : k)
            c = char(c ^ i);
        x = rc4(k, x);
    }
    return x == s.user.left(16);
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bool aes128cbc(const QByteArray& key, const QByteArray& iv, const QByteArray& in, QByteArray& out) {
    const std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.constData()),
                                   reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        return false;
    // With padding off, the input must be whole blocks. Here the input is 64 copies of a 32-, 48-
    // or 64-byte hash, so it always is.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    out.resize(in.size());
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(in.constData()),
                          int(in.size())) != 1 ||
        len != in.size())
        return false;
    int tail = 0;
    return EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len,
                               &tail) == 1 &&
           tail == 0;
}

// The hash of revision 6 for the empty password (no user key data: it checks /U itself).
bool revision6Hash(const QByteArray& salt, QByteArray& result) {
    QByteArray k = QCryptographicHash::hash(salt, QCryptographicHash::Sha256);
    QByteArray e;
    for (int round = 1;; ++round) {
        // With an empty password and no user key data, each round's input is the current hash
        // alone, repeated 64 times. It is encrypted with the hash's first 16 bytes as key and the
        // next 16 as IV.
        const QByteArray k1 = k.repeated(64);
        if (!aes128cbc(k.left(16), k.mid(16, 16), k1, e))
            return false;
        int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += static_cast<unsigned char>(e[i]);
        const QCryptographicHash::Algorithm next[] = {
            QCryptographicHash::Sha256, QCryptographicHash::Sha384, QCryptographicHash::Sha512};
        // The sum of the first 16 encrypted bytes, mod 3, picks the next hash: a sum of 1000 gives
        // 1, so SHA-384.
        k = QCryptographicHash::hash(e, next[sum % 3]);
        // At least 64 rounds run. After that the loop stops once the last encrypted byte is at
        // most the round number less 32; at round 70, a byte of 38 or less stops it.
        if (round >= 64 && static_cast<unsigned char>(e.back()) <= round - 32)
            break;
    }
    result = k.left(32);
    return true;
}

bool aesRevisionOpens(const StandardSecurity& s) {
    if (s.user.size() < 48)
        return false;
    // Bytes 32 to 39 of /U hold the salt that is hashed.
    const QByteArray salt = s.user.mid(32, 8);
    QByteArray hash;
    if (s.revision == 5)
        hash = QCryptographicHash::hash(salt, QCryptographicHash::Sha256);
    else if (!revision6Hash(salt, hash))
        return false;
    return hash == s.user.left(32);
}

} // namespace

bool emptyUserPasswordOpens(const StandardSecurity& security) {
    switch (security.revision) {
    case 2:
    case 3:
    case 4:
        return rc4RevisionOpens(security);
    case 5:
    case 6:
        return aesRevisionOpens(security);
    default:
        return false;
    }
}

} // namespace pdf
