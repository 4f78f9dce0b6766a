// Low-shelf boost with its corner at 150 Hz: a direct-form-I biquad per side.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/lanes.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

struct BassBoost {
    // Zeroes the filter states; the coefficients stay. A disabled unit keeps its states.
    void reset();
    // boost 0..128: gain at 0 Hz is 2^(boost/64) (about 6 dB per 64 steps); below 0.5 it is off.
    void setParams(ParamSpan<kBassBoostParamCount> p, const RateConstants& rate);
    // Interleaved stereo in place; returns at once while off.
    void render(float* stereo, int n);

    int32_t enabled = 0;
    float a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;  // divided by a0
    float x1[2] = {}, x2[2] = {};                  // inputs one and two samples ago, per side
    float y1[2] = {}, y2[2] = {};                  // outputs one and two samples ago, per side
    SetupMemo<kBassBoostParamCount> setup;
};

// One sample of one side, in any lane type: each lane performs what one side of one unit would.
template <class F>
inline F bassBoostStep(F b0, F b1, F b2, F a1, F a2, F in, F& x1, F& x2, F& y1, F& y2) {
    const F x = in + denormGuard;
    const F y = b0 * x + ((b1 * x1 - a1 * y1) + (b2 * x2 - a2 * y2));
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

inline constexpr int kBassBoostsSideBySide = 4;

// Up to four units in two registers: lanes 2k and 2k + 1 of register k / 2 are unit k's left
// and right. Units past the count repeat the first.
struct BassBoostLanes {
    struct Register {
        // One sample of each lane's unit.
        FloatX4 step(FloatX4 in) { return bassBoostStep(b0, b1, b2, a1, a2, in, x1, x2, y1, y2); }
        // The same where the unit is on; lanes of units that are off pass their input and
        // keep their state.
        FloatX4 stepWhereOn(FloatX4 in) {
            FloatX4 px1 = x1, px2 = x2, py1 = y1, py2 = y2;
            const FloatX4 y = bassBoostStep(b0, b1, b2, a1, a2, in, px1, px2, py1, py2);
            x1 = select(on, px1, x1);
            x2 = select(on, px2, x2);
            y1 = select(on, py1, y1);
            y2 = select(on, py2, y2);
            return select(on, y, in);
        }

        // Each lane value with the field it holds of one side of a unit.
        template <class Visit>
        void fields(BassBoost& u, int side, Visit visit) {
            visit(b0, u.b0);
            visit(b1, u.b1);
            visit(b2, u.b2);
            visit(a1, u.a1);
            visit(a2, u.a2);
            visit(x1, u.x1[side]);
            visit(x2, u.x2[side]);
            visit(y1, u.y1[side]);
            visit(y2, u.y2[side]);
        }

        FloatX4 b0, b1, b2, a1, a2, x1, x2, y1, y2;
        IntX4 on;  // all ones in the lanes of units that are enabled
    };
    // Unit k's two lanes from (in) or back to (!in) its record. `enabled` only goes in, as
    // the mask `on`.
    void move(BassBoost& u, int k, bool in) {
        Register& l = r[k / 2];
        for (int side = 0; side < 2; ++side) {
            const int lane = 2 * (k % 2) + side;
            l.fields(u, side,
                     [lane, in](auto& values, auto& field) { moveLane(values, field, lane, in); });
            if (in) l.on[lane] = u.enabled != 0 ? -1 : 0;
        }
    }
    void load(BassBoost* const* units, int count);
    void store(BassBoost* const* units, int count);  // the first `count` only

    Register r[2];
};

// Up to four enabled units, each on its own interleaved stereo buffer, side by side. The same
// samples as each unit's render alone.
void renderBassBoosts(BassBoost* const* units, float* const* buffers, int count, int frames);

}  // namespace vesperine
