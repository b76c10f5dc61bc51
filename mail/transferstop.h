#pragma once

// The watch on one SMTP transfer: how far the message got, and when the transfer ends.
//
// Whether the whole message went out is told by the connection, not by libcurl's count: that
// count ends with the message's last byte, and libcurl still asks once more before it writes the
// end-of-data mark, which a full connection may then take in part or not at all. So the mark is
// let go only once the connection has room for all of it, and the message counts as out once the
// connection has taken anything after its last byte, which can then only be the whole mark. Where
// the kernel does not count what the connection was handed (before Linux 4.19), or there is no
// single connection to look at, the whole message counts as out once libcurl has handed over its
// last byte: a mail that may have reached the server is never called not sent.
//
// No wait outlasts the transfer's time: libcurl ends a transfer that takes longer, but not the
// wait for the answer to its farewell (QUIT) after it, nor the wait for room for the mark, which
// is this object's. At the transfer's end the connection is shut down instead, and the transfer
// abandoned unless the server's answer to the whole message has come.
//
// Once the program is to end (core/stoprequest.h) and the stop's budget is spent, the transfer is
// abandoned the next time libcurl asks, and its connection is shut down there and then: libcurl's
// QUIT then fails at once instead of waiting another round for a server that does not answer. An
// answer to the whole message that is already waiting by then is read first, within a short
// grace, so that a mail the server accepted just after the budget counts as sent; and once such an
// answer has been read, the connection is shut down as well, since nothing the server says after
// it changes the outcome.
//
// Once the server has answered the whole message, the mail's outcome is known, stop or no stop:
// what is left is the farewell (QUIT), which gets kFarewell, not the minutes libcurl would wait
// for its answer, so that a server that never answers it holds no run up. The same holds once
// libcurl has said QUIT for any other reason (it gave up waiting for that answer, or the server
// refused something before the message): libcurl says it only when the transfer's result is
// settled, and nothing the server answers to it changes that.
//
// libcurl asks between its waits, not before it reads what woke it: without the look at the
// socket, an answer that ended the last wait would be thrown away unread.

#include "core/curlapi.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class ServerAnswers;

class TransferStop {
public:
    // How long answers found waiting once the budget is spent are still read.
    static constexpr std::chrono::milliseconds kAnswerGrace{300};
    // How long the farewell after the server's answer to the whole message may take, or after
    // libcurl has said QUIT without one. A server answers QUIT at once, and one that sees its
    // client go first may log that as a fault; but the answer tells nothing about the mail any
    // more. libcurl asks about once a second while it waits, so the farewell ends within a second
    // or two after this (the QUIT said without an answer is seen at the first asking after it).
    static constexpr std::chrono::milliseconds kFarewell{2000};

    TransferStop() { m_sockets.fill(-1); }
    TransferStop(const TransferStop&) = delete;
    TransferStop& operator=(const TransferStop&) = delete;

    // Sets the callbacks on h: its sockets, its progress and the server's answers. transferTime is
    // the time-out libcurl is given for the whole transfer, which starts now; no wait here outlasts
    // it. commands tells when libcurl has said QUIT; it must be installed on h as well to know.
    // False when libcurl refuses one. The object must outlive h, whose cleanup may still close a
    // socket; so must commands.
    bool install(const curlapi::Api& curl, CURL* h, std::chrono::milliseconds transferTime,
                 const ServerAnswers& commands);

    // Whether the whole message, its end-of-data mark included, had been handed to the connection
    // when libcurl last asked (or, where that cannot be told, every byte of the message).
    bool messageOut() const { return m_messageOut; }
    // Whether that was told by libcurl's count alone, the kernel's being unknown: every byte of the
    // message had been handed to the system, and the mark may or may not have followed.
    bool messageOutUncounted() const { return m_messageOut && !m_atBodyEnd; }
    // The code of the first final answer the server gave once the whole message was out (the
    // answer to it, unless libcurl had given up on that and said QUIT); 0 while none has come.
    int answerCode() const { return m_answerCode; }
    // Whether the server has said anything at all: without its greeting there is no connection.
    bool serverHeard() const { return m_serverHeard; }
    // Whether a connection to the server was tried at all: its name had been looked up.
    bool connectionTried() const { return m_connectionTried; }
    // Whether this object ended the transfer because the transfer's time was spent, and whether
    // the end-of-data mark was then still waiting for room.
    bool timedOut() const { return m_timedOut; }
    bool timedOutBeforeTheMark() const { return m_timedOutBeforeTheMark; }

    // For tests only: called on the sending thread, once, when the budget is found spent and the
    // transfer is about to be abandoned, before it looks for an answer already waiting.
    std::function<void()> atBudgetSpent;
    // For tests only: called on the sending thread each time libcurl asks, before anything else,
    // with the bytes of the message libcurl has handed over, the message's size and the
    // connection's socket (-1 while there is none).
    std::function<void(std::int64_t handedOver, std::int64_t size, int socket)> atProgress;
    // For tests only: the kernel's count of what the connection was handed is taken as unknown.
    bool countUnknown = false;

private:
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t fd);
    static int progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
    static size_t answerLine(char* text, size_t size, size_t count, void* self);

    int onProgress(curl_off_t ultotal, curl_off_t ulnow);
    int onStop();
    void beginFarewell();
    void noteWhatWentOut(bool bodyOut);
    void waitForRoom();
    int connection() const;
    std::optional<std::uint64_t> writtenToConnection() const;
    bool answerWaiting() const;
    void shutDownConnection();

    // The sockets libcurl has opened through openSocket and not yet closed; -1 in a free slot.
    // Fixed: a callback must not fail for want of memory. A socket beyond them is not tracked,
    // and is then ended by libcurl alone.
    std::array<int, 8> m_sockets;
    // What the connection had been handed in all when libcurl first reported every byte of the
    // message handed over.
    std::optional<std::uint64_t> m_atBodyEnd;
    bool m_messageOut = false;
    int m_answerCode = 0;
    bool m_serverHeard = false;
    bool m_connectionTried = false;
    bool m_timedOut = false;
    bool m_timedOutBeforeTheMark = false;
    bool m_budgetSpent = false;
    // Whether the transfer's result is settled and only the farewell is left.
    bool m_farewell = false;
    const ServerAnswers* m_commands = nullptr;
    std::chrono::steady_clock::time_point m_graceEnds;
    std::chrono::steady_clock::time_point m_farewellEnds;
    std::chrono::steady_clock::time_point m_transferEnds;
};
