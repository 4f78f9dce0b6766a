// A small pool of threads that takes the independent jobs of each block in offline renders.
#include "player/offline/render_threads.h"

#include "synth/synth.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesperine {

namespace {

constexpr uint64_t kIndexMask = 0xFFFFFFFFull;

inline uint32_t batchOf(uint64_t word) { return static_cast<uint32_t>(word >> 48); }
inline uint32_t countOf(uint64_t word) { return static_cast<uint32_t>(word >> 32) & 0xFFFFu; }

inline void relax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Spins a while (a block's serial part takes microseconds), then lets other threads run.
template <class Ready>
void waitUntil(Ready ready, const std::atomic<bool>& quit) {
    for (int spin = 0; !ready(); ++spin) {
        if (quit.load(std::memory_order_relaxed)) return;
        if (spin < 4000) relax();
        else SystemThread::yield();
    }
}

}  // namespace

RenderThreads::RenderThreads(int workers) {
    const int count = std::clamp(workers, 1, kMaxWorkers);
    others_ = std::make_unique<Other[]>(static_cast<size_t>(count - 1));
    for (int w = 1; w < count; ++w) {
        Other& other = others_[static_cast<size_t>(w - 1)];
        other.pool = this;
        other.worker = w;
        const auto entry = [](void* context) {
            auto* self = static_cast<Other*>(context);
            self->pool->work(self->worker);
        };
        if (!other.thread.start(entry, &other)) break;
        ++started_;
    }
}

RenderThreads::~RenderThreads() {
    quit_.store(true);
    for (int i = 0; i < started_; ++i) others_[static_cast<size_t>(i)].thread.join();
}

int RenderThreads::defaultCount() {
    return static_cast<int>(std::clamp(SystemThread::processors(), 1u, 4u));
}

void RenderThreads::run(BlockJobs& jobs, int count) {
    jobs_ = &jobs;
    finished_.store(0, std::memory_order_relaxed);
    const uint64_t next = (static_cast<uint64_t>(batchOf(batch_.load()) + 1) << 48) |
                          (static_cast<uint64_t>(count) << 32);
    batch_.store(next, std::memory_order_release);
    takeJobs(0);
    waitUntil([&] { return finished_.load(std::memory_order_acquire) == count; }, quit_);
}

uint32_t RenderThreads::takeJobs(int worker) {
    for (;;) {
        const uint64_t word = batch_.fetch_add(1, std::memory_order_acq_rel);
        const uint32_t job = static_cast<uint32_t>(word & kIndexMask);
        if (job >= countOf(word)) return batchOf(word);
        jobs_->run(static_cast<int>(job), worker);
        finished_.fetch_add(1, std::memory_order_release);
    }
}

bool RenderThreads::startBeside(BlockJobs& job) {
    if (started_ == 0) return false;
    beside_ = &job;
    besideStarted_.fetch_add(1, std::memory_order_release);
    return true;
}

void RenderThreads::finishBeside() {
    takeBeside(0);
    const uint32_t started = besideStarted_.load(std::memory_order_relaxed);
    waitUntil([&] { return besideFinished_.load(std::memory_order_acquire) == started; }, quit_);
}

bool RenderThreads::besideWaiting() const {
    return besideStarted_.load(std::memory_order_acquire) != besideClaimed_.load(std::memory_order_relaxed);
}

void RenderThreads::takeBeside(int worker) {
    const uint32_t started = besideStarted_.load(std::memory_order_acquire);
    uint32_t claimed = started - 1;
    if (!besideClaimed_.compare_exchange_strong(claimed, started, std::memory_order_acq_rel)) return;
    beside_->run(0, worker);
    besideFinished_.store(started, std::memory_order_release);
}

void RenderThreads::work(int worker) {
    uint32_t done = 0;
    while (!quit_.load(std::memory_order_relaxed)) {
        waitUntil([&] {
            return batchOf(batch_.load(std::memory_order_acquire)) != done || besideWaiting();
        }, quit_);
        if (quit_.load(std::memory_order_relaxed)) break;
        if (besideWaiting()) takeBeside(worker);
        if (batchOf(batch_.load(std::memory_order_acquire)) != done) done = takeJobs(worker);
    }
}

}  // namespace vesperine
