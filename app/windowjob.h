#pragma once

// Long work that a window starts (a single-file run, the cut of a multi-invoice PDF, reading a PDF
// to split and writing its pages) on a thread of its own, so the window keeps answering meanwhile.
// The worker never touches a widget: it only publishes that it has ended, and the window's timer,
// which looks at that flag, joins it and carries on with the rest of the operation on the main
// thread. While the work goes on the window shows the busy cursor. The operation's busy guard is
// held all the while and handed to what comes next.

#include "core/busyguard.h"
#include "core/threadstart.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class QTimer;
class QWidget;

class WindowJob : public QObject {
public:
    using Work = std::function<void(std::stop_token)>;
    // Runs on the main thread once the work has ended, with the operation's guard.
    using Then = std::function<void(busy::BusyToken)>;
    // Runs on the main thread now and then while the work goes on, to show how far it is.
    using Progress = std::function<void()>;
    // Runs on the main thread when the work could not begin (the system made no thread for it)
    // or ended by an exception (an allocation refused under a limit on memory), instead of then,
    // with why, in English. The guard has been given back by then.
    using Failed = std::function<void(bool begun, const QString& why)>;

    WindowJob(QWidget* window, Failed failed);
    ~WindowJob() override;

    // Starts work on its thread. Nothing else may be running.
    void start(Work work, busy::BusyToken token, Then then, Progress progress = {});
    // From start() until the window has taken the ended work back (or stop()).
    bool active() const;
    // Asks the work to stop, waits for it and gives the guard back; then is not called. A tool
    // the work waits for is ended after a moment's grace (processrunner::Stopping).
    void stop();

private:
    void poll();

    QWidget* m_window;
    QTimer* m_timer;
    threadstart::Thread m_thread;
    std::atomic<bool> m_done{false};
    Failed m_failed;
    QString m_failure; // why the work ended by an exception; written before m_done
    std::optional<busy::BusyToken> m_token;
    Then m_then;
    Progress m_progress;
};
