// Sleeping until a word changes on Windows: WaitOnAddress (Windows 8 and later). The standard
// library's atomic wait in mingw-w64's libstdc++ 12 falls back to a condition variable that a
// notify can miss between its test and its wait, so it is not used here.
#include "player/offline/thread_wait.h"

#include <windows.h>

namespace vesperine {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void sleepWhile(const std::atomic<uint32_t>& word, uint32_t old) {
    WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&word), &old, sizeof old, INFINITE);
}

void wakeAll(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace vesperine
