// Feed-forward compressor: peak or RMS detector, attack/release gain, lookahead delay.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

inline constexpr int32_t kLookaheadFrames = 5700;
inline constexpr int32_t kRmsWindow = 8192;
static_assert((kRmsWindow & (kRmsWindow - 1)) == 0);

struct Compressor {
    Compressor() = default;
    Compressor(const Compressor&) = delete;  // owns 110 kB of lookahead line and RMS ring
    Compressor& operator=(const Compressor&) = delete;

    // Zeroes the record and sets mode 2; the first setParams of another mode clears again.
    void init();
    // mode (1, 3: peak; 2, 4: RMS; 0, 5..8: bypass; period 8), stereo (0: linked, 1: per side),
    // autoGain (0: off), lookahead (ms at 44.1 samples/ms), threshold (8 * 2^(10 (p/128 - 1))),
    // ratio (p/128 of the excess), attack (2^(-12 p/128)), release (2^(-16 p/128)),
    // output (2^((p - 64)/16)). Channel values 0..128, master bytes 0..255.
    void setParams(ParamSpan<kCompressorParamCount> p);
    // Interleaved stereo in place, delayed by lookaheadLast + 1 frames unless bypassed.
    // scratch: 2 * n floats, used only during the call.
    void render(float* stereo, int n, float* scratch);

    int32_t mode = 0;
    int32_t previousMode = 0;
    float inverseThreshold = 0;
    float ratio = 0;
    float outputGain = 0;
    float attack = 0, release = 0;  // per-sample coefficients
    int32_t lookaheadLast = 0;      // the lookahead ring holds lookaheadLast + 1 frames
    int32_t lookaheadPosition = 0;
    float gainLeft = 0, gainRight = 0;
    float peakLeft = 0, peakRight = 0;  // linked peak uses the left one
    int32_t rmsPosition = 0;
    float rmsSumLeft = 0, rmsSumRight = 0;  // linked RMS uses the left one
    float lookaheadLine[2 * kLookaheadFrames] = {};  // (left, right) frames, divided by threshold
    SetupMemo<kCompressorParamCount> setup;
    float rmsRing[2 * kRmsWindow] = {};  // linked: first half; per side: (left, right) pairs
};

}  // namespace vesperine
