#include "app/windowending.h"

#include "app/Hoofdscherm.h"
#include "core/workfolder.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cerrno>
#include <unistd.h>

namespace windowending {

namespace {

using namespace std::chrono_literals;

// The main thread takes a signal up in its event loop, the moment it gets a turn (a message of
// start-up open, or not yet shown, takes it up as well). One that does not is kept in a wait it
// cannot leave. The end itself has 5 seconds for what it waits for, and about 6 for a mail under
// way (core/stoprequest.h): four times that to end all that follows.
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
    QTextStream(stderr) << "brunvelt-window: " << stopsignals::stoppedBy(signal) << '\n';
    stopsignals::endBy(signal);
    return 128 + signal;
}

} // namespace windowending
