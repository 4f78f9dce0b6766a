// Multimode filter: two-times oversampled state-variable filter and four-stage ladder in one record.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/lanes.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

// Modes (the low three bits of `mode` choose, in setParams and render alike):
//   0 bypass, 1 low-pass, 2 band-pass, 3 high-pass, 4 notch, 5 peak (state-variable),
//   6 ladder low-pass, 7 ladder high-pass (input minus ladder low-pass).
// The state-variable and ladder forms keep separate coefficients and state, so a mode
// change between blocks resumes the newly chosen form where it last stopped.
struct Filter {
    void reset();  // clears the state, sets stride to 4; mode and coefficients stay
    // p[0] mode, p[1] cutoff, p[2] resonance, each 0..128, once per block.
    // cutoff 0..128 -> coefficient 2^-10..1 (times rateRatio); resonance 0..128 -> 0..1.
    void setParams(ParamSpan<kFilterParamCount> p, const RateConstants& rate);
    // n samples; in and out may be the same buffer. Both advance by `stride` bytes per
    // sample, except in bypass, which copies n consecutive floats when in != out.
    void render(const float* in, float* out, int n);

    int32_t mode = 0;
    float svfCoef = 0;         // F
    float svfDamping = 0;      // Q = 1 - resonance
    float ladderPole = 0;      // m = 1 - 2p
    float ladderGain = 0;      // p
    float ladderFeedback = 0;  // k
    float svfLow = 0;
    float svfBand = 0;
    float ladderLastInput = 0;  // previous raw input, without guard or feedback
    float ladderStage1 = 0;
    float ladderStage2 = 0;
    float ladderStage3 = 0;
    float ladderStage4 = 0;  // saturated output of the last stage
    int32_t stride = 4;      // bytes between samples: 4 mono, 8 one side of interleaved stereo
    SetupMemo<kFilterParamCount> setup;
};

// A stage's output as it is: the default post-step of the lane loops.
struct NoPost {
    template <class F>
    F operator()(F y) const { return y; }
};

// The coefficients and states of one filter per lane, and the sample loops of every mode.
template <class F>
struct FilterLanes {
    // Each lane value with the filter field it holds. The mode is the group's, given to
    // render, and the lanes' samples are `step` elements apart whatever the stride.
    template <class Visit>
    void fields(Filter& f, Visit visit) {
        visit(svfCoef, f.svfCoef);
        visit(svfDamping, f.svfDamping);
        visit(ladderPole, f.ladderPole);
        visit(ladderGain, f.ladderGain);
        visit(ladderFeedback, f.ladderFeedback);
        visit(svfLow, f.svfLow);
        visit(svfBand, f.svfBand);
        visit(ladderLastInput, f.ladderLastInput);
        visit(ladderStage1, f.ladderStage1);
        visit(ladderStage2, f.ladderStage2);
        visit(ladderStage3, f.ladderStage3);
        visit(ladderStage4, f.ladderStage4);
    }
    // Lane i from (in) or back to (!in) a filter record.
    void move(Filter& f, int i, bool in) { moveFields(*this, f, i, in); }
    // Modes 1..7 (the same in every lane): n samples `step` apart; in and out may be the same.
    // Each output passes through `post` (a copy, returned with its final state): a later
    // stage's recursion run in the same loop overlaps this one's.
    template <class Post = NoPost>
    Post render(int mode, const F* in, F* out, int n, int step, Post post = {}) {
        switch (mode & 7) {
            case 1: renderSvf<1>(in, out, n, step, post); break;
            case 2: renderSvf<2>(in, out, n, step, post); break;
            case 3: renderSvf<3>(in, out, n, step, post); break;
            case 4: renderSvf<4>(in, out, n, step, post); break;
            case 5: renderSvf<5>(in, out, n, step, post); break;
            case 6: renderLadder<false>(in, out, n, step, post); break;
            case 7: renderLadder<true>(in, out, n, step, post); break;
            default: break;
        }
        return post;
    }

    // Two passes per sample on the same input. The guard enters with the input and leaves
    // L once per sample, so the states never decay into subnormals.
    template <int Mode, class Post>
    void renderSvf(const F* in, F* out, int n, int step, Post& post) {
        const F cf = svfCoef, Q = svfDamping;
        F L = svfLow, B = svfBand;
        for (int i = 0; i < n; ++i) {
            const F xi = in[i * step] + denormGuard;
            L = L + (cf * B - denormGuard);
            F H = xi - Q * B - L;
            B = B + cf * H;
            L = L + cf * B;
            H = xi - Q * B - L;
            B = B + cf * H;
            F y;
            if constexpr (Mode == 1) y = L;
            else if constexpr (Mode == 2) y = B;
            else if constexpr (Mode == 3) y = H;
            else if constexpr (Mode == 4) y = H + L;
            else y = H + B + L;
            out[i * step] = post(y);
        }
        svfLow = L;
        svfBand = B;
    }

    // Each stage averages its new and previous input and feeds back its own output through m;
    // the first stage's "previous input" is the raw input sample.
    template <bool HighPass, class Post>
    void renderLadder(const F* in, F* out, int n, int step, Post& post) {
        const F m = ladderPole, p = ladderGain, k = ladderFeedback;
        F s0 = ladderLastInput;
        F s1 = ladderStage1, s2 = ladderStage2, s3 = ladderStage3, s4 = ladderStage4;
        for (int i = 0; i < n; ++i) {
            const F x = in[i * step];
            for (int pass = 0; pass < 2; ++pass) {
                const F u = (x + denormGuard) - k * s4;
                const F t1 = m * s1 + p * (u + s0);
                const F t2 = m * s2 + p * (s1 + t1);
                const F t3 = m * s3 + p * (s2 + t2);
                F t4 = m * s4 + p * (s3 + t3);
                t4 = t4 - t4 * t4 * t4 * 0.16666667f - denormGuard;
                s0 = x;
                s1 = t1;
                s2 = t2;
                s3 = t3;
                s4 = t4;
            }
            out[i * step] = post(HighPass ? x - s4 : s4);
        }
        ladderLastInput = s0;
        ladderStage1 = s1;
        ladderStage2 = s2;
        ladderStage3 = s3;
        ladderStage4 = s4;
    }

    F svfCoef, svfDamping, ladderPole, ladderGain, ladderFeedback;
    F svfLow, svfBand, ladderLastInput, ladderStage1, ladderStage2, ladderStage3, ladderStage4;
};

}  // namespace vesperine
