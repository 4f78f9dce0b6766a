// Raises the stream's worker thread above the ordinary ones, as far as the system grants it.
#pragma once

#include <thread>

namespace vesperine {

// On Windows the highest normal priority (worker_priority_win32.cpp); elsewhere the lowest
// real-time level, which already comes before every ordinary thread, or nothing where that is not
// granted (worker_priority_posix.cpp).
void raiseWorkerPriority(std::thread& worker);

}  // namespace vesperine
