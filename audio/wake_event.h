// The worker's wake-up: an auto-reset event whose timed wait a signal ends early.
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#endif

namespace vesperine {

// On Windows a Win32 event, so that the wait lasts what WaitForSingleObject makes of it; elsewhere
// a condition variable.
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
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool pending_ = false;
#endif
};

}  // namespace vesperine
