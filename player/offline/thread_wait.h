// Sleeping until a word changes: the kernel's wait on an address (a futex on Linux,
// WaitOnAddress on Windows), for the render threads between batches.
#pragma once

#include <atomic>
#include <cstdint>

namespace vesperine {

// Sleeps while `word` holds `old`; may also return without a change. The platform's
// (thread_wait_posix.cpp, thread_wait_win32.cpp).
void sleepWhile(const std::atomic<uint32_t>& word, uint32_t old);
// Wakes every thread sleeping on `word`.
void wakeAll(std::atomic<uint32_t>& word);

// A count that waiting threads sleep on: whoever makes their condition true raises it.
// Raising costs no system call while nobody sleeps.
struct WakeSignal {
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> sleepers{0};

    // After the change that the sleepers wait for. Sequentially consistent with sleepUntil's
    // count of sleepers, so that either the raiser sees the sleeper or the sleeper the raise.
    void raise() {
        count.fetch_add(1);
        if (sleepers.load() != 0) wakeAll(count);
    }

    // Returns once ready() holds; ready() turns true only before a raise.
    template <class Ready>
    void sleepUntil(Ready ready) {
        for (;;) {
            const uint32_t seen = count.load();
            if (ready()) return;
            sleepers.fetch_add(1);
            if (count.load() == seen) sleepWhile(count, seen);
            sleepers.fetch_sub(1);
        }
    }
};

}  // namespace vesperine
