// The worker's wake-up: an auto-reset event whose timed wait a signal ends early.
#include "audio/wake_event.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

namespace vesperine {

#ifdef _WIN32

// Lets one thread sleep for a limited time until another calls signal(), through a Win32 event on
// Windows and a flag with a condition variable elsewhere. A signal sent before the wait is kept,
// and several count as one.
WakeEvent::WakeEvent() : handle_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

WakeEvent::~WakeEvent() {
    if (handle_) CloseHandle(handle_);
}

void WakeEvent::signal() {
    if (handle_) SetEvent(handle_);
}

void WakeEvent::clear() {
    if (handle_) ResetEvent(handle_);
}

void WakeEvent::wait(uint32_t ms) {
    // The wait itself resets the event; without a handle, the full sleep keeps a calling loop from
    // spinning.
    if (handle_) WaitForSingleObject(handle_, ms);
    else Sleep(ms);
}

#else

WakeEvent::WakeEvent() = default;

WakeEvent::~WakeEvent() = default;

void WakeEvent::signal() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_ = true;
    }
    signalled_.notify_one();
}

void WakeEvent::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    pending_ = false;
}

void WakeEvent::wait(uint32_t ms) {
    std::unique_lock<std::mutex> guard(mutex_);
    signalled_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return pending_; });
    pending_ = false;
}

#endif

}  // namespace vesperine
