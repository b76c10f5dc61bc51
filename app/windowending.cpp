#include "app/windowending.h"

#include "app/Hoofdscherm.h"
#include "core/standardstreams.h"
#include "core/workfolder.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

namespace windowending {

namespace {

using namespace std::chrono_literals;

// The main thread takes a signal up in any event loop it runs (a start-up message's too) the
// moment it gets a turn: one that has not within 3 seconds is still starting, or kept in a wait
// it cannot leave. The end itself gives what it waits for 5 seconds, and a mail under way about 6
// (core/stoprequest.h): 20 leave room for all that follows, also on a busy machine.
constexpr auto kTakeUp = 3s;
constexpr auto kEnd = 20s;

} // namespace

Watch::Watch(QObject* parent) : QObject(parent) {
    if (m_handlers.readEnd() < 0)
        return;
    m_handlers.bound("brunvelt-window", kTakeUp, kEnd);
    m_notifier = std::make_unique<QSocketNotifier>(m_handlers.readEnd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { signalled(); });
}

Watch::~Watch() = default;

void Watch::signalled() {
    unsigned char byte = 0;
    ssize_t n;
    do {
        n = ::read(m_handlers.readEnd(), &byte, 1);
    } while (n < 0 && errno == EINTR);
    // Only the first signal is ever written: the notifier has done its work.
    m_notifier->setEnabled(false);
    if (n <= 0 || byte == 0)
        return;
    stopsignals::takenUp();
    if (Hoofdscherm* window = Hoofdscherm::instance())
        window->endUnattended();
    QCoreApplication::exit(0);
    // The main loop may not run yet (a message of start-up is open): it ends as soon as it does.
    QMetaObject::invokeMethod(
        this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

int finish(int exitCode) {
    const int signal = stopsignals::first();
    if (signal == 0)
        return exitCode;
    workfolder::remove();
    standardstreams::sayLine("brunvelt-window", stopsignals::stoppedBy(signal));
    stopsignals::endBy(signal);
    return 128 + signal;
}

} // namespace windowending
