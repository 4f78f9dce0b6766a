// Low-shelf boost with its corner at 150 Hz: a direct-form-I biquad per side.
#include "synth/fx/bass_boost.h"

#include <cmath>

#include "synth/units/lanes.h"
#include "synth/units/synth_math.h"

namespace vesperine {

// Clears only the sample history; the coefficients and the on/off state stay, so the next block
// filters with the same settings from silence.
void BassBoost::reset() {
    for (int side = 0; side < 2; ++side) x1[side] = x2[side] = y1[side] = y2[side] = 0.0f;
}

// Low shelf of slope 1 with A = 2^(p/128), w0 = 2 pi 150 / sampleRate.
void BassBoost::setParams(ParamSpan<kBassBoostParamCount> p, const RateConstants& rate) {
    if (setup.unchanged(p, rate.sampleRate)) return;
    // The rounded amount only switches the unit: 0.3 rounds to 0 and turns it off, while the
    // unrounded amount shapes the shelf.
    enabled = roundToInt(p[kBassBoostAmount]);
    if (enabled == 0) return;
    // The gain at DC is a squared: an amount of 64 gives a = 1.414 and doubles the lowest
    // frequencies, while the highest keep gain 1.
    const float a = pow2(p[kBassBoostAmount] * (1.0f / 128.0f));
    const float sinW = rate.shelfSin, cosW = rate.shelfCos;
    // Algebraically the root's argument is 2a, so it stays positive; the shorter form could round
    // differently and change the output bytes.
    const float beta = std::sqrt((a * a + 1.0f) - (a - 1.0f) * (a - 1.0f)) * sinW;
    const float a0 = (a + 1.0f) + (a - 1.0f) * cosW + beta;
    const float inv = 1.0f / a0;
    b0 = a * ((a + 1.0f) - (a - 1.0f) * cosW + beta) * inv;
    b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW) * inv;
    b2 = a * ((a + 1.0f) - (a - 1.0f) * cosW - beta) * inv;
    a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW) * inv;
    a2 = ((a + 1.0f) + (a - 1.0f) * cosW - beta) * inv;
}

// Filters the interleaved buffer in place. When off, it leaves both the buffer and the history
// untouched.
void BassBoost::render(float* stereo, int n) {
    if (enabled == 0) return;
    // Both sides in one loop: their recursions are independent and overlap.
    float px1[2] = {x1[0], x1[1]}, px2[2] = {x2[0], x2[1]};
    float py1[2] = {y1[0], y1[1]}, py2[2] = {y2[0], y2[1]};
    for (int i = 0; i < n; ++i)
        for (int side = 0; side < 2; ++side)
            stereo[2 * i + side] = bassBoostStep(b0, b1, b2, a1, a2, stereo[2 * i + side],
                                                 px1[side], px2[side], py1[side], py2[side]);
    for (int side = 0; side < 2; ++side) {
        x1[side] = px1[side];
        x2[side] = px2[side];
        y1[side] = py1[side];
        y2[side] = py2[side];
    }
}

// Needs count at most kBassBoostsSideBySide, since load fills no further lanes. A single unit
// takes the scalar path.
void renderBassBoosts(BassBoost* const* units, float* const* buffers, int count, int frames) {
    if (count <= 1) {
        if (count == 1) units[0]->render(buffers[0], frames);
        return;
    }
    BassBoostLanes lanes;
    lanes.load(units, count);
    BassBoostLanes::Register p = lanes.r[0], q = lanes.r[1];
    stepFramesSideBySide(buffers, count, frames, [&](FloatX4& low, FloatX4& high) {
        low = p.step(low);
        high = q.step(high);
    });
    lanes.r[0] = p;
    lanes.r[1] = q;
    lanes.store(units, count);
}

void BassBoostLanes::load(BassBoost* const* units, int count) {
    // Lanes past count repeat unit 0 to hold valid values; store skips them, so their results are
    // dropped.
    for (int k = 0; k < kBassBoostsSideBySide; ++k) move(*units[k < count ? k : 0], k, true);
}

void BassBoostLanes::store(BassBoost* const* units, int count) {
    for (int k = 0; k < count; ++k) move(*units[k], k, false);
}

}  // namespace vesperine
