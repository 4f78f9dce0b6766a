// The worker's wake-up on Windows: an auto-reset Win32 event.
#include "audio/wake_event.h"

#include <windows.h>

namespace vesperine {

struct WakeEvent::State {
    HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // null when none could be made
    ~State() {
        if (handle) CloseHandle(handle);
    }
};

WakeEvent::WakeEvent() : state_(std::make_unique<State>()) {}

WakeEvent::~WakeEvent() = default;

void WakeEvent::signal() {
    if (state_->handle) SetEvent(state_->handle);
}

void WakeEvent::clear() {
    if (state_->handle) ResetEvent(state_->handle);
}

void WakeEvent::wait(uint32_t ms) {
    if (state_->handle) WaitForSingleObject(state_->handle, ms);
    else Sleep(ms);
}

}  // namespace vesperine
