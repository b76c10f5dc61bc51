#include "editor/previewrun.h"

#include "core/Declaraties.h"
#include "core/previewpicture.h"
#include "core/threadstart.h"
#include "editor/chargrid.h"
#include "interpreter/Brunvelt.h"
#include "interpreter/markpic.h"

#include <cstring>
#include <new>

namespace previewrun {

namespace {

// PICmain becomes a copy of grid for the marks. The copy goes into the picture PICmain already
// holds when that has the same shape and nothing else shares it: fresh memory for a picture of
// many pages costs far more than the copy itself. (A reused picture keeps the colour its last mark
// was drawn in; the interpreter names red or green for every mark, so that colour is never read.)
void startFrom(const QImage& grid) {
    QImage& main = Declaraties::PICmain;
    Declaraties::PICbasis = QImage();
    if (main.size() == grid.size() && main.format() == grid.format() &&
        main.bytesPerLine() == grid.bytesPerLine() && main.isDetached()) {
        std::memcpy(main.bits(), grid.constBits(), size_t(grid.sizeInBytes()));
    } else {
        main = grid.copy();
    }
}

// The run itself, its marks drawn by marker.
Result runMask(const QStringList& sampleLines, const QStringList& commands,
               Brunvelt::MarkFunction marker, qint64 workLimit,
               const std::function<bool()>& keepGoing) {
    Brunvelt interpreter;
    interpreter.sRegels = sampleLines;
    interpreter.sCommando = commands;
    interpreter.previewMarker = std::move(marker);
    interpreter.workLimit = workLimit;
    interpreter.onTurn = keepGoing;
    Result result;
    try {
        result.answer = interpreter.CreateUBLutf8(true);
    } catch (const std::bad_alloc&) {
        // The preview shows what a document that could not be built answers.
        result.answer = QByteArrayLiteral("**UBL ERROR");
    }
    result.sVars = interpreter.sVars;
    result.sData = interpreter.sData;
    // A run that reaches the full limit is finished (the mask was stopped); one that reaches a
    // lower limit was only tried.
    result.complete = interpreter.workDone <= workLimit || workLimit >= runlimits::kMaxWork;
    return result;
}

} // namespace

Result run(const QStringList& sampleLines, const QStringList& commands, const QImage& grid,
           qint64 workLimit) {
    const QImage plain = grid.isNull() ? chargrid::drawGrid(sampleLines) : grid;
    startFrom(plain);
    Result result = runMask(sampleLines, commands, &Functies::MarkPIC, workLimit, {});
    // An unfinished try leaves no marks behind.
    if (!result.complete)
        startFrom(plain);
    // The marks went onto PICmain; the grid and the marked picture are one picture from here on.
    Declaraties::PICbasis = Declaraties::PICmain;
    return result;
}

Result runApart(const QStringList& sampleLines, const QStringList& commands, const QImage& grid,
                const std::function<bool()>& keepGoing) {
    QImage picture = grid.copy();
    const auto marker = [&picture](qint64 line, qint64 fromColumn, qint64 toColumn, qint64 cell,
                                   qint64 kind) {
        Functies::drawMark(picture, line, fromColumn, toColumn, cell, kind);
    };
    Result result = runMask(sampleLines, commands, marker, runlimits::kMaxWork, keepGoing);
    // A stopped run ends as if its commands were used up: what it found is not the mask's.
    if (keepGoing && !keepGoing())
        result.complete = false;
    result.picture = std::move(picture);
    return result;
}

Runner::Runner(QObject* parent) : QObject(parent) {}

Runner::~Runner() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
    }
    m_current.store(0);
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Runner::start(const QStringList& sampleLines, const QStringList& commands,
                   const QImage& grid) {
    const quint64 id = ++m_lastId;
    m_waitingFor = id;
    // The run before this one stops at its next look.
    m_current.store(id);
    bool replaced = false;
    {
        const std::lock_guard lock(m_mutex);
        replaced = m_pending.has_value();
        m_pending = Job{id, sampleLines, commands, grid};
    }
    m_wake.notify_one();
    if (replaced)
        droppedUnrun();
    if (m_thread.joinable())
        return;
    threadstart::Started started = threadstart::start([this](std::stop_token) { work(); });
    if (started) {
        m_thread = std::move(started.thread);
        return;
    }
    // No thread for it (a limit on memory or processes): the run is dropped as one stopped early,
    // and the next edit asks again.
    {
        const std::lock_guard lock(m_mutex);
        m_pending.reset();
    }
    m_waitingFor = 0;
    droppedUnrun();
}

void Runner::stop() {
    m_waitingFor = 0;
    // No run has this number.
    m_current.store(++m_lastId);
    bool removed = false;
    {
        const std::lock_guard lock(m_mutex);
        removed = m_pending.has_value();
        m_pending.reset();
    }
    if (removed)
        droppedUnrun();
}

// A run that was replaced before it began is dropped like one stopped halfway.
void Runner::droppedUnrun() {
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT dropped(true); }, Qt::QueuedConnection);
}

void Runner::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_pending.has_value(); });
            if (m_quit)
                return;
            job = std::move(*m_pending);
            m_pending.reset();
        }
        const quint64 id = job.id;
        Result result;
        try {
            result = runApart(job.lines, job.commands, job.grid,
                              [this, id] { return m_current.load() == id; });
        } catch (...) {
            // A sample too large for a limit on memory, say: dropped as a run stopped early.
            result = Result();
            result.complete = false;
        }
        // The owner's thread takes the result; a Runner gone by then takes nothing.
        QMetaObject::invokeMethod(
            this, [this, id, result = std::move(result)] { deliver(id, result); },
            Qt::QueuedConnection);
    }
}

void Runner::deliver(quint64 id, const Result& result) {
    if (id == m_waitingFor && result.complete) {
        m_waitingFor = 0;
        Q_EMIT finished(result);
    } else {
        Q_EMIT dropped(!result.complete);
    }
}

} // namespace previewrun
