// Stereo delay with a triangle-LFO swept, interpolated read and feedback: chorus and echo.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/synth_math.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vesperine {

struct ModDelay {
    // The owner keeps the two lines (lineCapacity(lengthAt44100) floats each) for the unit's
    // life. lengthAt44100, a power of two, is the line at 44100 Hz, which the times are
    // measured on; other rates use a line that holds the same time, and scale every time.
    void setLines(float* left, float* right, uint32_t lengthAt44100, const RateConstants& rate);
    // The floats a line needs at every rate.
    static constexpr uint32_t lineCapacity(uint32_t lengthAt44100) {
        return std::bit_ceil(static_cast<uint32_t>(capacityAtMaxRate(static_cast<int32_t>(lengthAt44100))));
    }
    // Zeroes both lines (where anything was written since they were last zeroed), the write
    // position and the LFO phase.
    void reset();
    // wet, feedback, timeLeft, timeRight, lfoRate, lfoDepth, lfoPhase: 0..128 (channel) or
    // 0..255 (global bytes). wet and feedback are centred on 64; times are 8 samples (at
    // 44100 Hz) per step on 2048-sample lines and 248 on 32768-sample lines, and wrap around
    // the line; depth reaches 1023 samples at 128; lfoPhase offsets the right side by
    // (lfoPhase - 64) / 128 of a cycle.
    void setParams(ParamSpan<kModDelayParamCount> p, const RateConstants& rate);
    // Channel chorus: interleaved stereo in place, dry plus wet. Does nothing while wet is 0.
    void render(float* stereo, int n);
    // Wet is 0 (not -0): render and renderAdd do nothing.
    bool idle() const { return wet == 0.0f && !std::signbit(wet); }
    // Global echo: mono send in, wet output added into the interleaved main mix.
    // Does nothing while wet is 0.
    void renderAdd(const float* monoSend, float* mainMix, int n);

    float* leftLine = nullptr;
    float* rightLine = nullptr;
    int32_t mask = 0;            // of the line at this rate, a power of two
    float timeStep = 0;          // samples at 44100 Hz per step of the times
    int32_t wrapAt = 0;          // the 44100 Hz line's length at this rate: times wrap there
    float timeScale = 0;         // the rate's
    int32_t writePosition = 0;
    int32_t leftDelay = 0, rightDelay = 0;  // whole samples
    uint32_t lfoPhase = 0;                  // one cycle is 2^32
    int32_t lfoRate = 0;                    // phase increment per sample
    uint32_t rightPhaseOffset = 0;
    int32_t lfoDepth = 0;                   // samples
    float feedback = 0, dry = 0, wet = 0;
    bool written = false;  // the lines hold something else than zeros
    SetupMemo<kModDelayParamCount> setup;
};

}  // namespace vesperine
