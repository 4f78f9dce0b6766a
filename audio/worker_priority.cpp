// Raises the stream's worker thread above the ordinary ones, as far as the system grants it.
#include "audio/worker_priority.h"

#ifdef _WIN32
#include <pthread.h>
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#endif

namespace vesperine {

void raiseWorkerPriority(std::thread& worker) {
#ifdef _WIN32
    // std::thread runs on winpthreads here; its Win32 handle takes the priority.
    (void)SetThreadPriority(pthread_gethandle(worker.native_handle()), THREAD_PRIORITY_HIGHEST);
#else
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    (void)pthread_setschedparam(worker.native_handle(), SCHED_FIFO, &param);
#endif
}

}  // namespace vesperine
