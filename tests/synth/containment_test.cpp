// Diverging units never poison the song: a voice, a channel or the master chain that produces a
// NaN or an infinity starts afresh and is silent for that block.
#include "tests/synth_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Three notes of one patch, rendered block by block.
struct Rig : SynthRig {
    Rig(const std::array<uint8_t, 88>& params, const std::vector<uint8_t>& globals)
        : SynthRig(patchBodies({params}), globals) {
        send({0x90, 60, 100, 64, 100, 67, 100});
    }
    // Renders `blocks` blocks; true when every sample was finite.
    bool renderFinite(int blocks, float* peakOut = nullptr) {
        bool finite = true;
        float peak = 0;
        for (int b = 0; b < blocks; ++b) {
            for (float v : render(128)) {
                finite = finite && std::isfinite(v);
                if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
            }
        }
        if (peakOut) *peakOut = peak;
        return finite;
    }
};

// Three full-level sawtooths: a loud voice.
std::array<uint8_t, 88> loudVoice() {
    auto p = steadyParams(1);
    for (int o = 0; o < 3; ++o) {
        p[2 + 6 * o] = 1;
        p[7 + 6 * o] = 127;
        p[5 + 6 * o] = static_cast<uint8_t>(64 + 9 * o);
    }
    return p;
}

}  // namespace

TEST(Containment, DivergingUnitsAreResetAndSilencedForTheirBlock) {
    struct Case { const char* what; std::array<uint8_t, 88> params; std::vector<uint8_t> globals; };
    auto voiceLadder = loudVoice();
    voiceLadder[20] = 6; voiceLadder[21] = 127; voiceLadder[22] = 127;  // ladder, full resonance
    auto channelLadder = loudVoice();
    channelLadder[68] = 10; channelLadder[70] = 127; channelLadder[71] = 127;  // in the channel
    auto echo = neutralGlobals();
    echo[4] = 127; echo[5] = 255; echo[6] = 1; echo[7] = 1;  // global echo feeding back x3
    const Case cases[] = {{"voice filter", voiceLadder, neutralGlobals()},
                          {"channel distortion filter", channelLadder, neutralGlobals()},
                          {"master echo", loudVoice(), echo}};
    for (const Case& c : cases) {
        Rig rig(c.params, c.globals);
        float peak = 0;
        EXPECT_TRUE(rig.renderFinite(2000, &peak)) << c.what;
        EXPECT_GT(peak, 0.01f) << c.what;  // it keeps sounding between the resets
        EXPECT_EQ(rig.voices(), 3) << c.what;  // the notes go on
    }
}
