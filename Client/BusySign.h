#pragma once
// The pointer says "busy" while the user waits for the server: a command's step, a window that opens
// or saves. Only a wait that lasts a moment shows, so that quick answers do not make it flicker; the
// program stays usable meanwhile (the pointer is the arrow with a busy mark), and the sign goes with
// the last wait.
#include <atomic>
#include <memory>

namespace BusySign {

// How long a wait lasts before it shows.
constexpr int kDelayMs = 400;

// One wait, from its making until release() or its end, whichever comes first; made on any thread,
// released on any.
class Wait
{
public:
    Wait();
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    void release();

private:
    std::atomic<bool> m_released{false};
};

std::shared_ptr<Wait> hold();

// Whether the sign shows now (tests).
bool shown();

}  // namespace BusySign
