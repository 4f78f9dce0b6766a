// Global stereo reverb: four damped combs and two all-passes per side, then a low cut.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/synth_math.h"

#include <array>
#include <cstdint>

namespace vesperine {

// Line lengths in samples, independent of the sample rate. Left combs 1..4, left all-passes
// 1..2, then the right lines in the same order; the lines follow each other in this order.
inline constexpr int32_t kReverbLineLength[12] = {1309, 1635, 1811, 1926, 220, 74,
                                                  1327, 1631, 1833, 1901, 205, 77};
// Offset of each line in Reverb::line; the last entry is the total length.
inline constexpr std::array<int32_t, 13> kReverbLineStart = [] {
    std::array<int32_t, 13> start{};
    for (int k = 0; k < 12; ++k) start[k + 1] = start[k] + kReverbLineLength[k];
    return start;
}();
inline constexpr int32_t kReverbLineTotal = kReverbLineStart[12];
static_assert(kReverbLineTotal == 13949);

struct Reverb {
    Reverb() = default;
    Reverb(const Reverb&) = delete;  // owns 56 kB of lines
    Reverb& operator=(const Reverb&) = delete;

    // Zeroes the whole record, coefficients included: the reverb is silent until setParams.
    // Chooses the AVX2 lanes where the processor has them.
    void init();
    // decay, damping, lowCut, input: 0..255 (bytes). Larger decay -> longer tail;
    // damping 0 silences the loops; lowCut 0 passes everything; input is 1/128 per step.
    void setParams(ParamSpan<kReverbParamCount> p, const RateConstants& rate);
    // Reads n mono send samples and adds n stereo frames into mainMix (interleaved).
    // Flushes the lines after a block in which a result underflowed: came out tiny and inexact,
    // as the SSE unit's flag would report it, decided from the values alone.
    void render(const float* send, float* mainMix, int n);
    // Clears lines, positions and states; keeps the coefficients.
    void reset();
    // Whether this build has the AVX2 variant of render and the processor runs it.
    static bool avx2LanesAvailable();

    float gain[6] = {};            // combs 1..4, all-passes 1..2
    float inputGain = 0;
    float damping = 0;             // loop low-pass coefficient
    float lowCut = 0;              // output low-cut coefficient
    int32_t position[12] = {};     // per line, 0..length - 1
    float combState[8] = {};       // left combs 1..4, right combs 1..4
    float lowCutState[2] = {};     // left, right
    float line[kReverbLineTotal] = {};
    // Both sides' combs in one AVX2 register instead of one SSE2 register each (only where
    // avx2LanesAvailable()). The same bytes either way.
    bool avx2Lanes = false;
};

}  // namespace vesperine
