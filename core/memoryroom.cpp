#include "memoryroom.h"

#include <algorithm>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace memoryroom {

namespace {

// A mapping of address space alone: no memory behind it, and no page of it ever touched.
void* mapRoom(qint64 bytes) {
    void* base = ::mmap(nullptr, std::size_t(bytes), PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

// What an item takes beside its input, and for each byte of it: measured on invoices at their
// turn under a limit (the text and lines of the example take little; the PDF is held as it was
// read, in Base64 in the document, and in the buffer the document grows in), with room to spare.
constexpr qint64 kItemBase = qint64(6) << 20;
constexpr qint64 kItemPerInputByte = 8;

} // namespace

qint64 limit() {
    rlimit current;
    if (::getrlimit(RLIMIT_AS, &current) != 0 || current.rlim_cur == RLIM_INFINITY)
        return 0;
    return qint64(std::min<rlim_t>(current.rlim_cur, rlim_t(1) << 62));
}

qint64 inUse() {
    // The first figure of statm: the pages of every mapping, as the limit counts them.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    qint64 pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + (text[i] - '0');
    return pages * qint64(::sysconf(_SC_PAGESIZE));
}

void adaptToLimit() {
    if (limit() == 0)
        return;
    // Threads share the one arena; blocks of 128 KiB and more are mappings of their own, which
    // go back to the system when freed instead of staying in a heap that only shrinks at its top.
    // What the user chose for either holds.
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, 1);
    if (qEnvironmentVariableIsEmpty("MALLOC_MMAP_THRESHOLD_"))
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

bool fits(qint64 bytes) {
    if (bytes <= 0 || limit() == 0)
        return true;
    void* base = mapRoom(bytes);
    if (!base)
        return false;
    ::munmap(base, std::size_t(bytes));
    return true;
}

qint64 itemNeeds(qint64 fileBytes) {
    return kItemBase + kItemPerInputByte * std::max<qint64>(fileBytes, 0);
}

bool roomForThread() {
    // Start-up's share: the settings database opened and read, the mask and the log's first rows.
    constexpr qint64 kStartUp = qint64(4) << 20;
    return fits(kThreadStack + kStartUp + itemNeeds(0) + Reserve::kBytes);
}

Reserve::Reserve() {
    retake();
}

Reserve::~Reserve() {
    giveBack();
}

void Reserve::giveBack() {
    if (m_base)
        ::munmap(m_base, std::size_t(kBytes));
    m_base = nullptr;
}

bool Reserve::retake() {
    if (!m_base && limit() != 0)
        m_base = mapRoom(kBytes);
    return m_base != nullptr || limit() == 0;
}

Reserve& reserve() {
    static Reserve held;
    return held;
}

} // namespace memoryroom
