// A thread of the system's own on POSIX systems: std::thread, with a flag that the thread sets
// as it ends for the timed join.
#include "player/offline/system_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>

namespace vesperine {

struct SystemThread::State {
    std::thread thread;
    std::mutex mutex;  // guards ended
    std::condition_variable endedSignal;
    bool ended = false;
};

SystemThread::SystemThread() : state_(std::make_unique<State>()) {}

// The running thread holds a reference to the State, so it must end before state_ is freed.
SystemThread::~SystemThread() { join(); }

bool SystemThread::start(Entry entry, void* context) {
    State& s = *state_;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (s.thread.joinable()) return false;
    // Left true from an earlier run, this would end joinWithin's timed wait at once and leave it
    // in an unlimited join.
    s.ended = false;
    try {
        s.thread = std::thread([&s, entry, context] {
            entry(context);
            {
                // Setting the flag under the mutex keeps the change from falling between
                // joinWithin's test and its sleep, where the notification would be lost.
                std::lock_guard<std::mutex> guard(s.mutex);
                s.ended = true;
            }
            s.endedSignal.notify_all();
        });
    } catch (const std::system_error&) {
        // The assignment did not happen, so thread stays empty and start can be tried again.
        return false;
    }
    return true;
}

bool SystemThread::joinable() const { return state_->thread.joinable(); }

void SystemThread::join() {
    if (state_->thread.joinable()) state_->thread.join();
}

bool SystemThread::joinWithin(uint32_t ms) {
    State& s = *state_;
    if (!s.thread.joinable()) return true;
    {
        std::unique_lock<std::mutex> guard(s.mutex);
        // The predicate covers early wake-ups and a thread that ended before this call.
        if (!s.endedSignal.wait_for(guard, std::chrono::milliseconds(ms), [&s] { return s.ended; }))
            return false;
    }
    // The flag is set just before the thread returns, so this waits only for its last steps.
    s.thread.join();
    return true;
}

void SystemThread::raisePriority() {
    if (!state_->thread.joinable()) return;
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    (void)pthread_setschedparam(state_->thread.native_handle(), SCHED_FIFO, &param);
}

unsigned SystemThread::processors() {
    // The standard library may answer 0 when it cannot tell.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace vesperine
