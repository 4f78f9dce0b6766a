// The render loop: blocks, slices, output layouts and the floating-point mode.
#include "data/builtin_song.h"
#include "player/song_player.h"
#include "synth/synth.h"
#include "tests/random_songs.h"
#include "tests/synth_rig.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

using namespace vesperine;
using namespace vesperine::testing;

TEST(RenderLoop, BlocksAreComputedOnlyWhenAFrameIsWanted) {
    auto synth = std::make_unique<Synth>();
    const auto map = songwrite::patchMapBody({silentPatch()});
    synth->init(PatchMap{map.data(), 1}, 44100);
    float out[2 * 256];
    synth->render(out, 0, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 0);
    synth->render(out, 100, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 28);
    synth->render(out, 28, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 0);
    synth->render(out, 1, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 127);

    synth->init(PatchMap{map.data(), 1}, 22050);
    EXPECT_EQ(synth->blockLength(), 64);
    EXPECT_FALSE(synth->init(PatchMap{map.data(), 1}, 1000000));  // set up at the fastest rate
    EXPECT_EQ(synth->sampleRate, kMaxSampleRate);
    EXPECT_EQ(synth->blockLength(), 279);
    synth->render(out, 256, nullptr, 0);
}

TEST(RenderLoop, CallerFloatingPointModeIsRestored) {
    auto synth = std::make_unique<Synth>();
    const auto map = songwrite::patchMapBody({silentPatch()});
    synth->init(PatchMap{map.data(), 1}, 44100);
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    float out[2 * 64];
    synth->render(out, 64, nullptr, 0);
    const uint8_t packet[] = {0x90, 60, 100, 0xFD};
    synth->processEvents(packet, sizeof packet);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}

// The caller's mode neither reaches the sound nor is lost: rounding upwards and, on x86,
// flush-to-zero and denormals-are-zero around every call change no sample of the built-in song,
// and are all still set afterwards. (mingw-w64's fesetenv leaves the SSE unit alone.)
TEST(RenderLoop, CallerModeNeitherReachesTheSoundNorIsLost) {
    constexpr uint32_t kFrames = 44100;
    auto render = [](bool foreignMode) {
        auto player = std::make_unique<SongPlayer>();
        EXPECT_TRUE(player->open(kBuiltinSong, kBuiltinSongSize, 44100));
        player->playFrom(0);
        std::vector<float> out(2 * kFrames);
        for (uint32_t at = 0; at < kFrames; at += 1000) {
#if defined(__SSE2__)
            const unsigned int csr = _mm_getcsr();
            if (foreignMode) _mm_setcsr((csr & ~0x6000u) | 0x4000u | 0x8040u);  // up, FTZ, DAZ
            const unsigned int callers = _mm_getcsr();
#endif
            if (foreignMode) std::fesetround(FE_UPWARD);
            player->render(out.data() + 2 * at, std::min(1000u, kFrames - at), false);
#if defined(__SSE2__)
            EXPECT_EQ(_mm_getcsr() & ~0x3Fu, callers & ~0x3Fu);  // all but the flags
#endif
            const int round = std::fegetround();
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(round, foreignMode ? FE_UPWARD : FE_TONEAREST);
#if defined(__SSE2__)
            _mm_setcsr(csr);
#endif
        }
        return out;
    };
    const std::vector<float> plain = render(false);
    const std::vector<float> foreign = render(true);
    bool sound = false;
    for (float x : plain) sound |= x != 0.0f;
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::memcmp(plain.data(), foreign.data(), plain.size() * sizeof(float)), 0);
}

namespace {

// Rounding upwards, and on x86 flush-to-zero and denormals-are-zero: what a host's own threads
// might run in.
void enterForeignMode() {
    std::fesetround(FE_UPWARD);
#if defined(__SSE2__)
    _mm_setcsr((_mm_getcsr() & ~0x6000u) | 0x4000u | 0x8040u);
#endif
}

// Lends the synthesizer threads that start in the foreign mode, one new thread per batch.
class ForeignModeRunner final : public BlockRunner {
public:
    int workers() const override { return 2; }
    void run(BlockJobs& jobs, int count) override {
        std::thread other([&] {
            enterForeignMode();
            for (int j = 1; j < count; j += 2) jobs.run(j, 1);
        });
        for (int j = 0; j < count; j += 2) jobs.run(j, 0);
        other.join();
    }
    bool startBeside(BlockJobs& job) override {
        beside_ = std::thread([&job] {
            enterForeignMode();
            job.run(0, 1);
        });
        return true;
    }
    void finishBeside() override { beside_.join(); }

private:
    std::thread beside_;
};

}  // namespace

// Jobs handed to a runner whose threads are in another mode give the bytes of one thread alone.
TEST(RenderLoop, JobsOnForeignModeThreadsSoundAsOneThread) {
    RandomSource r{0x51ADE5u};
    const auto patches = randomPatches(r, 8);
    SynthRig alone(patches), shared(patches);
    ForeignModeRunner runner;
    shared.synth->setRunner(&runner);
    for (int block = 0; block < 200; block += 4) {
        const std::vector<uint8_t> events = randomEvents(r, 8);
        alone.send(events);
        shared.send(events);
        // Four blocks a call, so that channel stages go beside the next block's voices.
        const std::vector<float> a = alone.render(4 * 128), b = shared.render(4 * 128);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "block " << block;
    }
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}
