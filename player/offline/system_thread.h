// A thread of the system's own, started on a plain function: the render threads and the audio
// stream's worker.
#pragma once

#include <cstdint>
#include <memory>

namespace vesperine {

// On Windows a Win32 thread (system_thread_win32.cpp), which spares a statically linked program
// the C++ runtime's threads and the exceptions they throw; elsewhere std::thread
// (system_thread_posix.cpp). Nothing here throws: a thread that cannot be made is a false start.
class SystemThread {
public:
    using Entry = void (*)(void* context);

    SystemThread();
    // Waits for a thread still running.
    ~SystemThread();
    SystemThread(const SystemThread&) = delete;
    SystemThread& operator=(const SystemThread&) = delete;

    // Runs entry(context) on a new thread; false, with nothing started, when none can be made
    // or one is started already and not yet joined.
    bool start(Entry entry, void* context);
    // True from a start until the join.
    bool joinable() const;
    // Waits for the thread to end, however long that takes.
    void join();
    // Waits at most `ms` milliseconds: true, joined, once the thread has ended; false while it
    // runs on (it stays joinable).
    bool joinWithin(uint32_t ms);
    // Raises the thread above the ordinary ones, as far as the system grants it: on Windows the
    // highest normal priority, elsewhere the lowest real-time level, which already comes before
    // every ordinary thread.
    void raisePriority();

    // The processor's threads (at least 1).
    static unsigned processors();

private:
    struct State;  // the platform's
    std::unique_ptr<State> state_;
};

}  // namespace vesperine
