// Global stereo reverb: four damped combs and two all-passes per side, then a low cut.
#include "synth/fx/reverb.h"

#include <algorithm>
#include <cfenv>
#include <cstring>

#include "synth/units/synth_math.h"

namespace vesperine {

namespace {

// Exact single-precision bases of the six feedback gains.
constexpr float kGainBase[6] = {0.9663845896720886f, 0.9581863880157471f, 0.9537839293479919f,
                                0.9509331583976746f, 0.9942600727081299f, 0.9980447292327881f};

// The underflow test has to see every operation of the block and nothing else. GCC ignores
// FENV_ACCESS, so the flag calls are fenced with compiler barriers that no memory access may
// cross. Every input of the block's arithmetic is loaded after the first fence and every result
// is stored (lines, states, main mix) before the second, so no operation can move out of the
// fenced span, whether or not the compiler inlines the <cfenv> calls.
inline void fenceFloatFlags() { asm volatile("" ::: "memory"); }

// One side of one frame. First is the index of the side's comb 1 in `at`, which points at
// each line's current position; the caller advances and wraps the positions.
template <int first>
inline float renderSide(float x, const float* g, float damp, float cut, float* const* at,
                        float* comb, float& low) {
    constexpr float sign[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    for (int k = 0; k < 4; ++k) {
        const float d = *at[first + k];
        float c = comb[k];
        c = c + damp * ((g[k] * d + sign[k] * x) - c);
        *at[first + k] = c;
        comb[k] = c;
    }
    // The new comb states are summed, so a comb's echo is heard in the sample it returns.
    float y = ((comb[0] + comb[1]) + comb[2]) + comb[3];
    for (int k = 4; k < 6; ++k) {
        const float d = *at[first + k];
        const float w = y + g[k] * d;
        *at[first + k] = w;
        y = d - g[k] * w;
    }
    low = low + cut * (y - low);
    return y - low;
}

}  // namespace

void Reverb::init() {
    for (float& v : gain) v = 0.0f;
    inputGain = 0.0f;
    damping = 0.0f;
    lowCut = 0.0f;
    reset();
}

void Reverb::setParams(ParamSpan<kReverbParamCount> p, const RateConstants& rate) {
    const float scale = 64.0f / (p[kReverbDecay] + 1.0f);
    const float t = scale * scale * rate.rateRatio;
    for (int i = 0; i < 6; ++i) gain[i] = powXY(kGainBase[i], t);
    damping = p[kReverbDamping] * (1.0f / 128.0f) * rate.rateRatio;
    const float cut = p[kReverbLowCut] * (1.0f / 128.0f);
    lowCut = cut * cut * cut * cut * rate.rateRatio;
    inputGain = p[kReverbInput] * (1.0f / 128.0f);
}

void Reverb::render(const float* send, float* mainMix, int n) {
    std::feclearexcept(FE_ALL_EXCEPT);
    fenceFloatFlags();

    float g[6];
    for (int i = 0; i < 6; ++i) g[i] = gain[i];
    const float gin = inputGain, damp = damping, cut = lowCut;
    int32_t pos[12];
    float comb[8];
    std::memcpy(pos, position, sizeof pos);
    std::memcpy(comb, combState, sizeof comb);
    float lowLeft = lowCutState[0], lowRight = lowCutState[1];

    // In spans within which no line wraps around, so that each line's position is a pointer
    // that steps by one.
    for (int i = 0; i < n;) {
        int span = n - i;
        float* at[12];
        for (int k = 0; k < 12; ++k) {
            span = std::min(span, kReverbLineLength[k] - pos[k]);
            at[k] = line + kReverbLineStart[k] + pos[k];
        }
        for (const int end = i + span; i < end; ++i) {
            const float x = send[i] * gin + denormGuard;
            mainMix[2 * i] += renderSide<0>(x, g, damp, cut, at, comb, lowLeft);
            mainMix[2 * i + 1] += renderSide<6>(x, g, damp, cut, at, comb + 4, lowRight);
            for (float*& p : at) ++p;
        }
        for (int k = 0; k < 12; ++k) {
            pos[k] += span;
            if (pos[k] == kReverbLineLength[k]) pos[k] = 0;
        }
    }

    std::memcpy(position, pos, sizeof pos);
    std::memcpy(combState, comb, sizeof comb);
    lowCutState[0] = lowLeft;
    lowCutState[1] = lowRight;

    fenceFloatFlags();
    if (std::fetestexcept(FE_UNDERFLOW)) reset();
}

void Reverb::reset() {
    for (int32_t& p : position) p = 0;
    for (float& c : combState) c = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;
    std::memset(line, 0, sizeof line);
}

}  // namespace vesperine
