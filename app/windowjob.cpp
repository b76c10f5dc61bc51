#include "app/windowjob.h"

#include "core/caught.h"
#include "core/processrunner.h"
#include "core/stoprequest.h"
#include "core/threadstart.h"

#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

// Often enough that the end of a short job is not felt, rarely enough to cost nothing.
constexpr int kPollMs = 100;

} // namespace

WindowJob::WindowJob(QWidget* window, Failed failed)
    : QObject(window), m_window(window), m_timer(new QTimer(this)), m_failed(std::move(failed)) {
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
}

WindowJob::~WindowJob() {
    stop();
}

void WindowJob::start(Work work, busy::BusyToken token, Then then, Progress progress) {
    stop();
    m_done.store(false, std::memory_order_relaxed);
    m_failure.clear();
    threadstart::Started started =
        threadstart::start([this, work = std::move(work)](std::stop_token stop) {
            // Set however the work ends, so the window always carries on.
            const auto done =
                qScopeGuard([this] { m_done.store(true, std::memory_order_release); });
            // Stopped only when the program ends: what it still writes waits no longer than then.
            const stoprequest::BoundAtStop bounded(stop);
            try {
                work(std::move(stop));
            } catch (...) {
                m_failure = caught::cause();
            }
        });
    if (!started) {
        // The guard goes back before the window says so: the user may try again at once.
        token.release();
        if (m_failed)
            m_failed(false, started.refused);
        return;
    }
    m_token.emplace(std::move(token));
    m_then = std::move(then);
    m_progress = std::move(progress);
    m_thread = std::move(started.thread);
    m_window->setCursor(Qt::BusyCursor);
    m_timer->start();
}

bool WindowJob::active() const {
    return m_thread.joinable();
}

void WindowJob::poll() {
    if (!m_done.load(std::memory_order_acquire)) {
        if (m_progress)
            m_progress();
        return;
    }
    m_timer->stop();
    // The last word on how far the work got, before what comes next takes over.
    if (const Progress progress = std::exchange(m_progress, nullptr))
        progress();
    m_thread.join();
    m_window->unsetCursor();
    const Then then = std::exchange(m_then, nullptr);
    std::optional<busy::BusyToken> token = std::exchange(m_token, std::nullopt);
    if (!m_failure.isEmpty()) {
        // What the work left half done is no base for what was to follow it.
        token.reset();
        if (m_failed)
            m_failed(true, std::exchange(m_failure, QString()));
        return;
    }
    if (then && token)
        then(std::move(*token));
}

void WindowJob::stop() {
    m_timer->stop();
    if (m_thread.joinable()) {
        m_thread.request_stop();
        // A conversion under way (LibreOffice, pdftotext) is cut short, not waited for.
        const processrunner::Stopping ending;
        m_thread.join();
        m_window->unsetCursor();
    }
    m_then = nullptr;
    m_progress = nullptr;
    m_token.reset();
}
