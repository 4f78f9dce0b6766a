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
    // Phase to 0; the random shape starts afresh from `seed`.
    void reset(uint32_t seed);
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

// Low 32 bits of a free-running clock; the context is not used.
uint32_t clockSeed(void* context);

// Where the random shape's seeds come from when voices are set up: a free-running clock,
// unless a host or a test gives another source (a fixed seed makes every render the same).
struct SeedSource {
    uint32_t (*next)(void* context) = clockSeed;
    void* context = nullptr;
    uint32_t operator()() const { return next(context); }

    // Every seed is `seed`.
    static SeedSource fixed(uint32_t seed) {
        return {[](void* c) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c)); },
                reinterpret_cast<void*>(static_cast<uintptr_t>(seed))};
    }
};

}  // namespace vesperine
