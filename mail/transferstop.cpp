#include "transferstop.h"

#include "core/stoprequest.h"
#include "serveranswers.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a wait for room looks whether a stop has come meanwhile.
constexpr std::chrono::milliseconds kRoomCheck{100};

// Every byte the program has written to the connection: sent once, or waiting to be sent. Read in
// one go, so that acknowledgements arriving meanwhile cannot make it look larger or smaller. None
// when the kernel does not tell.
std::optional<std::uint64_t> writtenTo(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_retrans) + sizeof info.tcpi_bytes_retrans)
        return std::nullopt;
    return info.tcpi_bytes_sent - info.tcpi_bytes_retrans + info.tcpi_notsent_bytes;
}

} // namespace

bool TransferStop::install(const curlapi::Api& curl, CURL* h,
                           std::chrono::milliseconds transferTime, const ServerAnswers& commands) {
    m_commands = &commands;
    // As for libcurl, no time at all means no limit.
    m_transferEnds = transferTime.count() > 0 ? std::chrono::steady_clock::now() + transferTime
                                              : std::chrono::steady_clock::time_point::max();
    return curl.easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION,
                            static_cast<curl_opensocket_callback>(openSocket)) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_OPENSOCKETDATA, this) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION,
                            static_cast<curl_closesocket_callback>(closeSocket)) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION,
                            static_cast<curl_xferinfo_callback>(progress)) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           // The server's answers come here line by line, as a protocol's headers do.
           curl.easy_setopt(h, CURLOPT_HEADERFUNCTION,
                            static_cast<curl_write_callback>(answerLine)) == CURLE_OK &&
           curl.easy_setopt(h, CURLOPT_HEADERDATA, this) == CURLE_OK;
}

curl_socket_t TransferStop::openSocket(void* self, curlsocktype, curl_sockaddr* address) {
    auto* stop = static_cast<TransferStop*>(self);
    stop->m_connectionTried = true;
    // Close-on-exec from the start: a tool started on another thread meanwhile must not hold the
    // connection open after the program has ended it.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    for (int& slot : stop->m_sockets)
        if (slot < 0) {
            slot = fd;
            break;
        }
    return fd;
}

int TransferStop::closeSocket(void* self, curl_socket_t fd) {
    for (int& slot : static_cast<TransferStop*>(self)->m_sockets)
        if (slot == fd)
            slot = -1;
    return ::close(fd);
}

int TransferStop::progress(void* self, curl_off_t, curl_off_t, curl_off_t ultotal,
                           curl_off_t ulnow) {
    return static_cast<TransferStop*>(self)->onProgress(ultotal, ulnow);
}

size_t TransferStop::answerLine(char* text, size_t size, size_t count, void* self) {
    auto* stop = static_cast<TransferStop*>(self);
    const size_t length = size * count;
    stop->m_serverHeard = true;
    // The last line of an answer to the whole message decides the outcome; after it only the
    // farewell is waited for, and after the budget not even that. The last line as libcurl tells
    // it, which it has then read: "250 ...", or the code alone ("250" and the line's end, CR LF);
    // "250-" goes on.
    const auto digit = [text](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (stop->m_messageOut && stop->m_answerCode == 0 && length >= 4 && digit(0) && digit(1) &&
        digit(2) && (text[3] == ' ' || length == 5)) {
        stop->m_answerCode = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
        stop->beginFarewell();
        if (stoprequest::waitsOver())
            stop->shutDownConnection();
    }
    return length;
}

void TransferStop::beginFarewell() {
    if (m_farewell)
        return;
    m_farewell = true;
    m_farewellEnds = std::chrono::steady_clock::now() + kFarewell;
}

int TransferStop::onProgress(curl_off_t ultotal, curl_off_t ulnow) {
    if (atProgress)
        atProgress(ulnow, ultotal, connection());
    const bool bodyOut = ultotal > 0 && ulnow >= ultotal;
    // Also once settled: a transfer that failed just after the mark went out may not have asked
    // since.
    noteWhatWentOut(bodyOut);
    // libcurl says QUIT once the transfer's result is settled.
    if (m_commands && m_commands->farewellSaid())
        beginFarewell();
    // Answered, or otherwise settled: a non-zero answer would undo the outcome. On the shut-down
    // connection, what is left of the farewell ends at once.
    if (m_farewell) {
        const auto now = std::chrono::steady_clock::now();
        if (stoprequest::waitsOver() || now >= m_farewellEnds || now >= m_transferEnds)
            shutDownConnection();
        return 0;
    }
    // Only the end-of-data mark is still to go: libcurl writes it as soon as this returns.
    if (bodyOut && m_atBodyEnd && !m_messageOut && !stoprequest::waitsOver())
        waitForRoom();
    if (stoprequest::waitsOver())
        return onStop();
    if (std::chrono::steady_clock::now() < m_transferEnds)
        return 0;
    // The transfer's time is spent. libcurl ends the transfer at about this moment itself, but
    // not the wait for room above, nor a wait for the answer to QUIT, which it sends after a
    // transfer that failed as well; on the shut-down connection, QUIT fails at once.
    shutDownConnection();
    if (!m_timedOut) {
        m_timedOut = true;
        m_timedOutBeforeTheMark = bodyOut && !m_messageOut;
    }
    return 1;
}

int TransferStop::onStop() {
    if (!m_budgetSpent) {
        m_budgetSpent = true;
        if (atBudgetSpent)
            atBudgetSpent();
        m_graceEnds = std::chrono::steady_clock::now() + kAnswerGrace;
    }
    // Only the answer to the whole message is worth the grace: any other leads to more waiting.
    if (m_messageOut && std::chrono::steady_clock::now() < m_graceEnds && answerWaiting())
        return 0;
    shutDownConnection();
    return 1;
}

void TransferStop::noteWhatWentOut(bool bodyOut) {
    if (!bodyOut || m_messageOut)
        return;
    const std::optional<std::uint64_t> written = writtenToConnection();
    // libcurl asks at least once between the last byte of the message and the mark.
    if (!m_atBodyEnd) {
        // Nothing to tell the mark by: the message counts as out with its last byte.
        if (!written)
            m_messageOut = true;
        m_atBodyEnd = written;
    }
    // Nothing but the mark follows the message until the server answers, and the mark is let go
    // only when the connection has room for all of it.
    else if (written && *written > *m_atBodyEnd)
        m_messageOut = true;
}

void TransferStop::waitForRoom() {
    const int fd = connection();
    if (fd < 0)
        return;
    for (;;) {
        const qint64 left = stoprequest::waitLeftMs();
        const auto now = std::chrono::steady_clock::now();
        if (left == 0 || now >= m_transferEnds)
            return;
        auto wait = std::min<std::chrono::steady_clock::duration>(kRoomCheck, m_transferEnds - now);
        if (left > 0)
            wait = std::min<std::chrono::steady_clock::duration>(wait,
                                                                 std::chrono::milliseconds(left));
        pollfd p{fd, POLLOUT, 0};
        const int ready =
            ::poll(&p, 1, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        // Room, or a connection that failed: libcurl finds that out itself when it writes.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

std::optional<std::uint64_t> TransferStop::writtenToConnection() const {
    const int fd = connection();
    if (fd < 0 || countUnknown)
        return std::nullopt;
    return writtenTo(fd);
}

int TransferStop::connection() const {
    int found = -1;
    for (int fd : m_sockets) {
        if (fd < 0)
            continue;
        if (found >= 0)
            return -1; // still connecting: no message has gone anywhere yet
        found = fd;
    }
    return found;
}

bool TransferStop::answerWaiting() const {
    for (int fd : m_sockets) {
        if (fd < 0)
            continue;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN))
            return true;
    }
    return false;
}

void TransferStop::shutDownConnection() {
    // Shut down, not closed: the descriptor stays libcurl's to close, and no other thread can be
    // handed its number meanwhile.
    for (int fd : m_sockets)
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
}
