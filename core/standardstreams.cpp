/*
 * Keeps descriptors 0 to 2 from being taken by files opened later, and writes a line to standard
 * error without throwing, with a fallback line that allocates nothing.
 */
#include "standardstreams.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace standardstreams {

void fillClosed() {
    for (int fd = 0; fd < 3; ++fd) {
        // The loop goes on to the next number unless F_GETFD fails with EBADF, which happens only
        // for a number that is not open.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest number free is this one, every lower one being open by now.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // When open took this very number, it is already in place and is kept.
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

namespace {

void writeAll(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        // On a zero write or any other error, the rest of the line is dropped.
        if (n <= 0)
            return;
        bytes += n;
        size -= std::size_t(n);
    }
}

} // namespace

void sayLine(const char* program, const QString& line) noexcept {
    try {
        QByteArray text =
            (*program ? QByteArray(program) + ": " : QByteArray()) + line.toLocal8Bit() + '\n';
        writeAll(text.constData(), std::size_t(text.size()));
        return;
    } catch (...) {
    }
    // Reached only when building the text threw; the name is written straight from its C string.
    if (*program) {
        writeAll(program, std::strlen(program));
        writeAll(": ", 2);
    }
    static const char kOutOfMemory[] = "out of memory\n";
    writeAll(kOutOfMemory, sizeof kOutOfMemory - 1);
}

} // namespace standardstreams
