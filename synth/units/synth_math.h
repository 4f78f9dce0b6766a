// Numeric helpers and rate-dependent constants shared by every synthesizer unit.
#pragma once

#include "synth/units/lanes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesperine {

// Added to the inputs of recursive units so decaying states never become subnormal.
inline constexpr float denormGuard = 3.814697265625e-06f;  // 2^-18

inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kThreeHalfPi = 4.712389f;
inline constexpr float kTwoPi = 6.2831855f;

// Largest block any buffer of the instance can hold.
inline constexpr int kMaxBlockLength = 280;

// The sample rates an instance runs at: every block fits the buffers, and every line that holds
// a time (delays, lookahead, reverb) is sized for the highest.
inline constexpr int32_t kMinSampleRate = 8000;
inline constexpr int32_t kMaxSampleRate = 96000;
// Samples at 44100 Hz -> samples at kMaxSampleRate, rounded up: the capacity of a line.
inline constexpr int32_t capacityAtMaxRate(int32_t samplesAt44100) {
    return static_cast<int32_t>((static_cast<int64_t>(samplesAt44100) * kMaxSampleRate + 44099) / 44100);
}
// Samples at 44100 Hz -> samples at `sampleRate`, to nearest (halves up), exact at 44100 Hz.
inline constexpr int32_t samplesAtRate(int32_t samplesAt44100, int32_t sampleRate) {
    return static_cast<int32_t>((static_cast<int64_t>(samplesAt44100) * sampleRate + 22050) / 44100);
}

// The constants that follow the sample rate; each synthesizer instance holds its own.
struct RateConstants {
    int32_t sampleRate = 0;    // the rate these constants were computed for
    float noteStepBase = 0;    // phase step of note 60 at centre transposition
    float rateRatio = 0;       // 44100 / sampleRate
    float timeScale = 0;       // sampleRate / 44100: samples at this rate per sample at 44100 Hz
    float noiseScale = 0;      // sqrt(timeScale): white noise this much louder keeps its level per Hz
    float shelfSin = 0;        // sin(2 pi 150 / sampleRate)
    float shelfCos = 0;        // cos(2 pi 150 / sampleRate)
    float dcPole = 0;          // 1 - 126 / sampleRate
    int32_t blockLength = 0;   // frames per block, 128 at 44100 Hz
    float blockLengthInv = 0;  // 1 / blockLength
};

RateConstants rateConstants(int32_t sampleRate);
// True for rates from kMinSampleRate to kMaxSampleRate.
inline bool supportedSampleRate(int64_t sampleRate) {
    return sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate;
}
static_assert(kMaxSampleRate * 128 / 44100 + 1 <= kMaxBlockLength);

// A per-sample decay factor d (x *= d each sample), given for 44100 Hz, at the rate: the same
// decay per second, d^(44100 / rate). Exactly d at 44100 Hz.
float decayAtRate(float d, const RateConstants& rate);
// The coefficient a of a one-pole y += a (x - y), given for 44100 Hz, at the rate: the same pole
// in continuous time, 1 - (1 - a)^(44100 / rate). Exactly a at 44100 Hz and where a is outside
// (0, 1), which has no such pole.
float onePoleAtRate(float a, const RateConstants& rate);

// The parameters a unit was last set up from. Parameters mostly stay as they were from one
// block to the next, so a unit whose slice (and sample rate) did not change skips its set-up:
// the fields it would compute are those it holds. Compared bit for bit.
template <int N>
struct SetupMemo {
    // True when `p` equals the last call's values at the same sample rate (0 for units that
    // do not follow the rate); otherwise remembers both and returns false, and the caller
    // computes its set-up.
    bool unchanged(std::span<const float, static_cast<size_t>(N)> p, int32_t sampleRate = 0) {
        if (valid && rateOfLast == sampleRate && std::memcmp(last, p.data(), sizeof last) == 0)
            return true;
        std::memcpy(last, p.data(), sizeof last);
        rateOfLast = sampleRate;
        valid = true;
        return false;
    }
    void forget() { valid = false; }

    float last[N] = {};
    int32_t rateOfLast = 0;
    bool valid = false;
};

// The same into 64 bits; NaN and values outside the signed 64-bit range give INT64_MIN.
inline int64_t roundToInt64(float x) {
    if (!(x >= -9223372036854775808.0f && x < 9223372036854775808.0f)) return INT64_MIN;
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtss_si64(_mm_set_ss(x));
#else
    return static_cast<int64_t>(std::llrint(x));
#endif
}

// 2 * roundToInt(x), doubled modulo 2^32: the usual way a 0..1 fraction becomes a phase.
inline uint32_t doubledPhase(float x) {
    return static_cast<uint32_t>(roundToInt(x)) * 2u;
}

// 2^x as 2^frac(x) * 2^trunc(x), frac taken towards zero.
float pow2(float x);
// 0..1 -> 2^-10..1.
inline float pow2Span10(float x) { return pow2(10.0f * (x - 1.0f)); }
// 0..1 -> 2^-11..1.
inline float pow2Span11(float x) { return pow2(11.0f * (x - 1.0f)); }
// x^y for x > 0.
float powXY(float x, float y);

// Top 23 bits of a phase as a fraction of a cycle in [0, 1), without a multiply; a phase is a
// uint32_t or unsigned lanes, and so is a noise state below.
template <class U>
inline auto phaseToUnit(U p) {
    return asFloat(0x3F800000u | (p >> 9)) - 1.0f;
}

template <class U>
inline auto noiseNext(U s) { return s * 0x0BB38435u + 0x3619636Bu; }

// Noise state -> [-1, 1).
template <class U>
inline auto noiseToBipolar(U s) {
    return asFloat(0x40000000u | (s >> 9)) - 3.0f;
}

// 0 where every value is finite and NaN where one is not, lane by lane: x - x is 0 for finite x
// and NaN for NaN or infinity, and a sum of such terms is 0 only when every term is. Four sums
// side by side, so that the additions do not wait on each other.
template <class F>
inline F finiteProbe(const F* x, int count) {
    F probe[4] = {splat<F>(0.0f), splat<F>(0.0f), splat<F>(0.0f), splat<F>(0.0f)};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k) probe[k] += x[i + k] - x[i + k];
    for (; i < count; ++i) probe[0] += x[i] - x[i];
    return (probe[0] + probe[1]) + (probe[2] + probe[3]);
}

// True when every value is finite.
inline bool allFinite(const float* x, int count) { return finiteProbe(x, count) == 0.0f; }

// The sine polynomial shared by fastSin and the sine oscillator; z in [-pi/2, pi/2].
// Each step rounds to single precision; the coefficients themselves are doubles.
template <class F>
inline F sinPoly(F z) {
    constexpr double c1 = -0.16666, c2 = 0.0083143, c3 = -0.00018542;
    const F z2 = z * z;
    F t = narrow(c3 * widen(z2));
    t = narrow(c2 + widen(t));
    t = t * z2;
    t = narrow(c1 + widen(t));
    t = t * z2;
    t = 1.0f + t;
    return z * t;
}

// Sine in radians, any angle; error below 7e-6.
template <class F>
inline F fastSin(F a) {
    F r = a - floorLanes(a / kTwoPi) * kTwoPi;  // into [0, 2 pi)
    r = select(r < 0.0f, r + kTwoPi, r);
    r = select(r >= kTwoPi, r - kTwoPi, r);
    return sinPoly(select(r > kThreeHalfPi, r - kTwoPi, select(r > kHalfPi, kPi - r, r)));
}

// Rational arctangent; folds back towards zero from |v| >= 2 (the distortion relies on it).
// Both forms are computed and the exponent field chooses, so every lane type runs the same
// operations; the coefficients are doubles.
template <class F>
inline F fastAtan(F v) {
    const auto bits = asBits(v);
    const F s = select((bits & 0x80000000u) != 0u, splat<F>(-1.0f), splat<F>(1.0f));
    const F a = asFloat(bits & 0x7FFFFFFFu);
    const F a2 = a * a;
    // 1 <= a < 2: pi/2 minus the small-argument form of 1/a.
    const F num1 = a * narrow(-0.431597974 - widen(a2));
    const F den1 = narrow(0.05831938 + widen(narrow(0.76443945 * widen(a2)))) + a2 * a2;
    const F r1 = narrow(widen(num1 / den1) + 1.5707963267948966);
    const F num2 = a * narrow(1.0 + widen(narrow(0.43157974 * widen(a2))));
    const F den2 = narrow(1.0 + widen(narrow(0.76443945 * widen(a2)))) +
                   narrow(0.05831938 * widen(a2 * a2));
    const F r2 = num2 / den2;
    return s * select(((bits >> 23) & 0xFFu) == 127u, r1, r2);
}

}  // namespace vesperine
