// Multimode filter: two-times oversampled state-variable filter and four-stage ladder in one record.
#pragma once

#include "synth/param_layout.h"

#include <cstdint>

namespace vesperine {

// Modes (the low three bits of `mode` choose, in setParams and render alike):
//   0 bypass, 1 low-pass, 2 band-pass, 3 high-pass, 4 notch, 5 peak (state-variable),
//   6 ladder low-pass, 7 ladder high-pass (input minus ladder low-pass).
// The state-variable and ladder forms keep separate coefficients and state, so a mode
// change between blocks resumes the newly chosen form where it last stopped.
struct Filter {
    void reset();  // clears the state, sets stride to 4; mode and coefficients stay
    // p[0] mode, p[1] cutoff, p[2] resonance, each 0..128, once per block.
    // cutoff 0..128 -> coefficient 2^-10..1 (times rateRatio); resonance 0..128 -> 0..1.
    void setParams(ParamSpan<kFilterParamCount> p);
    // n samples; in and out may be the same buffer. Both advance by `stride` bytes per
    // sample, except in bypass, which copies n consecutive floats when in != out.
    void render(const float* in, float* out, int n);

    int32_t mode = 0;
    float svfCoef = 0;         // F
    float svfDamping = 0;      // Q = 1 - resonance
    float ladderPole = 0;      // m = 1 - 2p
    float ladderGain = 0;      // p
    float ladderFeedback = 0;  // k
    float svfLow = 0;
    float svfBand = 0;
    float ladderLastInput = 0;  // previous raw input, without guard or feedback
    float ladderStage1 = 0;
    float ladderStage2 = 0;
    float ladderStage3 = 0;
    float ladderStage4 = 0;  // saturated output of the last stage
    int32_t stride = 4;      // bytes between samples: 4 mono, 8 one side of interleaved stereo
};

}  // namespace vesperine
