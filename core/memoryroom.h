#pragma once

// Room in the address space, where a limit on it holds (a service's LimitAS=, ulimit -v,
// prlimit --as). An allocation refused there cannot always be caught: Qt's hash containers insert
// in functions declared noexcept, and some of its inline code writes through the null a failed
// allocation returned. So a run keeps away from the edge rather than trust a catch at it: it
// makes only the threads the room allows, looks before each piece of work whether the room it
// needs is there, and holds a reserve back for the rows and lines that tell what did not fit.
//
// Without a limit every look says yes and nothing is held back.

#include <QtGlobal>

namespace memoryroom {

// The address-space limit of this process in bytes; 0 where there is none.
qint64 limit();

// The address space this process takes now (what the limit counts); 0 where it cannot be told.
qint64 inUse();

// Called first thing in main(): where a limit holds, malloc keeps to one arena (each further one
// takes 64 MiB of address space at once, which a thread never gives back) and hands large blocks
// back to the system when they are freed, unless the user chose otherwise (MALLOC_ARENA_MAX,
// MALLOC_MMAP_THRESHOLD_). Nothing changes without a limit.
void adaptToLimit();

// Whether bytes more of address space can be had now: a mapping of that size is made and let go
// at once. Always true without a limit.
bool fits(qint64 bytes);

// What one item takes at its turn beyond what the run holds anyway, for an input of fileBytes:
// its text, its lines and values, its document with the PDF in Base64, and a tool's start.
qint64 itemNeeds(qint64 fileBytes);

// The stack of every thread the program makes for its own work: small and fixed, whatever
// RLIMIT_STACK says (a thread's default stack follows it: 8 MiB of address space each, or a
// 64 KiB stack that overflows).
inline constexpr qint64 kThreadStack = qint64(1) << 20;

// Whether a thread of the program's may be made now: room for its stack, and beside it for what
// the program still has to do itself (start-up, an item at its turn, the room held back). Where
// there is less, the program goes on without the thread, as where the system refuses one, and
// keeps the room for its own work. Always true without a limit.
bool roomForThread();

// Address space held back, as a mapping that holds no memory, for what must still be done when
// an allocation was refused: the item tried again on its own, its row, the run's last rows and
// its line. Taken as a run begins where a limit holds; given back when an item meets "out of
// memory" or does not fit, and taken again once there is room for it. The run's thread only.
class Reserve {
public:
    Reserve();
    ~Reserve();
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;

    // Lets the room go, for what must be done now.
    void giveBack();
    // Takes it again where it is not held and there is room for it; false where it could not.
    bool retake();
    bool held() const { return m_base != nullptr; }

    static constexpr qint64 kBytes = qint64(2) << 20;

private:
    void* m_base = nullptr;
};

// The program's reserve (made, and taken where a limit holds, on first use).
Reserve& reserve();

} // namespace memoryroom
