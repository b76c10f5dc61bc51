#include "transferstop.h"

#include "core/stoprequest.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool TransferStop::install(const curlapi::Api& curl, CURL* h) {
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
    // Close-on-exec from the start: a tool started on another thread meanwhile must not hold the
    // connection open after the program has ended it.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    for (int& slot : static_cast<TransferStop*>(self)->m_sockets)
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
    // The last line of an answer ("250 ..."; "250-" goes on) to the whole message decides the
    // outcome; after the budget, nothing after it is waited for.
    const auto digit = [text](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (stop->m_messageOut && length >= 4 && digit(0) && digit(1) && digit(2) && text[3] == ' ') {
        stop->m_answered = true;
        if (stoprequest::waitsOver())
            stop->shutDownConnection();
    }
    return length;
}

int TransferStop::onProgress(curl_off_t ultotal, curl_off_t ulnow) {
    m_messageOut = ultotal > 0 && ulnow >= ultotal;
    if (!stoprequest::waitsOver())
        return 0;
    // Answered: libcurl still reports once the transfer is done, and a non-zero answer there would
    // undo the outcome. What is left (QUIT) ends at once on the shut-down connection.
    if (m_answered) {
        shutDownConnection();
        return 0;
    }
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
