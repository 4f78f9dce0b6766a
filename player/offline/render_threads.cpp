// A small pool of threads that takes the independent jobs of each block in offline renders.
#include "player/offline/render_threads.h"

#include "synth/synth.h"

#include <algorithm>
#include <chrono>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesperine {

namespace {

constexpr uint64_t kIndexMask = 0xFFFFFFFFull;

// Batch numbers have 16 bits and wrap, so they are compared only for being different.
inline uint32_t batchOf(uint64_t word) { return static_cast<uint32_t>(word >> 48); }
inline uint32_t countOf(uint64_t word) { return static_cast<uint32_t>(word >> 32) & 0xFFFFu; }

inline void relax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// How long a waiting thread spins before it sleeps. A block's hand-overs come a few
// microseconds apart; spinning longer buys little speed for much CPU time.
constexpr std::chrono::microseconds kSpinTime{20};

}  // namespace

RenderThreads::RenderThreads(int workers) {
    const int count = std::clamp(workers, 1, kMaxWorkers);
    // Allocated at full size before any thread starts, because each thread keeps a pointer to its
    // entry.
    others_ = std::make_unique<Other[]>(static_cast<size_t>(count - 1));
    for (int w = 1; w < count; ++w) {
        Other& other = others_[static_cast<size_t>(w - 1)];
        other.pool = this;
        other.worker = w;
        const auto entry = [](void* context) {
            auto* self = static_cast<Other*>(context);
            self->pool->work(self->worker);
        };
        // Stopping at the first failure keeps the running threads at the front of others_, where
        // the destructor joins them. If the third of three fails, started_ is 2 and workers() is
        // 3.
        if (!other.thread.start(entry, &other)) break;
        ++started_;
    }
}

RenderThreads::~RenderThreads() {
    // Set before the raise, so that a woken worker finds its condition true. Workers test it
    // before taking jobs.
    quit_.store(true);
    work_.raise();
    for (int i = 0; i < started_; ++i) others_[static_cast<size_t>(i)].thread.join();
}

int RenderThreads::defaultCount() {
    return static_cast<int>(std::clamp(SystemThread::processors(), 1u, 4u));
}

// Spins while the wait may end within a block's hand-over, checking the clock every few
// rounds, then sleeps until the signal is raised.
template <class Ready>
void RenderThreads::waitUntil(Ready ready, WakeSignal& signal) {
    if (ready()) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + kSpinTime;
    for (int round = 1; !ready(); ++round) {
        relax();
        // Reading the clock costs more than a round of spinning, so it is read only every 16th.
        if (round % 16 == 0 && Clock::now() >= until) {
            signal.sleepUntil(ready);
            return;
        }
    }
}

void RenderThreads::run(BlockJobs& jobs, int count) {
    jobs_ = &jobs;
    finished_.store(0, std::memory_order_relaxed);
    // The count must fit 16 bits. The sixth batch with 5 jobs is published as 0x0006000500000000,
    // its job index at 0; after batch 65535 the shift drops the carry and the number returns to 0.
    const uint64_t next = (static_cast<uint64_t>(batchOf(batch_.load()) + 1) << 48) |
                          (static_cast<uint64_t>(count) << 32);
    // The release store publishes jobs_ and the cleared finished_ to whoever claims a job, so both
    // must be written before it.
    batch_.store(next, std::memory_order_release);
    work_.raise();
    // The caller works as worker 0; when no job is left to claim, others may still be running
    // theirs, hence the wait.
    takeJobs(0);
    waitUntil([&] { return finished_.load(std::memory_order_acquire) == count; }, done_);
}

uint32_t RenderThreads::takeJobs(int worker) {
    for (;;) {
        // One addition claims a job and reads its batch and count together. With a count of 3 the
        // claims give 0, 1 and 2; a thread that gets 3 or more leaves without touching jobs_,
        // which may by then belong to the next batch.
        const uint64_t word = batch_.fetch_add(1, std::memory_order_acq_rel);
        const uint32_t job = static_cast<uint32_t>(word & kIndexMask);
        const uint32_t count = countOf(word);
        if (job >= count) return batchOf(word);
        jobs_->run(static_cast<int>(job), worker);
        if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == static_cast<int>(count)) done_.raise();
    }
}

// There is one slot, so finishBeside must come before the next start: a claim expects to be
// exactly one behind.
bool RenderThreads::startBeside(BlockJobs& job) {
    if (started_ == 0) return false;
    beside_ = &job;
    besideStarted_.fetch_add(1, std::memory_order_release);
    work_.raise();
    return true;
}

void RenderThreads::finishBeside() {
    // The caller runs the job itself if no worker has claimed it, instead of waiting for one to
    // come free.
    takeBeside(0);
    const uint32_t started = besideStarted_.load(std::memory_order_relaxed);
    waitUntil([&] { return besideFinished_.load(std::memory_order_acquire) == started; }, done_);
}

bool RenderThreads::besideWaiting() const {
    return besideStarted_.load(std::memory_order_acquire) != besideClaimed_.load(std::memory_order_relaxed);
}

void RenderThreads::takeBeside(int worker) {
    const uint32_t started = besideStarted_.load(std::memory_order_acquire);
    uint32_t claimed = started - 1;
    // At the fifth start a claim moves the count from 4 to 5; a second thread finds 5 and leaves,
    // as does a call with nothing started.
    if (!besideClaimed_.compare_exchange_strong(claimed, started, std::memory_order_acq_rel)) return;
    beside_->run(0, worker);
    besideFinished_.store(started, std::memory_order_release);
    done_.raise();
}

void RenderThreads::work(int worker) {
    uint32_t done = 0;
    for (;;) {
        waitUntil([&] {
            return quit_.load(std::memory_order_relaxed) ||
                   batchOf(batch_.load(std::memory_order_acquire)) != done || besideWaiting();
        }, work_);
        if (quit_.load(std::memory_order_relaxed)) break;
        if (besideWaiting()) takeBeside(worker);
        // takeJobs may have run on into a newer batch, so done takes the number it saw last, not
        // the one that woke this worker.
        if (batchOf(batch_.load(std::memory_order_acquire)) != done) done = takeJobs(worker);
    }
}

}  // namespace vesperine
