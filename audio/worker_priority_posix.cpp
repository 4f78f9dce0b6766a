// Raises the stream's worker thread on POSIX systems: the lowest real-time level.
#include "audio/worker_priority.h"

#include <pthread.h>
#include <sched.h>

namespace vesperine {

void raiseWorkerPriority(std::thread& worker) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    (void)pthread_setschedparam(worker.native_handle(), SCHED_FIFO, &param);
}

}  // namespace vesperine
