#pragma once

// The mask editor's live preview without the window: the sample drawn on the character grid, the
// mask run over it by an interpreter of its own, and the marks of that run on the grid picture.
// It works on copies of the lines it is given and on pictures of its own, never on the work files
// or the state of a conversion, so it may run while a conversion or a folder run goes on.
//
// A preview first runs on the window's thread with a little work (enough for any real mask and
// sample); a mask that needs more is run again by a Runner on a thread of its own, so the window
// stays free, and a newer edit or closing the editor stops that run.

#include "core/threadstart.h"
#include "interpreter/runlimits.h"

#include <QImage>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace previewrun {

// The work a preview may do on the window's thread before it moves to the Runner: some tens of
// milliseconds at most.
inline constexpr qint64 kQuickWork = 50'000'000;

struct Result {
    QStringList sVars; // the names the run set, in the order each was first set
    QStringList sData; // their values, index for index
    // The interpreter's answer (the XML or a "**" code) as UTF-8; the editor drops it. Bytes, as
    // the conversion has them: a large document is not held a second time as text.
    QByteArray answer;
    // False when the run was given too little work to finish, or was stopped: nothing of it counts.
    bool complete = true;
    QImage picture; // the sample with the run's marks (from runApart only)
};

// On the window's thread. Declaraties::PICbasis becomes grid (or, when grid is null, the sample
// drawn anew), and Declaraties::PICmain the same picture with the run's marks; afterwards both
// hold that picture. A run that needs more than workLimit is incomplete and leaves the plain grid.
Result run(const QStringList& sampleLines, const QStringList& commands, const QImage& grid = {},
           qint64 workLimit = runlimits::kMaxWork);

// On any thread: the same with the marks on a copy of grid (Result::picture), touching nothing
// program-wide. keepGoing is asked now and then; false stops the run (incomplete).
Result runApart(const QStringList& sampleLines, const QStringList& commands, const QImage& grid,
                const std::function<bool()>& keepGoing);

// Runs previews on a thread of its own, the newest only: starting one stops the run before it.
// The results come back on the thread that owns the Runner.
class Runner : public QObject {
    Q_OBJECT
public:
    explicit Runner(QObject* parent = nullptr);
    // Stops the run under way and waits for its thread.
    ~Runner() override;

    void start(const QStringList& sampleLines, const QStringList& commands, const QImage& grid);
    // Stops the run under way (and one waiting to start); nothing of it is delivered.
    void stop();
    // Whether a run was started and has not yet been delivered or stopped.
    bool isRunning() const { return m_waitingFor != 0; }

Q_SIGNALS:
    // The result of the newest run.
    void finished(const previewrun::Result& result);
    // A run that was stopped, or overtaken by a newer one, has ended; its result is dropped.
    // stoppedEarly: it had not run to its end.
    void dropped(bool stoppedEarly);

private:
    struct Job {
        quint64 id = 0;
        QStringList lines;
        QStringList commands;
        QImage grid;
    };
    void work();
    void deliver(quint64 id, const Result& result);
    void droppedUnrun();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_pending; // guarded by m_mutex
    bool m_quit = false;          // guarded by m_mutex
    // The run that may go on; any other stops at its next look.
    std::atomic<quint64> m_current{0};
    quint64 m_lastId = 0;     // owner's thread only
    quint64 m_waitingFor = 0; // owner's thread only: the run whose result is awaited, 0 for none
    threadstart::Thread m_thread;
};

} // namespace previewrun
