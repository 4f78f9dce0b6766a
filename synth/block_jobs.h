// How a host lends the synthesizer threads: the block's independent jobs go to a runner.
#pragma once

namespace vesperine {

// Jobs of one block: every job may run on any worker, alongside the others, in whatever
// floating-point mode the worker's thread is in (each job sets the synthesizer's own).
struct BlockJobs {
    virtual void run(int job, int worker) = 0;

protected:
    ~BlockJobs() = default;
};

// Runs every job of a batch once, on the calling thread and on threads of its own, and returns
// when all have finished. The synthesizer knows nothing of threads; without a runner it runs
// the jobs itself, in order. Whatever the order, the bytes are the same: jobs write only
// their own voices' and channels' state, and the results are summed in a fixed order.
class BlockRunner {
public:
    // Workers that take jobs, the calling thread included; worker numbers run 0..workers() - 1.
    virtual int workers() const = 0;
    virtual void run(BlockJobs& jobs, int count) = 0;
    // One job at a time that runs beside the caller's next work: startBeside hands job 0 over
    // to another worker (false, with nothing started, when there is none), and finishBeside
    // returns once it has run, running it on the caller if no worker has taken it yet.
    virtual bool startBeside(BlockJobs& job) = 0;
    virtual void finishBeside() = 0;

protected:
    ~BlockRunner() = default;
};

}  // namespace vesperine
