// Voice oscillator: anti-aliased triangle/saw and pulse, sine, coloured noise, PM sine, aux input.
#include "synth/units/oscillator.h"

#include <bit>
#include <cmath>

#include "synth/units/synth_math.h"

namespace vesperine {

namespace {

// Where the step from phase - step to phase lies relative to the split point and the cycle end:
// bit 2 the step starts below the split, bit 1 it wrapped, bit 0 it ends below the split.
enum Region : unsigned {
    kFalling = 0b000,          // inside the segment above the split
    kImpossibleLow = 0b001,    // cannot occur; treated as kRising
    kWrapIntoFalling = 0b010,  // wraps and passes the whole segment below the split
    kWrapIntoRising = 0b011,   // wraps from above the split to below it
    kCross = 0b100,            // crosses the split
    kRising = 0b101,           // inside the segment below the split
    kImpossibleHigh = 0b110,   // cannot occur; treated as kFalling
    kWrapPastFalling = 0b111,  // passes the whole segment above the split, then wraps
};

// A step below 512 is zero to phaseToUnit: then the sample is the waveform at the current phase,
// which is what the in-segment formulas give with f = 0, so the step is read as never leaving
// the segment it ends in.
inline unsigned region(uint32_t ph, uint32_t step, uint32_t split, bool still) {
    const bool ends = ph < split;
    if (still) return ends ? kRising : kFalling;
    const bool starts = ph - step < split;
    const bool wrapped = ph < step;
    return (starts ? 4u : 0u) | (wrapped ? 2u : 0u) | (ends ? 1u : 0u);
}

inline float combine(float in, float v, bool ring) { return ring ? in * v : in + v; }

}  // namespace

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

void Oscillator::setParams(ParamSpan<kOscParamCount> p) {
    waveform = roundToInt(p[kOscWaveform]);
    ringMod = roundToInt(p[kOscRingMod]);
    pitchOffset = (p[kOscCoarse] - 64.0f) + (p[kOscFine] - 64.0f) * (1.0f / 128.0f);
    updatePitch();
    gain = p[kOscLevel] * (1.0f / 128.0f);
    // color 128 wraps to 0.
    splitPoint = doubledPhase(p[kOscColor] * (1.0f / 128.0f) * 2147483648.0f);
    noiseDamping = 1.0f - std::sqrt(p[kOscColor] * (1.0f / 128.0f));
}

void Oscillator::updatePitch() {
    // 2^-10..1 over the coarse range; the note never moves the noise colour.
    noiseCutoff = pow2Span10((pitchOffset + 64.0f) * (1.0f / 128.0f)) * rate.rateRatio;
    // 0.083333336 is 1/12 in single precision. 88.8 semitones above note 60 saturates to 2^31.
    phaseStep = roundToInt(pow2((note + pitchOffset - 60.0f) * 0.083333336f) * rate.noteStepBase);
}

void Oscillator::render(float* buffer, int n, const float* aux1, const float* aux2) {
    const bool ring = (ringMod & 1) != 0;
    switch (waveform & 7) {
        case 0: break;
        case 1: renderTriangle(buffer, n, ring); break;
        case 2: renderPulse(buffer, n, ring); break;
        case 3: renderSine(buffer, n, ring); break;
        case 4: renderNoise(buffer, n, ring); break;
        case 5: renderPhaseMod(buffer, n, ring); break;
        case 6: renderAux(buffer, n, ring, aux1); break;
        case 7: renderAux(buffer, n, ring, aux2); break;
    }
}

// Each sample is the exact mean, over the step ending at the phase, of a line rising from -g at
// phase 0 to +g at the split and falling back to -g at the cycle end.
void Oscillator::renderTriangle(float* buffer, int n, bool ring) {
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const float g = gain;
    const float f = phaseToUnit(step);
    const float w = phaseToUnit(splitPoint);
    // A split below 512 would make the rising slope infinite: run it as the falling saw of split 0,
    // whose rising segment never comes up.
    const uint32_t split = w == 0.0f ? 0u : splitPoint;
    const float kA = split != 0 ? g / w : 0.0f;
    const float kB = -g / (1.0f - w);
    const bool still = f == 0.0f;
    const float invF = still ? 0.0f : 1.0f / f;
    const float oneMinusF = 1.0f - f;

    uint32_t ph = phase;
    for (int i = 0; i < n; ++i) {
        const float d = phaseToUnit(ph) - w;  // negative below the split
        float v;
        switch (region(ph, step, split, still)) {
            case kFalling:
            case kImpossibleHigh: v = g + kB * (2.0f * d - f); break;
            case kRising:
            case kImpossibleLow: v = g + kA * (2.0f * d - f); break;
            case kCross: {
                const float dStart = d - f;
                v = g + (kB * (d * d) - kA * (dStart * dStart)) * invF;
                break;
            }
            case kWrapIntoRising: {
                const float dStart = 1.0f + d - f;
                v = g + (kA * (d * d) - kB * (dStart * dStart) - g) * invF;
                break;
            }
            case kWrapIntoFalling: v = g - (g + kB * (2.0f * d + 1.0f - f) * oneMinusF) * invF; break;
            default: /* kWrapPastFalling */
                v = g - (g + kA * (2.0f * d + 1.0f - f) * oneMinusF) * invF;
                break;
        }
        ph += step;
        buffer[i] = combine(buffer[i], v, ring);
    }
    phase = ph;
}

// +g below the split, -g above it, averaged over each step.
void Oscillator::renderPulse(float* buffer, int n, bool ring) {
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const uint32_t split = splitPoint;
    const float g = gain;
    const float f = phaseToUnit(step);
    const float w = phaseToUnit(split);
    const bool still = f == 0.0f;
    const float invF = still ? 0.0f : 1.0f / f;
    const float wrapPastLow = g - 2.0f * (1.0f - w) * g * invF;   // whole low segment, then wrap
    const float wrapPastHigh = 2.0f * w * g * invF - g;           // wrap, then whole high segment

    uint32_t ph = phase;
    for (int i = 0; i < n; ++i) {
        float v;
        switch (region(ph, step, split, still)) {
            case kFalling:
            case kImpossibleHigh: v = -g; break;
            case kRising:
            case kImpossibleLow: v = g; break;
            case kCross: v = g - 2.0f * (phaseToUnit(ph) - w) * g * invF; break;
            case kWrapIntoRising: v = 2.0f * phaseToUnit(ph) * g * invF - g; break;
            case kWrapIntoFalling: v = wrapPastHigh; break;
            default: /* kWrapPastFalling */ v = wrapPastLow; break;
        }
        ph += step;
        buffer[i] = combine(buffer[i], v, ring);
    }
    phase = ph;
}

// 0 at phase 0 and rising; the phase is folded into a triangle over [-pi/2, pi/2) first, so the
// polynomial needs no range reduction.
void Oscillator::renderSine(float* buffer, int n, bool ring) {
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const float g = gain;
    uint32_t ph = phase;
    for (int i = 0; i < n; ++i) {
        uint32_t folded = ph + 0x40000000u;
        if (folded & 0x80000000u) folded ^= 0xFFFFFFFFu;
        const float y = std::bit_cast<float>(0x3F800000u | (folded >> 8)) - 1.0f;
        const float z = (1.0f + y) * kPi - kThreeHalfPi;
        const float v = g * sinPoly(z);
        ph += step;
        buffer[i] = combine(buffer[i], v, ring);
    }
    phase = ph;
}

// White noise through a state-variable filter tuned by noiseCutoff; color 0 (damping 1) leaves it
// nearly white, higher colours narrow it to a resonant band.
void Oscillator::renderNoise(float* buffer, int n, bool ring) {
    const float g = gain;
    const float cutoff = noiseCutoff;
    const float damping = noiseDamping;
    uint32_t state = noiseState;
    float low = noiseLow, band = noiseBand;
    for (int i = 0; i < n; ++i) {
        state = noiseNext(state);
        const float x = noiseToBipolar(state);
        low = low + cutoff * band;
        const float high = x - damping * band - low;
        band = band + cutoff * high;
        const float v = g * (damping * (high + low) + band);
        buffer[i] = combine(buffer[i], v, ring);
    }
    noiseState = state;
    noiseLow = low;
    noiseBand = band;
}

// The buffer is the modulator: a value of 1.0 shifts the carrier by two whole cycles.
void Oscillator::renderPhaseMod(float* buffer, int n, bool ring) {
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const float g = gain;
    uint32_t ph = phase;
    for (int i = 0; i < n; ++i) {
        const float m = buffer[i];
        const float v = g * fastSin((m * 2.0f + 1.0f + phaseToUnit(ph)) * kTwoPi);
        ph += step;
        buffer[i] = ring ? m * v : v;
    }
    phase = ph;
}

// aux: interleaved stereo frames of the current block, summed to mono.
void Oscillator::renderAux(float* buffer, int n, bool ring, const float* aux) {
    const float g = gain;
    for (int i = 0; i < n; ++i) {
        const float v = ((aux[2 * i] + aux[2 * i + 1]) * g) * 0.6f;
        buffer[i] = ring ? buffer[i] * v : v;
    }
}

}  // namespace vesperine
