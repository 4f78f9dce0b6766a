// A thread of the system's own on Windows: a Win32 thread, its handle waited for.
#include "player/offline/system_thread.h"

#include <windows.h>

namespace vesperine {

struct SystemThread::State {
    HANDLE handle = nullptr;
    Entry entry = nullptr;
    void* context = nullptr;

    static DWORD WINAPI run(void* self) {
        auto* state = static_cast<State*>(self);
        state->entry(state->context);
        return 0;
    }
};

SystemThread::SystemThread() : state_(std::make_unique<State>()) {}

SystemThread::~SystemThread() { join(); }

bool SystemThread::start(Entry entry, void* context) {
    if (state_->handle) return false;
    // Stored before CreateThread because the new thread may read them at once; it gets the State
    // itself as its argument, so that must outlive it.
    state_->entry = entry;
    state_->context = context;
    // CreateThread returns null on failure, which leaves the object as if never started.
    state_->handle = CreateThread(nullptr, 0, &State::run, state_.get(), 0, nullptr);
    return state_->handle != nullptr;
}

bool SystemThread::joinable() const { return state_->handle != nullptr; }

void SystemThread::join() { (void)joinWithin(INFINITE); }

bool SystemThread::joinWithin(uint32_t ms) {
    if (!state_->handle) return true;
    // On a timeout the handle is kept, so the thread stays joinable for a later call.
    if (WaitForSingleObject(state_->handle, ms) != WAIT_OBJECT_0) return false;
    CloseHandle(state_->handle);
    // A null handle is the sole mark of no thread: it lets start run again and turns further joins
    // into no-ops.
    state_->handle = nullptr;
    return true;
}

void SystemThread::raisePriority() {
    if (state_->handle) (void)SetThreadPriority(state_->handle, THREAD_PRIORITY_HIGHEST);
}

unsigned SystemThread::processors() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace vesperine
