// Block-rate low-frequency oscillator with five shapes, key sync, one-shot and three polarities.
#include "synth/units/lfo.h"

#include <chrono>

#include "synth/units/synth_math.h"

namespace vesperine {

uint32_t clockSeed(void*) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(ticks);
}

void Lfo::reset(uint32_t seed) {
    phase = 0;
    lastPhase = 0;
    randomState = seed;
}

void Lfo::setParams(ParamSpan<kLfoParamCount> p) {
    if (setup.unchanged(p)) return;
    shape = roundToInt(p[kLfoShape]);
    keySync = roundToInt(p[kLfoKeySync]);
    oneShot = roundToInt(p[kLfoOneShot]);
    phaseStep = static_cast<uint32_t>(
        roundToInt(pow2Span10(p[kLfoRate] * (1.0f / 128.0f)) * 2147483648.0f * 0.5f));
    // 128 -> 2^31 is out of int range, converts to 0x80000000 and doubles to 0.
    startPhase = doubledPhase(p[kLfoStartPhase] * (1.0f / 128.0f) * 2147483648.0f);
    const float amount = p[kLfoAmount];
    switch (roundToInt(p[kLfoPolarity]) & 0xFF) {
        case 1:
            amplitude = -amount;
            baseline = 0;
            break;
        case 2:
            amplitude = amount;
            baseline = -amount * 0.5f;
            break;
        default:
            amplitude = amount;
            baseline = 0;
            break;
    }
}

void Lfo::tick() {
    const uint32_t phi = phase;
    float x;
    switch (shape & 7) {
        case 1: {
            uint32_t t = phi << 1;
            if (phi & 0x80000000u) t ^= 0xFFFFFFFFu;
            x = phaseToUnit(t);
            break;
        }
        case 2:
            x = phi < 0x80000000u ? 0.0f : phaseToUnit(0xFFFFFFFFu);
            break;
        case 3:
            x = fastSin(phaseToUnit(phi) * kTwoPi) * 0.5f + 0.5f;
            break;
        case 4:
            // A phase below the last one means the cycle wrapped (or a key-synced restart).
            if (phi < lastPhase) randomState = noiseNext(randomState);
            lastPhase = phi;
            x = phaseToUnit(randomState);
            break;
        default:
            x = phaseToUnit(phi);
            break;
    }
    output = x * amplitude + baseline;
    const uint32_t next = phi + phaseStep;
    // One-shot holds at the cycle's end; only a key-synced note-on starts it again.
    phase = (next < phi && oneShot != 0) ? 0xFFFFFFFFu : next;
}

void Lfo::noteOn() {
    if (keySync == 0) return;
    phase = startPhase;
    lastPhase = 0xFFFFFFFFu;
}

}  // namespace vesperine
