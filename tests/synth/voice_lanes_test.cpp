// Voices rendered side by side in SIMD lanes sound exactly as each voice rendered alone.
#include "tests/random_songs.h"
#include "tests/synth_rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

const std::vector<uint8_t> kGlobals = {38, 113, 56, 66, 87, 88, 69, 90, 1, 4, 61,
                                       15, 115, 1, 1, 1, 1, 88, 21, 63, 73, 99};

// The first frame at which two renders differ in any bit, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return static_cast<int>(i / 2);
    return -1;
}

}  // namespace

// Random patches (every waveform, filter mode, routing and distortion mode, modulation that
// moves them between blocks) and random chords, program changes and controllers; the two
// instances get the same packets. A difference names the width, seed, block and frame to
// replay.
TEST(VoiceLanes, RenderExactlyAsEveryVoiceAlone) {
    constexpr int kPrograms = 8;
    constexpr int kBlocks = 160;  // about half a second
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const int width = seed % 2 ? 8 : 4;
        // Half the seeds in AVX registers where the processor has them, against the SSE code.
        const bool avx2 = seed % 4 < 2 && avx2LanesAvailable();
        const std::string form = std::to_string(width) + (avx2 ? " AVX2" : " SSE") + " lanes";
        RandomSource r{seed * 0x9E3779B9u};
        const auto patches = randomPatches(r, kPrograms);
        SynthRig lanes(patches, kGlobals), alone(patches, kGlobals);
        lanes.synth->setVoiceLanes(width);
        lanes.synth->setAvx2Lanes(avx2);
        alone.synth->setVoiceLanes(1);
        alone.synth->setAvx2Lanes(false);
        std::vector<uint8_t> programs;
        for (uint8_t c = 0; c < 16; ++c) {
            programs.push_back(static_cast<uint8_t>(0xC0 | c));
            programs.push_back(static_cast<uint8_t>(r.below(kPrograms)));
        }
        lanes.send(programs);
        alone.send(programs);
        int mostVoices = 0;
        for (int block = 0; block < kBlocks; ++block) {
            const std::vector<uint8_t> events = randomEvents(r, kPrograms);
            lanes.send(events);
            alone.send(events);
            const std::vector<float> a = lanes.render(128), b = alone.render(128);
            mostVoices = std::max(mostVoices, lanes.voices());
            const int frame = firstDifference(a, b);
            ASSERT_EQ(frame, -1) << form << ", seed " << seed << ", block " << block << ", frame " << frame
                                 << ": lanes " << a[2 * frame] << " " << a[2 * frame + 1]
                                 << ", alone " << b[2 * frame] << " " << b[2 * frame + 1];
        }
        EXPECT_GE(mostVoices, 8) << "seed " << seed << ": too few voices to fill lanes";
    }
}
