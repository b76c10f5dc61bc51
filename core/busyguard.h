#pragma once

// One operation at a time: a conversion, a folder run, a split, a Word conversion and the mask
// editor's sample load share the work files of this process, so only one of them may run. An
// operation takes a BusyToken before it starts; while the token lives, every other attempt is
// refused and told what is running. (The editor's preview works on copies of its own and needs no
// token.)
//
// Thread-safe: a folder run takes the token on the main thread and hands it to its worker, which
// releases it (by destroying or moving it away) when the run ends.

#include <QString>
#include <optional>

namespace busy {

class BusyToken {
public:
    BusyToken(BusyToken&& other) noexcept;
    BusyToken& operator=(BusyToken&& other) noexcept;
    BusyToken(const BusyToken&) = delete;
    BusyToken& operator=(const BusyToken&) = delete;
    ~BusyToken();

    // Gives the guard back before the token goes out of scope.
    void release();

private:
    friend std::optional<BusyToken> tryAcquire(const QString& what);
    BusyToken() = default;
    bool m_held = false;
};

// The token when nothing else runs; empty when another operation holds it.
// what names the operation for the refusal of others (e.g. "a folder run").
std::optional<BusyToken> tryAcquire(const QString& what);

// Whether an operation runs now, and which ("" when none).
bool isBusy();
QString currentOperation();

} // namespace busy
