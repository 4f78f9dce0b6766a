// Sixteen-mode distortion: arctangent shaper, clipper, bit crusher, sample and hold, filter modes.
#pragma once

#include "synth/param_layout.h"

#include <cstdint>

#include "synth/units/filter.h"
#include "synth/units/synth_math.h"

namespace vesperine {

// Modes (`mode` AND 15 chooses, in setParams and both renders):
//   0 off, 1 arctangent shaper, 2 hard clipper, 3 bit crusher with XOR pattern,
//   4 sample and hold, 5..15 filter modes 1..11 (`mode` - 4) through the embedded filters.
// The mono form uses filterA and heldLeft; the stereo form runs filterA on the left side
// and filterB on the right (both at stride 8) and holds both sides at the same instants.
struct Distortion {
    void reset();  // clears hold and filter state; mode and coefficients stay
    // p[0] mode, p[1] drive: 0..128 -> 2^((v - 32) / 16), 1.0 at 32,
    // p[2] valueA: output level (1, 2), crush depth (3), hold rate (4), cutoff (5+),
    // p[3] valueB: bias around 64 (1, 2), XOR pattern (3), resonance (5+). Once per block.
    void setParams(ParamSpan<kDistortionParamCount> p, const RateConstants& rate);
    // n samples; in and out may be the same buffer. The filter modes use filterA at its
    // current stride, 4 after reset: one record serves either the mono or the stereo form.
    void render(const float* in, float* out, int n);
    // n interleaved frames, in place.
    void renderStereo(float* buffer, int frames);

    int32_t mode = 0;
    float drive = 0;
    float outGain = 0;     // modes 1 and 2
    float bias = 0;        // modes 1 and 2, added after the drive
    float crushScale = 0;  // mode 3, before quantisation
    int32_t crushStep = 0; // mode 3 quantisation step
    int32_t crushMask = 0; // mode 3, XORed into each quantised sample
    uint32_t holdPhase = 0;
    uint32_t holdStep = 0; // per sample (per frame in stereo)
    float heldLeft = 0;    // mono form, or left side
    float heldRight = 0;
    Filter filterA;        // mono form and left side
    Filter filterB;        // right side
    SetupMemo<kDistortionParamCount> setup;
};

// The sample and hold's clock, one sample (one frame in stereo): the phase advances by `step`,
// and where it wraps (a LaneM, lane by lane) the held values take their inputs.
template <class U>
inline auto holdClockWraps(U& phase, U step) {
    const U next = phase + step;
    const auto wraps = lessThan(next, phase);
    phase = next;
    return wraps;
}

// The mono form of one distortion per lane, all in the same mode; the filter modes are the
// caller's, through FilterLanes on the embedded filterA.
template <class F>
struct DistortionLanes {
    using U = LaneU<F>;
    using I = LaneI<F>;

    // Each lane value with the distortion field it holds. The mode is the group's, given to
    // render; heldRight and filterB serve the stereo form only, and filterA moves through
    // FilterLanes.
    template <class Visit>
    void fields(Distortion& d, Visit visit) {
        visit(drive, d.drive);
        visit(bias, d.bias);
        visit(outGain, d.outGain);
        visit(crushScale, d.crushScale);
        visit(crushStep, d.crushStep);
        visit(crushMask, d.crushMask);
        visit(holdPhase, d.holdPhase);
        visit(holdStep, d.holdStep);
        visit(heldLeft, d.heldLeft);
    }
    // Lane i from (in) or back to (!in) a distortion record.
    void move(Distortion& d, int i, bool in) { moveFields(*this, d, i, in); }

    // Modes 1..4 (mode AND 15, the same in every lane; the others leave the buffer as it is):
    // n samples `step` elements apart, in place. Each output passes through `post`, as in
    // FilterLanes::render.
    template <class Post = NoPost>
    Post render(int mode, F* x, int n, int step, Post post = {}) {
        switch (mode & 15) {
            case 1:
                for (int i = 0; i < n; ++i)
                    x[i * step] = post(fastAtan(x[i * step] * drive + bias) * outGain);
                break;
            case 2:
                for (int i = 0; i < n; ++i) {
                    F v = x[i * step] * drive + bias;
                    v = select(v < -1.0f, splat<F>(-1.0f), v);
                    v = select(v > 1.0f, splat<F>(1.0f), v);
                    x[i * step] = post(v * outGain);
                }
                break;
            case 3: crush(x, n, step, post); break;
            case 4: {
                U ph = holdPhase;
                F held = heldLeft;
                for (int i = 0; i < n; ++i) {
                    held = select(holdClockWraps(ph, holdStep), x[i * step], held);
                    x[i * step] = post(held);
                }
                holdPhase = ph;
                heldLeft = held;
                break;
            }
            default: break;
        }
        return post;
    }

    // The quantised sample times the step, clamped to 16 bits. Clamping the quantised sample to
    // +-32768 first gives the same result for every step in 0..65535 (setParams makes 1..32769
    // from parameters in 0..128) and keeps the product within 32 bits.
    template <class Post>
    void crush(F* x, int n, int step, Post& post) {
        for (int i = 0; i < n; ++i) {
            I j = roundLanes(x[i * step] * crushScale);
            j = select(j < -32768, splat<I>(-32768), j);
            j = select(j > 32768, splat<I>(32768), j);
            j = j * crushStep;
            j = select(j < -32767, splat<I>(-32767), j);
            j = select(j > 32767, splat<I>(32767), j);
            x[i * step] = post(toFloat(j ^ crushMask) * 0.000030517578125f);
        }
    }

    F drive, bias, outGain, crushScale;
    I crushStep, crushMask;
    U holdPhase, holdStep;
    F heldLeft;
};

}  // namespace vesperine
