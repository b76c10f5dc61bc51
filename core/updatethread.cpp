#include "updatethread.h"

#include "Declaraties.h"
#include "curlglobal.h"
#include "threadstart.h"
#include "updatecheck.h"

UpdateThread::UpdateThread()
    : UpdateThread([](std::stop_token stop) {
          updatecheck::Request request;
          request.stop = std::move(stop);
          return Functies::Uptodate(request);
      }) {}

UpdateThread::UpdateThread(Check check) : m_check(std::move(check)) {}

UpdateThread::~UpdateThread() {
    Stop();
}

void UpdateThread::Start() {
    if (m_thread.joinable() && !Declaraties::bUpdateklaar.load(std::memory_order_acquire))
        return;
    Stop();
    // libcurl's global set-up belongs on the starting thread, before the check can use it.
    curlglobal::ensureInitialised();
    Declaraties::bUpdate.store(false, std::memory_order_relaxed);
    Declaraties::bUpdateklaar.store(false, std::memory_order_release);
    threadstart::Started started = threadstart::start([check = m_check](std::stop_token stop) {
        bool upToDate = true;
        try {
            upToDate = check(stop);
        } catch (...) {
            // A check that cannot be made counts as up to date, as one that fails does.
        }
        Declaraties::bUpdate.store(upToDate, std::memory_order_relaxed);
        // Last write: everything above becomes visible to whoever sees this flag set.
        Declaraties::bUpdateklaar.store(true, std::memory_order_release);
    });
    if (started) {
        m_thread = std::move(started.thread);
        return;
    }
    // No thread for it (a limit on memory or processes): as a failed check, up to date.
    Declaraties::bUpdate.store(true, std::memory_order_relaxed);
    Declaraties::bUpdateklaar.store(true, std::memory_order_release);
}

void UpdateThread::Stop() {
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}
