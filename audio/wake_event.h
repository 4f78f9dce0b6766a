// The worker's wake-up: an auto-reset event whose timed wait a signal ends early.
#pragma once

#include <cstdint>
#include <memory>

namespace vesperine {

// On Windows a Win32 event, so that the wait lasts what WaitForSingleObject makes of it
// (wake_event_win32.cpp); elsewhere a condition variable (wake_event_posix.cpp).
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void signal();
    // Forgets a signal nobody has waited for.
    void clear();
    // Returns when signalled (consuming the signal) or after `ms` milliseconds.
    void wait(uint32_t ms);

private:
    struct State;  // the platform's, made once with the event
    std::unique_ptr<State> state_;
};

}  // namespace vesperine
