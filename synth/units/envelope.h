// Block-rate envelope: linear attack, exponential decay, sloped sustain and release.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

struct Envelope {
    enum Stage : int32_t { kOff = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

    // Back to the off stage. The level is kept with the factors: a voice used again without a
    // full retrigger starts its next attack from where the level is.
    void reset();
    // p: attack, decay, sustain, sustainSlope, release, amount, each 0..128.
    void setParams(ParamSpan<kEnvParamCount> p);
    // Advances one block with the voice's gate, then sets output.
    void tick(bool gate);

    float output = 0;         // level x amount, 0..128
    int32_t stage = kOff;
    float level = 0;          // 0..128, never negative
    float attackStep = 0;     // level added per block in attack
    float decayFactor = 0;    // per block in decay
    float sustainLevel = 0;   // where the decay stops, in level units
    float sustainFactor = 0;  // per block in sustain; above 1 the level grows to the top
    float releaseFactor = 0;  // per block in release
    float amount = 0;         // output scale, 0..1
    SetupMemo<kEnvParamCount> setup;

private:
    void attackRule();
    void releaseRule();
};

}  // namespace vesperine
