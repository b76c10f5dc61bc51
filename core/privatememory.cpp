/*
 * Makes the process not dumpable, then checks the result: makePrivate sets the flag, reads it back
 * and asks tracer() for the id /proc/self/status gives. problem turns that Outcome into the stderr
 * text, and a flag that did not hold is reported before any tracer.
 */
#include "privatememory.h"

#include "descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace privatememory {

namespace {

// The tracer /proc/self/status names; 0 when it names none or cannot be read.
long tracer() {
    const sysfile::Descriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (status.fd < 0)
        return 0;
    // The line comes in the first kilobyte; the rest of the file is not needed.
    char text[4096];
    std::size_t size = 0;
    while (size < sizeof text - 1) {
        const ssize_t n = ::read(status.fd, text + size, sizeof text - 1 - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += std::size_t(n);
    }
    text[size] = '\0';
    // The leading newline makes the match start a line; strtol then passes over the tab before the
    // number.
    static constexpr char kField[] = "\nTracerPid:";
    const char* field = std::strstr(text, kField);
    if (!field)
        return 0;
    const long id = std::strtol(field + sizeof kField - 1, nullptr, 10);
    return id > 0 ? id : 0;
}

} // namespace

Outcome makePrivate() {
    ::prctl(PR_SET_DUMPABLE, 0);
    Outcome outcome;
    // Read back rather than trusting the set's return: a tracer can make the set do nothing, and
    // only the flag as it now stands tells.
    outcome.holds = ::prctl(PR_GET_DUMPABLE) == 0;
    outcome.tracer = tracer();
    return outcome;
}

QString problem(const Outcome& outcome) {
    if (!outcome.holds)
        return QStringLiteral(
            "not started: it stayed dumpable (a process that traced its start can "
            "make that step do nothing), and every process of the user could "
            "read its memory, the database key among it");
    if (outcome.tracer > 0)
        return QStringLiteral("traced by process %1 (a debugger, say): that process can control "
                              "the program and read its memory, the database key among it")
            .arg(outcome.tracer);
    return {};
}

} // namespace privatememory
