// Raises the stream's worker thread on Windows: the highest normal priority.
#include "audio/worker_priority.h"

#include <pthread.h>
#include <windows.h>

namespace vesperine {

void raiseWorkerPriority(std::thread& worker) {
    // std::thread runs on winpthreads here; its Win32 handle takes the priority.
    (void)SetThreadPriority(pthread_gethandle(worker.native_handle()), THREAD_PRIORITY_HIGHEST);
}

}  // namespace vesperine
