// Numeric helpers and rate-dependent constants shared by every synthesizer unit.
#include "synth/units/synth_math.h"

#include "synth/units/portable_math.h"

#include <limits>

namespace vesperine {

RateConstants rateConstants(int32_t sampleRate) {
    RateConstants rate;
    const float inv = 1.0f / static_cast<float>(sampleRate);
    rate.sampleRate = sampleRate;
    rate.noteStepBase = 261.6255798f * 2147483648.0f * inv;
    rate.rateRatio = 44100.0f * inv;
    rate.timeScale = static_cast<float>(sampleRate) / 44100.0f;
    rate.noiseScale = static_cast<float>(std::sqrt(static_cast<double>(sampleRate) / 44100.0));
    const float w = inv * kTwoPi * 150.0f;
    // The float nearest the true sine and cosine of the float w.
    rate.shelfSin = static_cast<float>(sinDouble(w));
    rate.shelfCos = static_cast<float>(cosDouble(w));
    rate.dcPole = 1.0f - inv * 126.0f;
    rate.blockLength = roundToInt(static_cast<float>(sampleRate) * 128.0f / 44100.0f + 0.5f);
    rate.blockLengthInv = 1.0f / static_cast<float>(rate.blockLength);
    return rate;
}

namespace {

// 2^e as a double, for e in -1022..1023.
inline double powerOfTwo(int32_t e) {
    return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
}

}  // namespace

float pow2(float x) {
    const float whole = truncFloat(x);
    const float frac = x - whole;
    const float fracPow = static_cast<float>(exp2Double(frac));
    // fracPow * 2^whole rounded once to float, as ldexp would: the product is exact in double
    // for every exponent that can leave a nonzero finite float, so only the last conversion
    // rounds (subnormal results included). Beyond those exponents the float result is 0 or
    // infinity (or NaN from a NaN argument, which fracPow carries); an exponent beyond the
    // int range converts to INT32_MIN and scales to 0.
    if (!(whole >= -300.0f)) return whole != whole ? fracPow : fracPow * 0.0f;
    if (!(whole <= 300.0f))
        return fracPow * (whole < 2147483648.0f ? std::numeric_limits<float>::infinity() : 0.0f);
    return static_cast<float>(static_cast<double>(fracPow) * powerOfTwo(static_cast<int32_t>(whole)));
}

float powXY(float x, float y) {
    return pow2(y * static_cast<float>(log2Double(x)));
}

float decayAtRate(float d, const RateConstants& rate) {
    if (rate.sampleRate == 44100) return d;
    return powXY(d, rate.rateRatio);
}

float onePoleAtRate(float a, const RateConstants& rate) {
    if (rate.sampleRate == 44100 || !(a > 0.0f && a < 1.0f)) return a;
    return 1.0f - decayAtRate(1.0f - a, rate);
}

}  // namespace vesperine
