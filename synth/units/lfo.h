// Block-rate low-frequency oscillator with five shapes, key sync, one-shot and three polarities.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

// Shapes (`shape` AND 7): 0 rising sawtooth, 1 triangle, 2 square, 3 sine, 4 random
// (a new value once per cycle), 5..7 sawtooth. Every shape lies in [0, 1] before
// amplitude and baseline.
struct Lfo {
    // Phase to 0; the random shape is seeded afresh from lfoClockSeed().
    void reset();
    // p[0] shape, p[1] keySync (non-zero = on), p[2] oneShot (non-zero = on),
    // p[3] rate: 0..128 -> 2^20..2^30 phase per block (0.0841..81.6 Hz at 44100 Hz, 127),
    // p[4] startPhase: 0..128 -> 0..1 cycle, p[5] polarity: 1 negative, 2 centred,
    // otherwise positive, p[6] amount in parameter units. Once per block.
    void setParams(ParamSpan<kLfoParamCount> p);
    // One block: output from the current phase, then the phase advances.
    void tick();
    // With keySync, restart at startPhase (and draw a new random value at the next tick).
    void noteOn();

    float output = 0;
    int32_t shape = 0;
    int32_t keySync = 0;
    int32_t oneShot = 0;
    uint32_t phaseStep = 0;   // per block; 2^32 is one cycle
    uint32_t phase = 0;
    uint32_t startPhase = 0;
    float amplitude = 0;      // signed
    float baseline = 0;
    uint32_t randomState = 0;
    uint32_t lastPhase = 0;   // phase at the previous tick (random shape)
    SetupMemo<kLfoParamCount> setup;
};

// Low 32 bits of a free-running clock, the seed for Lfo::reset.
uint32_t lfoClockSeed();

// Test-only: while `fixed` is true, lfoClockSeed() returns `seed` (module-wide).
void setLfoSeedForTesting(bool fixed, uint32_t seed);

}  // namespace vesperine
