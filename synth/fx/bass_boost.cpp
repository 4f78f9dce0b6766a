// Low-shelf boost with its corner at 150 Hz: a direct-form-I biquad per side.
#include "synth/fx/bass_boost.h"

#include <cmath>

#include "synth/units/synth_math.h"

namespace vesperine {

void BassBoost::reset() {
    for (int side = 0; side < 2; ++side) x1[side] = x2[side] = y1[side] = y2[side] = 0.0f;
}

// Low shelf of slope 1 with A = 2^(p/128), w0 = 2 pi 150 / sampleRate.
void BassBoost::setParams(ParamSpan<kBassBoostParamCount> p) {
    if (setup.unchanged(p)) return;
    enabled = roundToInt(p[kBassBoostAmount]);
    if (enabled == 0) return;
    const float a = pow2(p[kBassBoostAmount] * (1.0f / 128.0f));
    const float sinW = rate.shelfSin, cosW = rate.shelfCos;
    const float beta = std::sqrt((a * a + 1.0f) - (a - 1.0f) * (a - 1.0f)) * sinW;
    const float a0 = (a + 1.0f) + (a - 1.0f) * cosW + beta;
    const float inv = 1.0f / a0;
    b0 = a * ((a + 1.0f) - (a - 1.0f) * cosW + beta) * inv;
    b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW) * inv;
    b2 = a * ((a + 1.0f) - (a - 1.0f) * cosW - beta) * inv;
    a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW) * inv;
    a2 = ((a + 1.0f) + (a - 1.0f) * cosW - beta) * inv;
}

void BassBoost::render(float* stereo, int n) {
    if (enabled == 0) return;
    const float kb0 = b0, kb1 = b1, kb2 = b2, ka1 = a1, ka2 = a2;
    for (int side = 0; side < 2; ++side) {
        float px1 = x1[side], px2 = x2[side], py1 = y1[side], py2 = y2[side];
        for (int i = 0; i < n; ++i) {
            const float x = stereo[2 * i + side] + denormGuard;
            const float y = kb0 * x + ((kb1 * px1 - ka1 * py1) + (kb2 * px2 - ka2 * py2));
            stereo[2 * i + side] = y;
            px2 = px1;
            px1 = x;
            py2 = py1;
            py1 = y;
        }
        x1[side] = px1;
        x2[side] = px2;
        y1[side] = py1;
        y2[side] = py2;
    }
}

}  // namespace vesperine
