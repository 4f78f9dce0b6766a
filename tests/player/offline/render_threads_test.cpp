// Offline renders on several threads: every job once per batch, and the same bytes for every
// thread count.
#include "player/offline/render_threads.h"
#include "player/song_player.h"
#include "tests/random_songs.h"
#include "tests/test_songs.h"
#include "tests/temp_path.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Longer than a waiting thread spins before it sleeps.
constexpr std::chrono::milliseconds kPause{2};

struct CountingJobs final : BlockJobs {
    std::atomic<int> runs[64] = {};
    std::atomic<int> badWorker{0};
    int workers = 0;
    int slowJob = -1;  // takes kPause
    void run(int job, int worker) override {
        if (job == slowJob) std::this_thread::sleep_for(kPause);
        runs[job].fetch_add(1);
        if (worker < 0 || worker >= workers) badWorker.fetch_add(1);
    }
};

// Sixteen channels of random patches and chords for two seconds. About half the patches
// receive from the aux buses or read them in an oscillator, so some chains wait for lower
// channels while the others run at once.
std::vector<uint8_t> randomSongImage(uint32_t seed) {
    RandomSource r{seed};
    Song s = baseSong();
    s.globals = {38, 113, 56, 66, 87, 88, 69, 90, 1, 4, 61, 15, 115, 1, 1, 1, 1, 88, 21, 63, 73, 99};
    s.patches = randomPatches(r, 16);
    s.endTime = 96 * 4;
    for (int c = 0; c < 16; ++c) {
        s.channels[c].programs.push_back({0, static_cast<uint8_t>(c), 0});
        for (uint32_t t = 0; t < 96 * 3; t += 12 + static_cast<uint32_t>(r.below(36))) {
            const int notes = 1 + r.below(3);
            for (int k = 0; k < notes; ++k)
                addNote(s, c, t, r.byte(30, 90), r.byte(40, 127), 6 + static_cast<uint32_t>(r.below(60)));
        }
    }
    return songwrite::writeSong(s);
}

std::vector<uint8_t> renderFile(const std::vector<uint8_t>& image, int threads) {
    auto player = std::make_unique<SongPlayer>();
    player->setSeedSource(fixedLfoSeeds());
    EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
    player->setRenderThreads(threads);
    const std::string path = test::tempPath("vesperine-threads-" + std::to_string(threads), ".wav");
    EXPECT_TRUE(player->renderToWave(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return bytes;
}

}  // namespace

TEST(RenderThreads, RunEveryJobOncePerBatch) {
    for (int workers : {1, 2, 4}) {
        RenderThreads threads(workers);
        ASSERT_EQ(threads.workers(), workers);
        CountingJobs jobs;
        jobs.workers = workers;
        constexpr int kBatches = 3000;
        for (int batch = 0; batch < kBatches; ++batch) {
            // Now and then a pause before the batch and a slow job in it: the workers have
            // gone to sleep when it comes, and the caller sleeps while another runs the job.
            const bool slow = batch % 500 == 499;
            if (slow) std::this_thread::sleep_for(kPause);
            jobs.slowJob = slow ? 0 : -1;
            threads.run(jobs, 1 + batch % 64);
        }
        for (int job = 0; job < 64; ++job) {
            int expected = 0;
            for (int batch = 0; batch < kBatches; ++batch) expected += job < 1 + batch % 64 ? 1 : 0;
            EXPECT_EQ(jobs.runs[job].load(), expected) << workers << " workers, job " << job;
        }
        EXPECT_EQ(jobs.badWorker.load(), 0);
    }
}

// A job beside the batches: it counts itself only at its end, so that a finish that did not
// wait for it shows.
struct SlowJob final : BlockJobs {
    std::atomic<int> runs{0};
    std::atomic<uint32_t> sink{0};
    bool pauses = false;  // takes kPause more
    void run(int, int) override {
        if (pauses) std::this_thread::sleep_for(kPause);
        uint32_t x = 1;
        for (int i = 0; i < 2000; ++i) x = x * 1664525u + 1013904223u;
        sink.fetch_add(x);
        runs.fetch_add(1);
    }
};

TEST(RenderThreads, JobBesideRunsOnceAndHasFinishedWhenFinishReturns) {
    for (int workers : {1, 2, 4}) {
        RenderThreads threads(workers);
        CountingJobs jobs;
        jobs.workers = workers;
        SlowJob beside;
        for (int round = 0; round < 3000; ++round) {
            // Now and then the workers sleep before the job comes, and the caller while it runs.
            beside.pauses = round % 500 == 499;
            if (beside.pauses) std::this_thread::sleep_for(kPause);
            const bool started = threads.startBeside(beside);
            ASSERT_EQ(started, workers > 1) << workers << " workers";
            if (!started) break;
            if (round % 3 != 0) threads.run(jobs, 1 + round % 16);  // work of the caller's meanwhile
            threads.finishBeside();
            ASSERT_EQ(beside.runs.load(), round + 1) << workers << " workers, round " << round;
        }
    }
}

TEST(RenderThreads, SameBytesOnOneTwoAndFourThreads) {
    for (uint32_t seed : {7u, 8u}) {
        const std::vector<uint8_t> image = randomSongImage(seed);
        const std::vector<uint8_t> one = renderFile(image, 1);
        ASSERT_GT(one.size(), 44u + 4 * 44100u);
        for (int threads : {2, 4}) {
            const std::vector<uint8_t> many = renderFile(image, threads);
            ASSERT_EQ(many.size(), one.size()) << threads << " threads, seed " << seed;
            size_t at = 0;
            while (at < one.size() && one[at] == many[at]) ++at;
            EXPECT_EQ(at, one.size()) << threads << " threads, seed " << seed << ": first difference at byte " << at;
        }
    }
}
