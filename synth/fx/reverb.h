// Global stereo reverb: four damped combs and two all-passes per side, then a low cut.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/synth_math.h"

#include <array>
#include <cstdint>

namespace vesperine {

// Line lengths in samples at 44100 Hz; other rates hold the same times. Left combs 1..4, left
// all-passes 1..2, then the right lines in the same order; the lines follow each other in this
// order.
inline constexpr int32_t kReverbLineLength[12] = {1309, 1635, 1811, 1926, 220, 74,
                                                  1327, 1631, 1833, 1901, 205, 77};
// The floats all twelve lines take at the fastest rate.
inline constexpr int32_t kReverbLineCapacity = [] {
    int32_t total = 0;
    for (int32_t length : kReverbLineLength) total += capacityAtMaxRate(length);
    return total;
}();

struct Reverb {
    Reverb() = default;
    Reverb(const Reverb&) = delete;  // owns 56 kB of lines at 44100 Hz, room for 122 kB
    Reverb& operator=(const Reverb&) = delete;

    // Zeroes the whole record, coefficients included: the reverb is silent until setParams.
    // Sizes the lines for the rate and chooses the AVX2 lanes where the processor has them.
    void init(const RateConstants& rate);
    // decay, damping, lowCut, input: 0..255 (bytes). Larger decay -> longer tail;
    // damping 0 silences the loops; lowCut 0 passes everything; input is 1/128 per step.
    // The same decay in seconds, and the same corners, at every rate.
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
    int32_t length[12] = {};       // per line, at the rate
    int32_t start[12] = {};        // of each line in `line`
    int32_t position[12] = {};     // per line, 0..length - 1
    float combState[8] = {};       // left combs 1..4, right combs 1..4
    float lowCutState[2] = {};     // left, right
    float line[kReverbLineCapacity] = {};
    // Both sides' combs in one AVX2 register instead of one SSE2 register each (only where
    // avx2LanesAvailable()). The same bytes either way.
    bool avx2Lanes = false;
};

}  // namespace vesperine
