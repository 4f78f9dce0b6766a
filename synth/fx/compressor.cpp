// Feed-forward compressor: peak or RMS detector, attack/release gain, lookahead delay.
#include "synth/fx/compressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "synth/units/synth_math.h"

namespace vesperine {

namespace {

constexpr float kPeakDecay = 0.9998000264167786f;   // at 44100 Hz
constexpr float kRmsScale = 0.011048543266952038f;  // 1 / sqrt(kRmsWindow)

// Rounding can leave the running sum of squares slightly negative after a loud passage;
// such a sum reads as silence so the square root never sees it.
inline float rmsLevel(float sum, float scale, float inverseThreshold) {
    // The root of the sum times scale is the RMS over the window; inverseThreshold then puts it in
    // units of the threshold, so 1 means exactly at it.
    return std::sqrt(sum < 0.0f ? 0.0f : sum) * scale * inverseThreshold;
}

// Jumps to a louder |x| at once and otherwise decays by a constant factor per sample. The guard
// keeps the envelope from sinking into denormals during silence.
inline float peakFollow(float e, float x, float decay) {
    e = e * decay + denormGuard;
    const float a = std::fabs(x);
    return a > e ? a : e;
}

}  // namespace

// render raises lookaheadWritten before it writes, so this mark bounds all that needs zeroing and
// a short lookahead costs a short memset.
void Compressor::clearLookahead() {
    std::memset(lookaheadLine, 0, sizeof(float) * 2 * static_cast<size_t>(lookaheadWritten));
    lookaheadWritten = 0;
}

// Covers both ring layouts, linked and per side. The running sums are left to the caller, which
// must zero them too: a sum has to match the squares in the ring, or the difference never drains
// out.
void Compressor::clearRms() {
    if (rmsWritten) std::memset(rmsRing, 0, sizeof(float) * 2 * static_cast<size_t>(rmsWindow));
    rmsWritten = false;
}

void Compressor::setRate(const RateConstants& rate) {
    lookaheadFrames = samplesAtRate(kLookaheadFrames, rate.sampleRate);
    rmsWindow = samplesAtRate(kRmsWindow, rate.sampleRate);
    rmsScale = rmsWindow == kRmsWindow
        ? kRmsScale
        : static_cast<float>(1.0 / std::sqrt(static_cast<double>(rmsWindow)));
    peakDecay = decayAtRate(kPeakDecay, rate);
    setup.forget();
}

void Compressor::init() {
    previousMode = 0;
    inverseThreshold = ratio = outputGain = attack = release = 0.0f;
    lookaheadLast = lookaheadPosition = 0;
    gainLeft = gainRight = peakLeft = peakRight = 0.0f;
    rmsPosition = 0;
    rmsSumLeft = rmsSumRight = 0.0f;
    clearLookahead();
    clearRms();
    mode = 2;
    setup.forget();
}

void Compressor::setParams(ParamSpan<kCompressorParamCount> p, const RateConstants& rate) {
    if (setup.unchanged(p, rate.sampleRate)) return;
    const uint32_t selector = static_cast<uint32_t>(roundToInt(p[kCompMode])) - 1u;
    const uint32_t stereo = static_cast<uint32_t>(roundToInt(p[kCompStereo]));
    // Bit 0 selects RMS, bit 1 per-side detection, bit 2 bypass. Parameter 4 with stereo 1 gives
    // selector 3, 3 & 5 = 1, plus 2 = 3: per-side RMS. Parameter 0 wraps to all ones, which keeps
    // bit 2 and so bypasses.
    mode = static_cast<int32_t>((selector & 5u) + 2u * stereo);
    // The linked and per-side modes lay out the RMS ring differently, so old squares can't be
    // reused. The lookahead line keeps its audio, and the gain restarts at unity.
    if (mode != previousMode) {
        previousMode = mode;
        peakLeft = peakRight = 0.0f;
        rmsSumLeft = rmsSumRight = 0.0f;
        clearRms();
        gainLeft = gainRight = 1.0f;
    }
    const int32_t last = roundToInt(p[kCompLookahead] * 44.099998474121094f * rate.timeScale);
    // Keeps the ring index inside the line: at 44100 Hz, 10 ms gives 441, while 200 ms gives 8820
    // and is held to 5699.
    lookaheadLast = last < lookaheadFrames - 1 ? last : lookaheadFrames - 1;
    const float threshold = 8.0f * pow2Span10(p[kCompThreshold] * (1.0f / 128.0f));
    inverseThreshold = 1.0f / threshold;
    outputGain = pow2((p[kCompOutput] - 64.0f) * (1.0f / 16.0f));
    // The lookahead line stores samples divided by the threshold. This factor undoes that; with
    // auto gain on it is left out, so a signal at the threshold comes out at 1 before the output
    // setting.
    if (roundToInt(p[kCompAutoGain]) == 0) outputGain = outputGain * threshold;
    ratio = p[kCompRatio] * (1.0f / 128.0f);
    // At 44100 Hz a parameter of 0 gives 1, an immediate jump to the target, and 128 gives 1/4096
    // of the remaining distance per sample.
    attack = onePoleAtRate(pow2(p[kCompAttack] * (1.0f / 128.0f) * -12.0f), rate);
    release = onePoleAtRate(pow2(p[kCompRelease] * (1.0f / 128.0f) * -16.0f), rate);
}

void Compressor::render(float* stereo, int n, float* scratch) {
    if (mode & 4) return;
    const float invT = inverseThreshold, decay = peakDecay, scale = rmsScale;
    const int32_t window = rmsWindow;
    // Both marks go up before anything is written, so that a later clear reaches all of it.
    rmsWritten = rmsWritten || (mode & 1) != 0;
    lookaheadWritten = std::max(lookaheadWritten, lookaheadLast + 1);

    switch (mode & 3) {
        case 0: {
            float e = peakLeft;
            for (int i = 0; i < n; ++i) {
                // The sides are averaged before the magnitude is taken, so content in opposite
                // phase cancels in the detector.
                e = peakFollow(e, (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f, decay);
                scratch[2 * i] = scratch[2 * i + 1] = e * invT;
            }
            peakLeft = e;
            break;
        }
        case 1: {
            float sum = rmsSumLeft;
            int32_t k = rmsPosition;
            for (int i = 0; i < n; ++i) {
                const float m = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f + denormGuard;
                const float square = m * m;
                // The slot still holds the square from one window ago; it leaves the sum before
                // the new one takes its place.
                sum = sum - rmsRing[k];
                sum = sum + square;
                rmsRing[k] = square;
                scratch[2 * i] = scratch[2 * i + 1] = rmsLevel(sum, scale, invT);
                k = k + 1 == window ? 0 : k + 1;
            }
            rmsSumLeft = sum;
            rmsPosition = k;
            break;
        }
        case 2: {
            float eL = peakLeft, eR = peakRight;
            for (int i = 0; i < n; ++i) {
                eL = peakFollow(eL, stereo[2 * i], decay);
                eR = peakFollow(eR, stereo[2 * i + 1], decay);
                scratch[2 * i] = eL * invT;
                scratch[2 * i + 1] = eR * invT;
            }
            peakLeft = eL;
            peakRight = eR;
            break;
        }
        default: {
            float sumL = rmsSumLeft, sumR = rmsSumRight;
            int32_t k = rmsPosition;
            for (int i = 0; i < n; ++i) {
                const float xL = stereo[2 * i] + denormGuard;
                const float xR = stereo[2 * i + 1] + denormGuard;
                const float squareL = xL * xL, squareR = xR * xR;
                sumL = sumL - rmsRing[2 * k];
                sumL = sumL + squareL;
                rmsRing[2 * k] = squareL;
                sumR = sumR - rmsRing[2 * k + 1];
                sumR = sumR + squareR;
                rmsRing[2 * k + 1] = squareR;
                scratch[2 * i] = rmsLevel(sumL, scale, invT);
                scratch[2 * i + 1] = rmsLevel(sumR, scale, invT);
                k = k + 1 == window ? 0 : k + 1;
            }
            rmsSumLeft = sumL;
            rmsSumRight = sumR;
            rmsPosition = k;
            break;
        }
    }

    // Both sides in one loop: their gain recursions are independent and overlap.
    const int32_t last = lookaheadLast;
    const float r = ratio, out = outputGain, up = release, down = attack;
    auto step = [&](float& g, float& slot, float& x, float level) {
        const float delayed = slot;
        slot = x * invT;
        // Below the threshold the target is unity. With level 3 and ratio 0.5 it is 1 / (2 * 0.5 +
        // 1) = 0.5; ratio 1 gives 1 / level, which holds the signal at the threshold.
        const float target = level < 1.0f ? 1.0f : 1.0f / ((level - 1.0f) * r + 1.0f);
        // A falling gain moves at the attack rate, a rising one at the release rate.
        const float coefficient = target < g ? down : up;
        g = g + coefficient * (target - g);
        x = delayed * out * g;
    };
    float gL = gainLeft, gR = gainRight;
    int32_t pos = lookaheadPosition;
    for (int i = 0; i < n; ++i) {
        float* slots = &lookaheadLine[2 * pos];
        // Testing with > also brings back a position left beyond the end when the lookahead was
        // shortened.
        if (++pos > last) pos = 0;
        step(gL, slots[0], stereo[2 * i], scratch[2 * i]);
        step(gR, slots[1], stereo[2 * i + 1], scratch[2 * i + 1]);
    }
    gainLeft = gL;
    gainRight = gR;
    lookaheadPosition = pos;
}

}  // namespace vesperine
