/*
 * Fetches the update text with libcurl into a bounded buffer and compares its version field with
 * the program's own. fetch sets up one easy handle whose write callback, collect, appends each
 * chunk to a Transfer, and whose progress callback ends the transfer once a stop is requested.
 * Uptodate counts every failure as up to date and writes Declaraties::sUpdate only when the
 * published version is strictly newer.
 */
#include "updatecheck.h"

#include "Declaraties.h"
#include "curlglobal.h"
#include "textcase.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <memory>

namespace updatecheck {

namespace {

// The update text is a line or two; anything much larger is not an update text.
constexpr qsizetype kMaxBody = 64 * 1024;

// Shared by collect and progress through their user pointers; it lives on fetch's stack for the
// whole easy_perform.
struct Transfer {
    QByteArray body;
    std::stop_token stop;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // A body of exactly kMaxBody bytes is still accepted; one byte more aborts the transfer.
    if (transfer->body.size() + static_cast<qsizetype>(bytes) > kMaxBody)
        return 0; // makes libcurl give up with a write error
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// A nonzero return makes libcurl abort the transfer, so a stop request ends it between progress
// calls.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curlapi::library().api()->easy_cleanup(handle); }
};

// The body of a 200 answer; false for anything else.
bool fetch(const Request& request, QByteArray& body) {
    const curlapi::Api* curl = curlglobal::ensureInitialised();
    if (!curl)
        return false;
    std::unique_ptr<CURL, EasyDeleter> easy(curl->easy_init());
    if (!easy)
        return false;
    Transfer transfer{{}, request.stop};
    const QByteArray url = request.url.toUtf8();
    CURL* h = easy.get();
    curl->easy_setopt(h, CURLOPT_URL, url.constData());
    curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
    curl->easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its time-outs, which it would otherwise raise in this
    // thread.
    curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // Without this, libcurl never calls the progress callback and a stop request would go unseen.
    curl->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress);
    curl->easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    if (curl->easy_perform(h) != CURLE_OK)
        return false;
    long status = 0;
    if (curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        return false;
    body = std::move(transfer.body);
    return true;
}

QString withoutLeadingZeros(const QString& digits) {
    qsizetype i = 0;
    // The last character is always kept: "000" gives "0", "007" gives "7".
    while (i + 1 < digits.size() && digits.at(i) == u'0')
        ++i;
    return digits.mid(i);
}

} // namespace

bool isVersion(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return pattern.match(text).hasMatch();
}

int compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Compared as digit strings, so no part is too long for a number type.
        const QString x = withoutLeadingZeros(i < left.size() ? left.at(i) : QStringLiteral("0"));
        const QString y = withoutLeadingZeros(i < right.size() ? right.at(i) : QStringLiteral("0"));
        // With no leading zeros, the longer digit string is the larger number: "1.10" against
        // "1.4" compares "10" with "4" and returns 1.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        if (const int c = x.compare(y); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace updatecheck

namespace Functies {

bool Uptodate() {
    return Uptodate(updatecheck::Request{});
}

bool Uptodate(const updatecheck::Request& request) {
    const QString local = Declaraties::sProgvers.trimmed();
    // A local version that cannot be read is never fetched against.
    if (!updatecheck::isVersion(local))
        return true;

    QByteArray body;
    if (!updatecheck::fetch(request, body))
        return true;

    // An empty body still gives one empty field, so first() exists; it then fails isVersion.
    const QStringList fields = QString::fromUtf8(body).split(u'|');
    const QString published = fields.first().trimmed();
    if (!updatecheck::isVersion(published) || updatecheck::compareVersions(published, local) <= 0)
        return true;

    // Only the second field is kept as notes; anything after a further "|" is dropped.
    if (fields.size() >= 2)
        Declaraties::sUpdate = textcase::replaceAll(fields.at(1), "/n", "\r\n");
    return false;
}

} // namespace Functies
