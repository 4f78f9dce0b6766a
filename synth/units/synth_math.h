// Numeric helpers and rate-dependent constants shared by every synthesizer unit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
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

// Module-wide constants, set by setSampleRate at synthesizer set-up; the last call wins.
struct RateConstants {
    float noteStepBase = 0;    // phase step of note 60 at centre transposition
    float rateRatio = 0;       // 44100 / sampleRate
    float shelfSin = 0;        // sin(2 pi 150 / sampleRate)
    float shelfCos = 0;        // cos(2 pi 150 / sampleRate)
    float dcPole = 0;          // 1 - 126 / sampleRate
    int32_t blockLength = 0;   // frames per block, 128 at 44100 Hz
    float blockLengthInv = 0;  // 1 / blockLength
};
extern RateConstants rate;

void setSampleRate(int32_t sampleRate);

// Nearest integer, ties to even (the caller runs in round-to-nearest mode).
// NaN and values outside the signed 32-bit range give 0x80000000.
// On x86 the conversion is the SSE unit's, like every other float operation: std::lrint is not
// the same everywhere (mingw-w64's rounds in the x87 unit, under the x87 control word's mode).
inline int32_t roundToInt(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return static_cast<int32_t>(std::lrint(x));
#endif
}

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

// Rational arctangent; folds back towards zero from |v| >= 2 (the distortion relies on it).
float fastAtan(float v);

// Top 23 bits of a phase as a fraction of a cycle in [0, 1), without a multiply.
inline float phaseToUnit(uint32_t p) {
    return std::bit_cast<float>(0x3F800000u | (p >> 9)) - 1.0f;
}

inline uint32_t noiseNext(uint32_t s) { return s * 0x0BB38435u + 0x3619636Bu; }

// Noise state -> [-1, 1).
inline float noiseToBipolar(uint32_t s) {
    return std::bit_cast<float>(0x40000000u | (s >> 9)) - 3.0f;
}

// True when every value is finite: x - x is 0 for finite x and NaN for NaN or infinity.
inline bool allFinite(const float* x, int count) {
    float probe = 0.0f;
    for (int i = 0; i < count; ++i) probe += x[i] - x[i];
    return probe == 0.0f;
}

// The sine polynomial shared by fastSin and the sine oscillator; z in [-pi/2, pi/2].
// Each step rounds to single precision; the coefficients themselves are doubles.
inline float sinPoly(float z) {
    constexpr double c1 = -0.16666, c2 = 0.0083143, c3 = -0.00018542;
    const float z2 = z * z;
    float t = static_cast<float>(c3 * z2);
    t = static_cast<float>(c2 + t);
    t = t * z2;
    t = static_cast<float>(c1 + t);
    t = t * z2;
    t = 1.0f + t;
    return z * t;
}

// Sine in radians, any angle; error below 7e-6.
inline float fastSin(float a) {
    float r = a - std::floor(a / kTwoPi) * kTwoPi;  // into [0, 2 pi)
    if (r < 0.0f) r += kTwoPi;
    if (r >= kTwoPi) r -= kTwoPi;
    float z;
    if (r > kThreeHalfPi) z = r - kTwoPi;
    else if (r > kHalfPi) z = kPi - r;
    else z = r;
    return sinPoly(z);
}

}  // namespace vesperine
