// Feed-forward compressor: peak or RMS detector, attack/release gain, lookahead delay.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

// At 44100 Hz; other rates hold the same times in proportionally more frames.
inline constexpr int32_t kLookaheadFrames = 5700;
inline constexpr int32_t kRmsWindow = 8192;
inline constexpr int32_t kLookaheadCapacity = capacityAtMaxRate(kLookaheadFrames);
inline constexpr int32_t kRmsCapacity = capacityAtMaxRate(kRmsWindow);

struct Compressor {
    Compressor() = default;
    Compressor(const Compressor&) = delete;  // owns 110 kB of lookahead line and RMS ring
    Compressor& operator=(const Compressor&) = delete;

    // The frames that hold the lookahead and the RMS window, and the peak decay, at the
    // rate; kept by init.
    void setRate(const RateConstants& rate);
    // Zeroes the record but the rate's values and sets mode 2; the first setParams of another
    // mode clears again.
    void init();
    // mode (1, 3: peak; 2, 4: RMS; 0, 5..8: bypass; period 8), stereo (0: linked, 1: per side),
    // autoGain (0: off), lookahead (ms), threshold (8 * 2^(10 (p/128 - 1))), ratio (p/128 of
    // the excess), attack (2^(-12 p/128) per sample at 44100 Hz), release (2^(-16 p/128)),
    // output (2^((p - 64)/16)). Channel values 0..128, master bytes 0..255.
    void setParams(ParamSpan<kCompressorParamCount> p, const RateConstants& rate);
    // Zeroes the rings where they were written.
    void clearLookahead();
    void clearRms();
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
    // From the rate.
    int32_t lookaheadFrames = 0;  // the most the ring holds
    int32_t rmsWindow = 0;        // squares summed
    float rmsScale = 0;           // 1 / sqrt(rmsWindow)
    float peakDecay = 0;          // per sample
    // What the rings hold besides zeros: the first lookaheadWritten frames, and the RMS ring
    // wherever rmsWritten.
    int32_t lookaheadWritten = 0;
    bool rmsWritten = false;
    float lookaheadLine[2 * kLookaheadCapacity] = {};  // (left, right) frames, divided by threshold
    SetupMemo<kCompressorParamCount> setup;
    // Linked: the first rmsWindow floats; per side: rmsWindow (left, right) pairs.
    float rmsRing[2 * kRmsCapacity] = {};
};

}  // namespace vesperine
