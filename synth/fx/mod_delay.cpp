// Stereo delay with a triangle-LFO swept, interpolated read and feedback: chorus and echo.
#include "synth/fx/mod_delay.h"

#include <cmath>
#include <cstring>

#include "synth/units/synth_math.h"

namespace vesperine {

namespace {

struct Kernel {
    uint32_t mask;
    uint32_t leftDelay, rightDelay;
    uint32_t rate, offset, depth;
    float feedback, dry, wet;
};

// Delay read of one side: the triangle of the phase, scaled by the depth, lengthens the delay by
// m whole samples and a 23-bit fraction f; f weights the older of the two neighbours.
inline float sweptRead(const float* line, uint32_t base, uint32_t phase, uint32_t depth,
                       uint32_t mask) {
    const uint32_t doubled = phase * 2u;
    const uint32_t triangle = phase < 0x80000000u ? doubled : ~doubled;
    const uint64_t product = static_cast<uint64_t>(triangle) * depth;
    const uint32_t m = static_cast<uint32_t>(product >> 32);
    const float f = phaseToUnit(static_cast<uint32_t>(product));
    const uint32_t i = (base - m) & mask;
    const float older = line[i];
    const float newer = line[(i + 1) & mask];
    return older + (1.0f - f) * (newer - older);
}

// One frame: reads both sides, writes the inputs plus feedback at w, returns the outputs.
// The right read reaches one sample further back than the left for equal settings.
inline void runKernel(const Kernel& k, float* left, float* right, uint32_t w, uint32_t phase,
                      float xL, float xR, float dryGain, float& outL, float& outR) {
    const float vR = sweptRead(right, w - k.rightDelay - 1u, phase + k.offset, k.depth, k.mask);
    outR = vR * k.wet + xR * dryGain;
    right[w] = xR + vR * k.feedback;
    const float vL = sweptRead(left, w - k.leftDelay, phase, k.depth, k.mask);
    outL = vL * k.wet + xL * dryGain;
    left[w] = xL + vL * k.feedback;
}

Kernel kernelOf(const ModDelay& d) {
    return {static_cast<uint32_t>(d.mask),
            static_cast<uint32_t>(d.leftDelay),
            static_cast<uint32_t>(d.rightDelay),
            static_cast<uint32_t>(d.lfoRate),
            d.rightPhaseOffset,
            static_cast<uint32_t>(d.lfoDepth),
            d.feedback,
            d.dry,
            d.wet};
}

}  // namespace

void ModDelay::setLines(float* left, float* right, uint32_t lengthAt44100, const RateConstants& rate) {
    leftLine = left;
    rightLine = right;
    const int32_t length = static_cast<int32_t>(lengthAt44100);
    wrapAt = samplesAtRate(length, rate.sampleRate);
    mask = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(wrapAt))) - 1;
    timeStep = static_cast<float>(length - 1 - 1023) * (1.0f / 128.0f);
    timeScale = rate.timeScale;
    setup.forget();  // the delays scale with the line length
}

void ModDelay::reset() {
    writePosition = 0;
    lfoPhase = 0;
    if (!written) return;
    const size_t bytes = (static_cast<size_t>(mask) + 1) * sizeof(float);  // what this rate uses
    std::memset(leftLine, 0, bytes);
    std::memset(rightLine, 0, bytes);
    written = false;
}

void ModDelay::setParams(ParamSpan<kModDelayParamCount> p, const RateConstants& rate) {
    if (setup.unchanged(p, rate.sampleRate)) return;
    wet = (p[kDelayWet] - 64.0f) * (1.0f / 128.0f) * 2.0f;
    dry = 1.0f - std::fabs(wet);
    feedback = (p[kDelayFeedback] - 64.0f) * (1.0f / 128.0f) * 2.0f;
    // A time past the end of the line wraps around it, at every rate where it does at 44100 Hz.
    auto delayOf = [&](float time) {
        const int32_t d = roundToInt(time * timeStep * timeScale);
        return d >= wrapAt ? d - wrapAt : d;
    };
    leftDelay = delayOf(p[kDelayTimeLeft]);
    rightDelay = delayOf(p[kDelayTimeRight]);
    lfoRate = roundToInt(pow2Span10(p[kDelayLfoRate] * (1.0f / 128.0f)) * 1973915.5f * rate.rateRatio);
    lfoDepth = roundToInt(p[kDelayLfoDepth] * (1.0f / 128.0f) * 1023.0f * timeScale);
    // 64 bits: the phase offset of bytes 192..255 passes 2^31.
    const int64_t half = roundToInt64((p[kDelayLfoPhase] - 64.0f) * (1.0f / 128.0f) * 2147483648.0f);
    rightPhaseOffset = static_cast<uint32_t>(static_cast<uint64_t>(half)) * 2u;
}

void ModDelay::render(float* stereo, int n) {
    if (idle()) return;
    written = true;
    const Kernel k = kernelOf(*this);
    uint32_t w = static_cast<uint32_t>(writePosition), phase = lfoPhase;
    for (int i = 0; i < n; ++i) {
        const float xL = stereo[2 * i] + denormGuard;
        const float xR = stereo[2 * i + 1] + denormGuard;
        runKernel(k, leftLine, rightLine, w, phase, xL, xR, k.dry, stereo[2 * i],
                  stereo[2 * i + 1]);
        phase += k.rate;
        w = (w + 1u) & k.mask;
    }
    writePosition = static_cast<int32_t>(w);
    lfoPhase = phase;
}

void ModDelay::renderAdd(const float* monoSend, float* mainMix, int n) {
    if (idle()) return;
    written = true;
    const Kernel k = kernelOf(*this);
    uint32_t w = static_cast<uint32_t>(writePosition), phase = lfoPhase;
    for (int i = 0; i < n; ++i) {
        const float x = monoSend[i] + denormGuard;
        float outL, outR;
        runKernel(k, leftLine, rightLine, w, phase, x, x, 0.0f, outL, outR);
        mainMix[2 * i] += outL;
        mainMix[2 * i + 1] += outR;
        phase += k.rate;
        w = (w + 1u) & k.mask;
    }
    writePosition = static_cast<int32_t>(w);
    lfoPhase = phase;
}

}  // namespace vesperine
