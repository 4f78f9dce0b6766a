// Multimode filter: two-times oversampled state-variable filter and four-stage ladder in one record.
#include "synth/units/filter.h"

#include <cstring>

#include "synth/units/synth_math.h"

namespace vesperine {

namespace {

constexpr int32_t kLadderFirstMode = 6;

// Two passes per sample on the same input. The guard enters with the input and leaves
// L once per sample, so the states never decay into subnormals.
template <int Mode>
void renderSvf(Filter& f, const float* in, float* out, int n, int step) {
    const float F = f.svfCoef, Q = f.svfDamping;
    float L = f.svfLow, B = f.svfBand;
    for (int i = 0; i < n; ++i) {
        const float xi = in[i * step] + denormGuard;
        L = L + (F * B - denormGuard);
        float H = xi - Q * B - L;
        B = B + F * H;
        L = L + F * B;
        H = xi - Q * B - L;
        B = B + F * H;
        float y;
        if constexpr (Mode == 1) y = L;
        else if constexpr (Mode == 2) y = B;
        else if constexpr (Mode == 3) y = H;
        else if constexpr (Mode == 4) y = H + L;
        else y = H + B + L;
        out[i * step] = y;
    }
    f.svfLow = L;
    f.svfBand = B;
}

// Each stage averages its new and previous input and feeds back its own output through m;
// the first stage's "previous input" is the raw input sample.
template <bool HighPass>
void renderLadder(Filter& f, const float* in, float* out, int n, int step) {
    const float m = f.ladderPole, p = f.ladderGain, k = f.ladderFeedback;
    float s0 = f.ladderLastInput;
    float s1 = f.ladderStage1, s2 = f.ladderStage2, s3 = f.ladderStage3, s4 = f.ladderStage4;
    for (int i = 0; i < n; ++i) {
        const float x = in[i * step];
        for (int pass = 0; pass < 2; ++pass) {
            const float u = (x + denormGuard) - k * s4;
            const float t1 = m * s1 + p * (u + s0);
            const float t2 = m * s2 + p * (s1 + t1);
            const float t3 = m * s3 + p * (s2 + t2);
            float t4 = m * s4 + p * (s3 + t3);
            t4 = t4 - t4 * t4 * t4 * 0.16666667f - denormGuard;
            s0 = x;
            s1 = t1;
            s2 = t2;
            s3 = t3;
            s4 = t4;
        }
        out[i * step] = HighPass ? x - s4 : s4;
    }
    f.ladderLastInput = s0;
    f.ladderStage1 = s1;
    f.ladderStage2 = s2;
    f.ladderStage3 = s3;
    f.ladderStage4 = s4;
}

}  // namespace

void Filter::reset() {
    svfLow = 0;
    svfBand = 0;
    ladderLastInput = 0;
    ladderStage1 = 0;
    ladderStage2 = 0;
    ladderStage3 = 0;
    ladderStage4 = 0;
    stride = 4;
}

void Filter::setParams(ParamSpan<kFilterParamCount> p) {
    mode = roundToInt(p[kFilterMode]);
    const float fc = pow2Span10(p[kFilterCutoff] * (1.0f / 128.0f)) * rate.rateRatio;
    const float r = p[kFilterResonance] * (1.0f / 128.0f);
    // Modes of 8 and more (reachable by modulation) use their low three bits here as in
    // render, so the coefficients always belong to the form that runs.
    if ((mode & 7) < kLadderFirstMode) {
        svfCoef = fc;
        svfDamping = 1.0f - r;
        return;
    }
    const float h = fc * 0.5f * 0.5f;
    const float g = h + (1.0f - h) * h * 0.8f;
    ladderGain = g;
    ladderPole = -(g + g - 1.0f);
    const float oneMinusH = 1.0f - h;
    ladderFeedback =
        4.0f * r * (1.0f + 0.5f * oneMinusH * (5.6f * (oneMinusH * oneMinusH) + h));
}

void Filter::render(const float* in, float* out, int n) {
    const int step = stride / static_cast<int>(sizeof(float));
    switch (mode & 7) {
        case 0:
            if (in != out && n > 0) std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
            break;
        case 1: renderSvf<1>(*this, in, out, n, step); break;
        case 2: renderSvf<2>(*this, in, out, n, step); break;
        case 3: renderSvf<3>(*this, in, out, n, step); break;
        case 4: renderSvf<4>(*this, in, out, n, step); break;
        case 5: renderSvf<5>(*this, in, out, n, step); break;
        case 6: renderLadder<false>(*this, in, out, n, step); break;
        default: renderLadder<true>(*this, in, out, n, step); break;
    }
}

}  // namespace vesperine
