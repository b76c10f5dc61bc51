#pragma once

// The window program told to end by a signal (a desktop logout sends SIGTERM or SIGHUP, a terminal
// SIGINT) ends as "Einde" ends it, without waiting for anyone, and then by that signal, so that
// whoever sent it sees the program ended by it. Signals the caller left ignored stay ignored; a
// second signal ends the program at once (core/stopsignals.h).

#include "core/stopsignals.h"

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace windowending {

// Catches the signals from now on, before start-up; once an event loop runs, the first of them
// ends the main window unattended (Hoofdscherm::endUnattended), or leaves the event loops when
// there is no main window yet. Whatever the main thread waits on meanwhile, the program ends all
// the same: by that signal at once, as at a second one, when the main thread has not taken the
// signal up within 3 seconds, or the program has not ended within 20
// (stopsignals::Handlers::bound). Needs the application object.
class Watch : public QObject {
public:
    explicit Watch(QObject* parent = nullptr);
    ~Watch() override;

private:
    void signalled();

    stopsignals::Handlers m_handlers;
    // Goes before the handlers close the pipe it listens on.
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// After the event loop, once the windows and the Watch are gone: a program told to end removes
// its work folder, says on stderr that it was stopped and ends by the signal; otherwise (or where
// the signal did not end it) exitCode, or 128 + the signal's number.
int finish(int exitCode);

} // namespace windowending
