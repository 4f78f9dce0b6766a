// A small pool of threads that takes the independent jobs of each block in offline renders.
#pragma once

#include "player/offline/system_thread.h"
#include "player/offline/thread_wait.h"
#include "synth/block_jobs.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vesperine {

// The threads are started once. A thread that waits (a worker between batches, the caller for
// the last jobs) spins for a moment, since a block's hand-overs come microseconds apart, and
// then sleeps in the kernel until it is woken. Handing a batch over allocates nothing, takes
// no lock and makes a system call only to wake a sleeper. The jobs set the floating-point mode
// they need themselves.
class RenderThreads final : public BlockRunner {
public:
    // workers: threads taking jobs, the caller's included (1..kMaxWorkers). Threads start in
    // order up to the first that the system cannot make: workers() tells how many there are.
    explicit RenderThreads(int workers);
    ~RenderThreads();
    RenderThreads(const RenderThreads&) = delete;
    RenderThreads& operator=(const RenderThreads&) = delete;

    int workers() const override { return started_ + 1; }
    void run(BlockJobs& jobs, int count) override;
    bool startBeside(BlockJobs& job) override;
    void finishBeside() override;

    // What an offline render uses when not told: the processor's threads, at most four.
    static int defaultCount();

private:
    template <class Ready>
    void waitUntil(Ready ready, WakeSignal& signal);
    void work(int worker);
    // Runs jobs of the batch until none is left; returns the batch number seen last.
    uint32_t takeJobs(int worker);
    bool besideWaiting() const;
    // Runs the job beside if it waits and this worker is the first to claim it.
    void takeBeside(int worker);

    // One word, so that a worker always sees a job number with its own batch's count:
    // batch number (bits 48..63), job count (bits 32..47), next job (bits 0..31).
    std::atomic<uint64_t> batch_{0};
    std::atomic<int> finished_{0};
    std::atomic<bool> quit_{false};
    WakeSignal work_;  // raised for a batch, a job beside and the end: what the workers wait for
    WakeSignal done_;  // raised when a batch's last job or the job beside finishes
    BlockJobs* jobs_ = nullptr;  // written before a batch is published, read while it runs
    // The job beside: started, claimed by a worker and finished, each a count of such jobs.
    std::atomic<uint32_t> besideStarted_{0};
    std::atomic<uint32_t> besideClaimed_{0};
    std::atomic<uint32_t> besideFinished_{0};
    BlockJobs* beside_ = nullptr;  // written before a start, read by the claimer
    // The threads beside the caller's, worker 1 first.
    struct Other {
        RenderThreads* pool = nullptr;
        int worker = 0;
        SystemThread thread;
    };
    std::unique_ptr<Other[]> others_;
    int started_ = 0;
};

}  // namespace vesperine
