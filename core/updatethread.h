#pragma once

// The background update check of each program start. The thread touches no window: it leaves
// its answer in Declaraties::bUpdate (and the notes in Declaraties::sUpdate) and then sets
// Declaraties::bUpdateklaar with release order; the main window's timer loads bUpdateklaar with
// acquire order before it reads the others.

#include "threadstart.h"

#include <functional>
#include <stop_token>
#include <thread>

class UpdateThread {
public:
    // The check the thread runs; by default Functies::Uptodate with the maker's address. It must
    // return soon after a stop request.
    using Check = std::function<bool(std::stop_token)>;

    UpdateThread();
    explicit UpdateThread(Check check);
    ~UpdateThread(); // Stop()
    UpdateThread(const UpdateThread&) = delete;
    UpdateThread& operator=(const UpdateThread&) = delete;

    // Sets bUpdate and bUpdateklaar to false and starts the check. Does nothing while a check runs.
    void Start();
    // Asks a running check to end and waits for the thread (at quit).
    void Stop();

private:
    Check m_check;
    threadstart::Thread m_thread;
};
