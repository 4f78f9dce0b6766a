// Voice oscillator: anti-aliased triangle/saw and pulse, sine, coloured noise, PM sine, aux input.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/lanes.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

// Initial noise generator state of slots 0, 1 and 2.
inline constexpr uint32_t noiseSeeds[3] = {0xDEADBEEF, 0xBAADF00D, 0xD3ADC0DE};

struct Oscillator {
    // Everything for slot 0..2, which picks the noise seed; then reset.
    void init(int slot);
    // Phase and noise back to their start; parameters are kept.
    void reset();
    // p: waveform, ringMod, coarse, fine, color, level, each 0..128.
    // `note` (semitones, voice note plus transpose) must be written beforehand.
    void setParams(ParamSpan<kOscParamCount> p, const RateConstants& rate);
    // Phase step from `note` and `pitchOffset`; noise colour from `pitchOffset` only.
    void updatePitch(const RateConstants& rate);
    // Processes n samples of the mono buffer in place. aux1/aux2: the current block's aux
    // buses, interleaved stereo (left, right per frame); read only by waveforms 6 and 7.
    void render(float* buffer, int n, const float* aux1, const float* aux2);

    int32_t waveform = 0;      // generator mode; only the low three bits count
    int32_t ringMod = 0;       // bit 0 set: multiply the buffer instead of adding/replacing
    uint32_t phase = 0;        // 2^32 is one cycle
    int32_t phaseStep = 0;     // per sample, added as unsigned
    uint32_t splitPoint = 0;   // phase of the triangle's peak and the pulse's fall
    float noiseCutoff = 0;     // colouring filter frequency coefficient
    float noiseDamping = 0;    // colouring filter damping, 1 at color 0
    uint32_t noiseState = 0;
    float gain = 0;            // level / 128
    float noiseLow = 0;        // colouring filter low-pass state
    float noiseBand = 0;       // colouring filter band-pass state
    float note = 0;            // voice note plus transpose, in semitones
    float pitchOffset = 0;     // coarse and fine, in semitones
    uint32_t noiseSeed = 0;    // the slot's start of the noise generator
    SetupMemo<kOscParamCount + 1> setup;  // the parameters and the note

};

// The oscillators of one slot, one per lane, all with the same waveform and ring flag.
template <class F>
struct OscillatorLanes {
    using U = LaneU<F>;
    using M = LaneM<F>;

    // Each lane value with the oscillator field it holds. The waveform and ring flag are the
    // group's, given to render; the note, pitch offset and seed are set-up inputs only.
    template <class Visit>
    void fields(Oscillator& o, Visit visit) {
        visit(phase, o.phase);
        visit(phaseStep, o.phaseStep);
        visit(splitPoint, o.splitPoint);
        visit(noiseState, o.noiseState);
        visit(gain, o.gain);
        visit(noiseCutoff, o.noiseCutoff);
        visit(noiseDamping, o.noiseDamping);
        visit(noiseLow, o.noiseLow);
        visit(noiseBand, o.noiseBand);
    }
    // Lane i from (in) or back to (!in) an oscillator record.
    void move(Oscillator& o, int i, bool in) { moveFields(*this, o, i, in); }

    // n samples of the buffer, `step` elements apart, in place; aux1/aux2 as for
    // Oscillator::render.
    void render(int waveform, bool ring, F* buffer, int n, int step, const float* aux1,
                const float* aux2) {
        switch (waveform & 7) {
            case 0: break;
            case 1: renderTriangle(buffer, n, step, ring); break;
            case 2: renderPulse(buffer, n, step, ring); break;
            case 3: renderSine(buffer, n, step, ring); break;
            case 4: renderNoise(buffer, n, step, ring); break;
            case 5: renderPhaseMod(buffer, n, step, ring); break;
            case 6: renderAux(buffer, n, step, ring, aux1); break;
            default: renderAux(buffer, n, step, ring, aux2); break;
        }
    }

    // Where the step from phase - step to phase lies relative to the split point and the cycle
    // end. Inside one segment (or a step below 512, which phaseToUnit reads as 0 and which is
    // taken as never leaving the segment it ends in), only `ends` matters: the sample is the
    // waveform's mean over the step. The four other cases (crossing the split, wrapping) come
    // once or twice a cycle.
    struct Region {
        M ends;      // the step ends below the split
        M rare;      // one of the four crossing cases below
        M cross;     // starts below the split, ends above it
        M wrapIntoRising;
        M wrapIntoFalling;   // wraps and passes the whole segment below the split
        M wrapPastFalling;   // passes the whole segment above the split, then wraps
    };
    static Region regionOf(U ph, U step, U split, M moving) {
        Region r;
        r.ends = lessThan(ph, split);
        const M notEnds = notLane(r.ends);
        const M starts = lessThan(ph - step, split) & moving;
        const M wrapped = lessThan(ph, step) & moving;
        const M startsBelowEndsAbove = starts & notEnds;
        r.rare = wrapped ^ startsBelowEndsAbove;
        if (anyLane(r.rare)) {
            const M notWrapped = notLane(wrapped), notStarts = notLane(starts);
            r.cross = notWrapped & startsBelowEndsAbove;
            r.wrapIntoRising = wrapped & notStarts & r.ends;
            r.wrapIntoFalling = wrapped & notStarts & notEnds;
            r.wrapPastFalling = wrapped & starts & r.ends;
        }
        return r;
    }

    static F combine(F in, F v, bool ring) { return ring ? in * v : in + v; }

    // Each sample is the exact mean, over the step ending at the phase, of a line rising from -g
    // at phase 0 to +g at the split and falling back to -g at the cycle end.
    void renderTriangle(F* buffer, int n, int step, bool ring) {
        const U advance = phaseStep;
        const F g = gain;
        const F f = phaseToUnit(advance);
        const F w = phaseToUnit(splitPoint);
        // A split below 512 would make the rising slope infinite: run it as the falling saw of
        // split 0, whose rising segment never comes up.
        const U split = select(w == 0.0f, splat<U>(0u), splitPoint);
        const F kA = select(split != 0u, g / w, splat<F>(0.0f));
        const F kB = -g / (1.0f - w);
        const M moving = f != 0.0f;
        const F invF = select(moving, 1.0f / f, splat<F>(0.0f));
        const F oneMinusF = 1.0f - f;

        U ph = phase;
        for (int i = 0; i < n; ++i) {
            const F d = phaseToUnit(ph) - w;  // negative below the split
            const Region r = regionOf(ph, advance, split, moving);
            F v = g + select(r.ends, kA, kB) * (2.0f * d - f);
            if (anyLane(r.rare)) {
                const F dCross = d - f;
                const F vCross = g + (kB * (d * d) - kA * (dCross * dCross)) * invF;
                const F dWrap = 1.0f + d - f;
                const F vIntoRising = g + (kA * (d * d) - kB * (dWrap * dWrap) - g) * invF;
                const F vIntoFalling = g - (g + kB * (2.0f * d + 1.0f - f) * oneMinusF) * invF;
                const F vPastFalling = g - (g + kA * (2.0f * d + 1.0f - f) * oneMinusF) * invF;
                v = select(r.cross, vCross, v);
                v = select(r.wrapIntoRising, vIntoRising, v);
                v = select(r.wrapIntoFalling, vIntoFalling, v);
                v = select(r.wrapPastFalling, vPastFalling, v);
            }
            ph += advance;
            buffer[i * step] = combine(buffer[i * step], v, ring);
        }
        phase = ph;
    }

    // +g below the split, -g above it, averaged over each step.
    void renderPulse(F* buffer, int n, int step, bool ring) {
        const U advance = phaseStep;
        const U split = splitPoint;
        const F g = gain;
        const F f = phaseToUnit(advance);
        const F w = phaseToUnit(split);
        const M moving = f != 0.0f;
        const F invF = select(moving, 1.0f / f, splat<F>(0.0f));
        const F wrapPastLow = g - 2.0f * (1.0f - w) * g * invF;   // whole low segment, then wrap
        const F wrapPastHigh = 2.0f * w * g * invF - g;           // wrap, then whole high segment

        U ph = phase;
        for (int i = 0; i < n; ++i) {
            const Region r = regionOf(ph, advance, split, moving);
            F v = select(r.ends, g, -g);
            if (anyLane(r.rare)) {
                const F vCross = g - 2.0f * (phaseToUnit(ph) - w) * g * invF;
                const F vIntoRising = 2.0f * phaseToUnit(ph) * g * invF - g;
                v = select(r.cross, vCross, v);
                v = select(r.wrapIntoRising, vIntoRising, v);
                v = select(r.wrapIntoFalling, wrapPastHigh, v);
                v = select(r.wrapPastFalling, wrapPastLow, v);
            }
            ph += advance;
            buffer[i * step] = combine(buffer[i * step], v, ring);
        }
        phase = ph;
    }

    // 0 at phase 0 and rising; the phase is folded into a triangle over [-pi/2, pi/2) first,
    // so the polynomial needs no range reduction.
    void renderSine(F* buffer, int n, int step, bool ring) {
        const U advance = phaseStep;
        const F g = gain;
        U ph = phase;
        for (int i = 0; i < n; ++i) {
            U folded = ph + 0x40000000u;
            folded ^= asUnsigned(asSigned(folded) >> 31);  // mirrored in the second half
            const F y = asFloat(0x3F800000u | (folded >> 8)) - 1.0f;
            const F z = (1.0f + y) * kPi - kThreeHalfPi;
            const F v = g * sinPoly(z);
            ph += advance;
            buffer[i * step] = combine(buffer[i * step], v, ring);
        }
        phase = ph;
    }

    // White noise through a state-variable filter tuned by noiseCutoff; color 0 (damping 1)
    // leaves it nearly white, higher colours narrow it to a resonant band.
    void renderNoise(F* buffer, int n, int step, bool ring) {
        const F g = gain;
        const F cutoff = noiseCutoff;
        const F damping = noiseDamping;
        U state = noiseState;
        F low = noiseLow, band = noiseBand;
        for (int i = 0; i < n; ++i) {
            state = noiseNext(state);
            const F x = noiseToBipolar(state);
            low = low + cutoff * band;
            const F high = x - damping * band - low;
            band = band + cutoff * high;
            const F v = g * (damping * (high + low) + band);
            buffer[i * step] = combine(buffer[i * step], v, ring);
        }
        noiseState = state;
        noiseLow = low;
        noiseBand = band;
    }

    // The buffer is the modulator: a value of 1.0 shifts the carrier by two whole cycles.
    void renderPhaseMod(F* buffer, int n, int step, bool ring) {
        const U advance = phaseStep;
        const F g = gain;
        U ph = phase;
        for (int i = 0; i < n; ++i) {
            const F m = buffer[i * step];
            const F v = g * fastSin((m * 2.0f + 1.0f + phaseToUnit(ph)) * kTwoPi);
            ph += advance;
            buffer[i * step] = ring ? m * v : v;
        }
        phase = ph;
    }

    // aux: interleaved stereo frames of the current block, summed to mono.
    void renderAux(F* buffer, int n, int step, bool ring, const float* aux) {
        const F g = gain;
        for (int i = 0; i < n; ++i) {
            const F v = ((aux[2 * i] + aux[2 * i + 1]) * g) * 0.6f;
            buffer[i * step] = ring ? buffer[i * step] * v : v;
        }
    }

    U phase, phaseStep, splitPoint, noiseState;
    F gain, noiseCutoff, noiseDamping, noiseLow, noiseBand;
};

}  // namespace vesperine
