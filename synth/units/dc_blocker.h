// First-order DC-blocking high-pass, corner near 20 Hz at any sample rate, in mono and stereo form.
#pragma once

#include "synth/units/lanes.h"
#include "synth/units/synth_math.h"

namespace vesperine {

// One step of y[n] = x[n] - x[n-1] + pole * y[n-1], in any lane type. Adding and removing the
// guard flushes outputs too small to matter to exactly 0.
template <class F>
inline F dcStep(float pole, F x, F& lastIn, F& lastOut) {
    const F y = ((pole * lastOut - lastIn) + x + denormGuard) - denormGuard;
    lastIn = x;
    lastOut = y;
    return y;
}

// n samples in place allowed.
template <class F>
inline void dcBlock(float pole, F& lastIn, F& lastOut, const F* in, F* out, int n) {
    F li = lastIn, lo = lastOut;
    for (int i = 0; i < n; ++i) out[i] = dcStep(pole, in[i], li, lo);
    lastIn = li;
    lastOut = lo;
}

// y[n] = x[n] - x[n-1] + pole * y[n-1], the pole from the sample rate (dcPole).
struct DcBlocker {
    void reset();
    // n samples; in and out may be the same buffer. pole: the rate's dcPole.
    void render(const float* in, float* out, int n, float pole);

    float lastInput = 0;
    float lastOutput = 0;
};

// One blocker's state per lane.
template <class F>
struct DcBlockerState {
    // Each lane value with the blocker field it holds.
    template <class Visit>
    void fields(DcBlocker& b, Visit visit) {
        visit(lastIn, b.lastInput);
        visit(lastOut, b.lastOutput);
    }
    // Lane i from (in) or back to (!in) a blocker record.
    void move(DcBlocker& b, int i, bool in) { moveFields(*this, b, i, in); }

    F lastIn, lastOut;
};

// The blocker as the post-step of another stage's loop (FilterLanes::render), its state held
// by value so that it stays in registers there.
template <class F>
struct DcPost : DcBlockerState<F> {
    F operator()(F x) { return dcStep(pole, x, this->lastIn, this->lastOut); }
    float pole;
};

// Two independent blockers on interleaved frames, left first.
struct StereoDcBlocker {
    void reset();
    // n interleaved frames (2n floats); in and out may be the same buffer.
    void render(const float* in, float* out, int frames, float pole);

    DcBlocker left;
    DcBlocker right;
};

inline constexpr int kDcBlockersSideBySide = 4;

// The states of up to four stereo blockers in two registers: lanes 2k and 2k + 1 of register
// k / 2 are blocker k's left and right. Blockers past the count repeat the first.
struct DcBlockerLanes {
    struct Register : DcBlockerState<FloatX4> {
        // One sample of each lane's blocker.
        FloatX4 step(float pole, FloatX4 in) { return dcStep(pole, in, lastIn, lastOut); }
    };
    // Blocker k's two lanes from (in) or back to (!in) its record.
    void move(StereoDcBlocker& b, int k, bool in) {
        Register& l = r[k / 2];
        const int lane = 2 * (k % 2);
        l.move(b.left, lane, in);
        l.move(b.right, lane + 1, in);
    }
    void load(StereoDcBlocker* const* blockers, int count);
    void store(StereoDcBlocker* const* blockers, int count);  // the first `count` only

    Register r[2];
};

// Up to four stereo blockers, each on its own interleaved buffer in place, side by side in
// eight lanes: each lane's chain of dependent operations overlaps the others', and each is the
// one StereoDcBlocker::render runs.
void renderDcBlockers(StereoDcBlocker* const* blockers, float* const* buffers, int count,
                      int frames, float pole);

}  // namespace vesperine
