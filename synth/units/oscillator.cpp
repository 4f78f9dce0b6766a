// Voice oscillator: anti-aliased triangle/saw and pulse, sine, coloured noise, PM sine, aux input.
#include "synth/units/oscillator.h"

#include <bit>
#include <cmath>

#include "synth/units/synth_math.h"

namespace vesperine {

void Oscillator::init(int slot) {
    noiseSeed = noiseSeeds[slot];
    reset();
}

void Oscillator::reset() {
    phase = 0;
    noiseLow = 0;
    noiseBand = 0;
    noiseState = noiseSeed;
}

void Oscillator::setParams(ParamSpan<kOscParamCount> p, const RateConstants& rate) {
    float key[kOscParamCount + 1];
    for (int i = 0; i < kOscParamCount; ++i) key[i] = p[i];
    key[kOscParamCount] = note;
    if (setup.unchanged(key, rate.sampleRate)) return;
    waveform = roundToInt(p[kOscWaveform]);
    ringMod = roundToInt(p[kOscRingMod]);
    pitchOffset = (p[kOscCoarse] - 64.0f) + (p[kOscFine] - 64.0f) * (1.0f / 128.0f);
    updatePitch(rate);
    // Noise keeps its level per Hz, and so its level after the colouring filter, at every rate.
    gain = p[kOscLevel] * (1.0f / 128.0f);
    if ((waveform & 7) == 4) gain = gain * rate.noiseScale;
    // color 128 wraps to 0.
    splitPoint = doubledPhase(p[kOscColor] * (1.0f / 128.0f) * 2147483648.0f);
    noiseDamping = 1.0f - std::sqrt(p[kOscColor] * (1.0f / 128.0f));
}

void Oscillator::updatePitch(const RateConstants& rate) {
    // 2^-10..1 over the coarse range; the note never moves the noise colour.
    noiseCutoff = pow2Span10((pitchOffset + 64.0f) * (1.0f / 128.0f)) * rate.rateRatio;
    // 0.083333336 is 1/12 in single precision. 88.8 semitones above note 60 saturates to 2^31.
    phaseStep = roundToInt(pow2((note + pitchOffset - 60.0f) * 0.083333336f) * rate.noteStepBase);
}

void Oscillator::render(float* buffer, int n, const float* aux1, const float* aux2) {
    if ((waveform & 7) == 0) return;
    OscillatorLanes<float> lanes;
    lanes.move(*this, 0, true);
    lanes.render(waveform, (ringMod & 1) != 0, buffer, n, 1, aux1, aux2);
    lanes.move(*this, 0, false);
}

}  // namespace vesperine
