// Numeric helpers and rate-dependent constants shared by every synthesizer unit.
#include "synth/units/synth_math.h"

#include "synth/units/portable_math.h"

namespace vesperine {

RateConstants rate;

void setSampleRate(int32_t sampleRate) {
    const float inv = 1.0f / static_cast<float>(sampleRate);
    rate.noteStepBase = 261.6255798f * 2147483648.0f * inv;
    rate.rateRatio = 44100.0f * inv;
    const float w = inv * kTwoPi * 150.0f;
    // The float nearest the true sine and cosine of the float w.
    rate.shelfSin = static_cast<float>(sinDouble(w));
    rate.shelfCos = static_cast<float>(cosDouble(w));
    rate.dcPole = 1.0f - inv * 126.0f;
    rate.blockLength = roundToInt(static_cast<float>(sampleRate) * 128.0f / 44100.0f + 0.5f);
    rate.blockLengthInv = 1.0f / static_cast<float>(rate.blockLength);
}

float pow2(float x) {
    const float whole = std::trunc(x);
    const float frac = x - whole;
    const float fracPow = static_cast<float>(exp2Double(frac));
    return std::ldexp(fracPow, roundToInt(whole));  // whole is integral: exact
}

float powXY(float x, float y) {
    return pow2(y * static_cast<float>(log2Double(x)));
}

float fastAtan(float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const float s = (bits & 0x80000000u) ? -1.0f : 1.0f;
    const float a = std::fabs(v);
    const float a2 = a * a;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    float r;
    if (exponent == 127) {
        // 1 <= a < 2: pi/2 minus the small-argument form of 1/a.
        const float num = a * static_cast<float>(-0.431597974 - a2);
        const float den = static_cast<float>(static_cast<float>(0.05831938 + static_cast<float>(0.76443945 * a2)) + a2 * a2);
        r = static_cast<float>(num / den + 1.5707963267948966);
    } else {
        const float num = a * static_cast<float>(1.0 + static_cast<float>(0.43157974 * a2));
        const float den = static_cast<float>(
            static_cast<float>(1.0 + static_cast<float>(0.76443945 * a2)) +
            static_cast<float>(0.05831938 * static_cast<float>(a2 * a2)));
        r = num / den;
    }
    return s * r;
}

}  // namespace vesperine
