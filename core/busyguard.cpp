/*
 * Keeps one process-wide flag and operation name behind a mutex. tryAcquire sets them and hands
 * out the one token that holds them. release clears them once, whether it is called directly, by
 * the destructor, or by a move-assignment onto a holding token.
 */
#include "core/busyguard.h"

#include <QMutex>
#include <QMutexLocker>

namespace busy {

namespace {

QMutex& guardMutex() {
    static QMutex mutex;
    return mutex;
}

// Guarded by guardMutex(). Empty means free.
QString& runningOperation() {
    static QString what;
    return what;
}

bool& held() {
    static bool value = false;
    return value;
}

} // namespace

BusyToken::BusyToken(BusyToken&& other) noexcept : m_held(other.m_held) {
    // The moved-from token no longer holds the guard, so its destructor releases nothing.
    other.m_held = false;
}

BusyToken& BusyToken::operator=(BusyToken&& other) noexcept {
    if (this != &other) {
        release();
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

BusyToken::~BusyToken() {
    release();
}

void BusyToken::release() {
    if (!m_held)
        return;
    // Cleared first, so a second release, or the destructor after an explicit release, does
    // nothing.
    m_held = false;
    QMutexLocker lock(&guardMutex());
    held() = false;
    runningOperation().clear();
}

std::optional<BusyToken> tryAcquire(const QString& what) {
    QMutexLocker lock(&guardMutex());
    if (held())
        return std::nullopt;
    held() = true;
    runningOperation() = what;
    BusyToken token;
    token.m_held = true;
    return token;
}

bool isBusy() {
    QMutexLocker lock(&guardMutex());
    return held();
}

QString currentOperation() {
    QMutexLocker lock(&guardMutex());
    return runningOperation();
}

} // namespace busy
