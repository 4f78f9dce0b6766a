// Sleeping until a word changes, through the standard library: a futex on Linux.
#include "player/offline/thread_wait.h"

namespace vesperine {

void sleepWhile(const std::atomic<uint32_t>& word, uint32_t old) { word.wait(old); }

void wakeAll(std::atomic<uint32_t>& word) { word.notify_all(); }

}  // namespace vesperine
