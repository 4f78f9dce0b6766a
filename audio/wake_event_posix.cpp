// The worker's wake-up on POSIX systems: a condition variable and the signal it guards.
#include "audio/wake_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vesperine {

// Keeps a signal as a flag under a mutex, so one sent before wait() is not missed and repeated
// ones merge into one.
struct WakeEvent::State {
    std::mutex mutex;
    std::condition_variable signalled;
    bool pending = false;
};

WakeEvent::WakeEvent() : state_(std::make_unique<State>()) {}

WakeEvent::~WakeEvent() = default;

void WakeEvent::signal() {
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->pending = true;
    }
    // Notifies after unlocking, so the woken thread need not block on the mutex.
    state_->signalled.notify_one();
}

void WakeEvent::clear() {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->pending = false;
}

void WakeEvent::wait(uint32_t ms) {
    State& s = *state_;
    std::unique_lock<std::mutex> guard(s.mutex);
    // The predicate ignores spurious wake-ups and returns at once if a signal is already pending.
    s.signalled.wait_for(guard, std::chrono::milliseconds(ms), [&s] { return s.pending; });
    s.pending = false;
}

}  // namespace vesperine
