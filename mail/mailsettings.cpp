#include "mailsettings.h"

#include "core/Declaraties.h"

#include <limits>
#include <mutex>

namespace mailsettings {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

} // namespace

Values snapshot() {
    using namespace Declaraties;
    std::lock_guard guard(lock());
    Values v;
    v.smtp = MAILsmtp;
    v.gebruiker = MAILgebruiker;
    v.ww = MAILww;
    v.inkoop = MAILinkoop;
    v.verkoop = MAILverkoop;
    v.poort = MAILpoort;
    v.sleep = MAILsleep;
    v.mode = MAILmode;
    return v;
}

void publish(const Values& v) {
    using namespace Declaraties;
    std::lock_guard guard(lock());
    MAILsmtp = v.smtp;
    MAILgebruiker = v.gebruiker;
    MAILww = v.ww;
    MAILinkoop = v.inkoop;
    MAILverkoop = v.verkoop;
    MAILpoort = v.poort;
    MAILsleep = v.sleep;
    MAILmode = v.mode;
}

qint64 parseWhole(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate toward the sign's side, so that the most negative value fits exactly.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    bool clamped = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (clamped)
            continue;
        const int digit = text[i].unicode() - u'0';
        if (negative) {
            if (value < (min + digit) / 10) {
                value = min;
                clamped = true;
            } else {
                value = value * 10 - digit;
            }
        } else {
            if (value > (max - digit) / 10) {
                value = max;
                clamped = true;
            } else {
                value = value * 10 + digit;
            }
        }
    }
    return value;
}

QList<settingrows::Row> rows(const Values& v) {
    return {
        {QStringLiteral("MAILsmtp"), v.smtp},
        {QStringLiteral("MAILgebruiker"), v.gebruiker},
        {QStringLiteral("MAILww"), v.ww},
        {QStringLiteral("MAILinkoop"), v.inkoop},
        {QStringLiteral("MAILverkoop"), v.verkoop},
        {QStringLiteral("MAILpoort"), QString::number(v.poort)},
        {QStringLiteral("MAILsleep"), QString::number(v.sleep)},
        {QStringLiteral("MAILmode"), QString::number(v.mode)},
    };
}

settingrows::Result save(const Values& values) {
    return settingrows::store(rows(values));
}

} // namespace mailsettings
