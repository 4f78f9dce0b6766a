// Multimode filter: two-times oversampled state-variable filter and four-stage ladder in one record.
#include "synth/units/filter.h"

#include <cstring>

#include "synth/units/synth_math.h"

namespace vesperine {

namespace {

constexpr int32_t kLadderFirstMode = 6;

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

void Filter::setParams(ParamSpan<kFilterParamCount> p, const RateConstants& rate) {
    if (setup.unchanged(p, rate.sampleRate)) return;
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
    if ((mode & 7) == 0) {
        if (in != out && n > 0) std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    FilterLanes<float> lanes;
    lanes.move(*this, 0, true);
    lanes.render(mode, in, out, n, stride / static_cast<int>(sizeof(float)));
    lanes.move(*this, 0, false);
}

}  // namespace vesperine
