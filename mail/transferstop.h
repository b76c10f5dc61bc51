#pragma once

// One SMTP transfer once the program is to end (core/stoprequest.h). When the stop's budget is
// spent, the transfer is abandoned the next time libcurl asks, and its connection is shut down
// there and then: libcurl's farewell to the server (QUIT) then fails at once instead of waiting
// another round for a server that does not answer. An answer to the whole message that is already
// waiting by then is read first, within a short grace, so that a mail the server accepted just
// after the budget counts as sent; and once such an answer has been read, the connection is shut
// down as well, since nothing the server says after it changes the outcome.
//
// libcurl asks between its waits, not before it reads what woke it: without the look at the
// socket, an answer that ended the last wait would be thrown away unread.

#include "core/curlapi.h"

#include <array>
#include <chrono>
#include <functional>

class TransferStop {
public:
    // How long answers found waiting once the budget is spent are still read.
    static constexpr std::chrono::milliseconds kAnswerGrace{300};

    TransferStop() { m_sockets.fill(-1); }
    TransferStop(const TransferStop&) = delete;
    TransferStop& operator=(const TransferStop&) = delete;

    // Sets the callbacks on h: its sockets, its progress and the server's answers. False when
    // libcurl refuses one. The object must outlive h, whose cleanup may still close a socket.
    bool install(const curlapi::Api& curl, CURL* h);

    // For tests only: called on the sending thread, once, when the budget is found spent and the
    // transfer is about to be abandoned, before it looks for an answer already waiting.
    std::function<void()> atBudgetSpent;

private:
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t fd);
    static int progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
    static size_t answerLine(char* text, size_t size, size_t count, void* self);

    int onProgress(curl_off_t ultotal, curl_off_t ulnow);
    bool answerWaiting() const;
    void shutDownConnection();

    // The sockets libcurl has opened through openSocket and not yet closed; -1 in a free slot.
    // Fixed: a callback must not fail for want of memory. A socket beyond them is not tracked,
    // and is then ended by libcurl alone.
    std::array<int, 8> m_sockets;
    // Whether, at libcurl's last report, every byte of the message had been handed to the
    // connection (the end-of-data mark follows without another report in between).
    bool m_messageOut = false;
    // Whether the server's answer to the whole message has been read.
    bool m_answered = false;
    bool m_budgetSpent = false;
    std::chrono::steady_clock::time_point m_graceEnds;
};
