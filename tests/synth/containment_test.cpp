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
    Rig(const PatchParams& params, const std::vector<uint8_t>& globals)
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
PatchParams loudVoice() {
    auto p = steadyParams(1);
    for (int o = 0; o < 3; ++o) {
        const ParamSlice osc = kOscillatorParams[o];
        p[osc[kOscWaveform]] = 1;
        p[osc[kOscLevel]] = 127;
        p[osc[kOscFine]] = static_cast<uint8_t>(64 + 9 * o);
    }
    return p;
}

}  // namespace

TEST(Containment, DivergingUnitsAreResetAndSilencedForTheirBlock) {
    struct Case { const char* what; PatchParams params; std::vector<uint8_t> globals; };
    auto voiceLadder = loudVoice();
    voiceLadder[kFilter1Params[kFilterMode]] = 6;  // ladder, full resonance
    voiceLadder[kFilter1Params[kFilterCutoff]] = 127;
    voiceLadder[kFilter1Params[kFilterResonance]] = 127;
    auto channelLadder = loudVoice();  // the ladder in the channel's distortion
    const ParamSlice d = kChannelDistortionParams;
    channelLadder[patchByteOfChannelParam(d[kDistortionMode])] = 10;
    channelLadder[patchByteOfChannelParam(d[kDistortionValueA])] = 127;
    channelLadder[patchByteOfChannelParam(d[kDistortionValueB])] = 127;
    auto echo = neutralGlobals();  // global echo feeding back x3
    echo[kGlobalDelayParams[kDelayWet]] = 127;
    echo[kGlobalDelayParams[kDelayFeedback]] = 255;
    echo[kGlobalDelayParams[kDelayTimeLeft]] = 1;
    echo[kGlobalDelayParams[kDelayTimeRight]] = 1;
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
