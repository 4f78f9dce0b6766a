// Filter responses against analogue prototypes and closed forms, coefficients, state, stride.
#include "synth/units/filter.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "synth/units/synth_math.h"
#include "tests/synth/units/signal_probe.h"

using namespace vesperine;

namespace {

// Both the test tones and the expected frequencies are worked out from this rate, so it must stay
// equal to the 44100 behind the fixture's constants and test::rate44100().
constexpr double kRate = 44100.0;

// Holds the rate constants for the tests that call setParams themselves. Filters built through
// makeFilter take theirs from test::rate44100() instead.
class FilterTest : public ::testing::Test {
protected:
    const RateConstants rate = rateConstants(44100);
};

// Resets first and sets parameters second: reset clears the running state and puts the stride back
// to 4, so a test that wants another stride must set it on the filter it gets back.
Filter makeFilter(float mode, float cutoff, float resonance) {
    Filter f;
    f.reset();
    const std::array<float, kFilterParamCount> p = {mode, cutoff, resonance};
    f.setParams(p, test::rate44100());
    return f;
}

// Each measurement builds a fresh filter, so no ringing from an earlier frequency leaks into the
// next gain. The amplitude matters for the ladder, whose last stage is cubic: at 0.01 the cubic
// term is negligible.
double filterGain(float mode, float cutoff, float resonance, double hz, float amplitude) {
    Filter f = makeFilter(mode, cutoff, resonance);
    return test::measuredGain([&](const float* in, float* out, int n) { f.render(in, out, n); },
                              hz, kRate, amplitude);
}

// The state-variable filter runs twice per sample, so its coefficient F = 2 sin(pi f0 / 2fs).
double svfCentreHz(float cutoff) {
    // The cutoff spans ten octaves of F, from 2^-10 at 0 to 1 at 128. Cutoff 64 gives 2^-5 =
    // 0.03125.
    const double F = std::exp2(10.0 * (cutoff / 128.0 - 1.0));
    // Solves the sine relation for f0. Cutoff 64 gives 28074.9 x asin(0.015625), about 438.7 Hz;
    // cutoff 128 gives asin(0.5) and so 14700 Hz.
    return 2.0 * kRate / M_PI * std::asin(F / 2.0);
}

// Second-order analogue prototype with damping d, at u = f / f0.
double svfPrototypeGain(int mode, double u, double d) {
    const std::complex<double> s(0.0, u);
    // At u = 1 the terms s * s and 1 cancel and leave d * s, so low, band and high all have gain 1
    // / d there. Resonance 64 means d = 0.5 and a gain of 2.
    const std::complex<double> den = s * s + d * s + 1.0;
    const std::complex<double> low = 1.0 / den, band = s / den, high = s * s / den;
    switch (mode) {
        case 1: return std::abs(low);
        case 2: return std::abs(band);
        case 3: return std::abs(high);
        // The numerator is s * s + 1, which is 0 at u = 1: a notch at the centre, with gain 1 far
        // from it on both sides.
        case 4: return std::abs(high + low);
        // The numerator is s * s + s + 1, so d = 1 gives a flat gain of 1 and a smaller d a peak
        // of 1 / d at the centre. Resonance 96 peaks at 4.
        default: return std::abs(high + band + low);
    }
}

// Each ladder stage is a bilinear one-pole at 2fs with g = p / (1 - p) = tan(pi fc / 2fs).
double ladderG(float cutoff) {
    // A quarter of the state-variable form's F, so h runs from 2^-12 at cutoff 0 to 0.25 at cutoff
    // 128.
    const double h = std::exp2(10.0 * (cutoff / 128.0 - 1.0)) * 0.25;
    // For cutoff 64, h = 0.0078125 and p is about 0.014014. The same p is what LadderCoefficients
    // expects in ladderGain, with ladderPole equal to 1 - 2p.
    const double p = h + (1.0 - h) * h * 0.8;
    return p / (1.0 - p);
}

// The feedback is proportional to resonance, and the bracket raises it as the cutoff falls. At
// resonance 127 it is about 15.1 for cutoff 0, 14.8 for cutoff 64 and 9.27 for cutoff 127.
double ladderFeedback(float cutoff, float resonance) {
    const double h = std::exp2(10.0 * (cutoff / 128.0 - 1.0)) * 0.25;
    return 4.0 * resonance / 128.0 * (1.0 + 0.5 * (1.0 - h) * (5.6 * (1.0 - h) * (1.0 - h) + h));
}

// Gives a repeatable sine of about 17 samples per period, not a straight line. The 0.1 offset is
// outside the scale, so every call starts at 0.1 whatever its scale, and the signal has a DC part.
std::vector<float> ramp(int n, float scale) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = scale * std::sin(0.37f * i) + 0.1f;
    return v;
}

}  // namespace

TEST_F(FilterTest, StateVariableCoefficients) {
    struct Case { float mode, cutoff, resonance, coef, damping; };
    // The coefficient is 2^(10 (cutoff / 128 - 1)) and the damping 1 - resonance / 128, so
    // resonance 127 leaves 1/128 = 0.0078125 and resonance 128 leaves none.
    const Case cases[] = {{1, 0, 0, 0.0009765625f, 1.0f},
                          {2, 64, 127, 0.03125f, 0.0078125f},
                          {5, 127, 64, 0.94728799f, 0.5f},
                          {9, 128, 128, 1.0f, 0.0f}};  // mode 9 runs as 1
    for (auto c : cases) {
        Filter f = makeFilter(c.mode, c.cutoff, c.resonance);
        EXPECT_NEAR(f.svfCoef, c.coef, 1e-7f) << c.mode << " " << c.cutoff;
        // Compared exactly, because resonance / 128 and its difference from 1 have no rounding in
        // float for these values. The coefficient above comes from a power of two with a
        // fractional exponent and needs a tolerance.
        EXPECT_EQ(f.svfDamping, c.damping) << c.mode << " " << c.resonance;
        // A filter that has only been set to a state-variable mode must not have had its ladder
        // coefficients written.
        EXPECT_EQ(f.ladderGain, 0.0f);
    }
}

TEST_F(FilterTest, LadderCoefficients) {
    struct Case { float mode, cutoff, resonance, gain, pole, feedback, feedbackTol; };
    const Case cases[] = {{6, 0, 127, 0.00043941f, 0.99912119f, 15.1f, 0.05f},
                          {7, 64, 127, 0.0f, 0.0f, 14.8f, 0.05f},
                          {6, 127, 127, 0.38141187f, 0.23717626f, 9.27f, 0.005f},
                          {14, 127, 0, 0.38141187f, 0.23717626f, 0.0f, 0.0f}};  // 14 runs as 6
    for (auto c : cases) {
        Filter f = makeFilter(c.mode, c.cutoff, c.resonance);
        // A gain of 0 in the table marks a row that checks the feedback alone; it is not an
        // expected value.
        if (c.gain != 0.0f) {
            EXPECT_NEAR(f.ladderGain, c.gain, 1e-7f) << c.cutoff;
            EXPECT_NEAR(f.ladderPole, c.pole, 1e-7f) << c.cutoff;
        }
        EXPECT_NEAR(f.ladderFeedback, c.feedback, c.feedbackTol) << c.cutoff;
        EXPECT_EQ(f.svfCoef, 0.0f);
        EXPECT_EQ(f.svfDamping, 0.0f);
    }
}

TEST_F(FilterTest, BypassCopiesOrLeavesBuffer) {
    Filter f = makeFilter(0, 50, 50);
    // The -9 fill lies outside the range of the input, so any sample that bypass failed to write
    // would show up in the comparison.
    std::vector<float> a = ramp(64, 0.7f), b(64, -9.0f);
    const std::vector<float> original = a;
    f.render(a.data(), a.data(), 64);
    EXPECT_EQ(a, original);
    f.render(a.data(), b.data(), 64);
    EXPECT_EQ(b, original);
    // Bypass must not run either form. One state field of each is checked here, since the input is
    // non-zero and would have moved them.
    EXPECT_EQ(f.svfLow, 0.0f);
    EXPECT_EQ(f.ladderStage4, 0.0f);
}

TEST_F(FilterTest, StateVariableResponseFollowsPrototype) {
    // u is the test frequency over the centre frequency; tolerances are relative to the
    // prototype's gain, except at the notch, where the prototype gives 0.
    struct Case { int mode; float cutoff, resonance; double u, tol; };
    const Case cases[] = {
        {1, 64, 0, 0.125, 0.01}, {1, 64, 0, 1.0, 0.01}, {1, 64, 64, 1.0, 0.01},
        {1, 32, 96, 1.0, 0.01}, {1, 64, 64, 4.0, 0.02},
        {2, 64, 96, 1.0, 0.01}, {2, 32, 64, 0.5, 0.01}, {2, 96, 64, 1.0, 0.01},
        {3, 64, 0, 8.0, 0.01}, {3, 64, 64, 1.0, 0.02}, {3, 64, 0, 0.25, 0.03},
        {4, 64, 32, 4.0, 0.01}, {4, 32, 64, 0.25, 0.01},
        {5, 64, 96, 1.0, 0.01}, {5, 64, 96, 0.125, 0.01}, {5, 32, 0, 3.0, 0.01}};
    for (auto c : cases) {
        // The tone is placed relative to the digital filter's own centre, so the comparison with
        // the prototype is not upset by the sine relation between F and frequency.
        const double f0 = svfCentreHz(c.cutoff), d = 1.0 - c.resonance / 128.0;
        const double want = svfPrototypeGain(c.mode, c.u, d);
        EXPECT_NEAR(filterGain(static_cast<float>(c.mode), c.cutoff, c.resonance, c.u * f0, 0.25f),
                    want, want * c.tol)
            << "mode " << c.mode << " cutoff " << c.cutoff << " resonance " << c.resonance
            << " u " << c.u;
    }
    EXPECT_LT(filterGain(4, 64, 32, svfCentreHz(64), 0.25f), 0.02) << "notch centre";
    // Low-pass passes DC and attenuates near Nyquist; high-pass the reverse.
    EXPECT_LT(filterGain(1, 64, 0, 20000.0, 0.25f), 0.001);
    // With the centre near 438.7 Hz, 10 Hz is u = 0.023. The prototype's gain there is close to u
    // squared, about 0.0005, which is half the bound.
    EXPECT_LT(filterGain(3, 64, 0, 10.0, 0.25f), 0.001);
}

TEST_F(FilterTest, StateVariableSettlesBelowConstantInput) {
    // The guard leaves L once per sample but enters twice: B = guard / 2F, L = x + guard - QB.
    struct Case { float cutoff, resonance, x; };
    const Case cases[] = {{0, 0, 0.5f}, {0, 0, -0.25f}, {64, 64, 0.5f}};
    for (auto c : cases) {
        Filter f = makeFilter(1, c.cutoff, c.resonance);
        // The slowest case has F = 2^-10 and Q = 1, so its transient shrinks by about 1/1024 per
        // sample. Over 40000 samples that is some 39 time constants, enough to reach the steady
        // state.
        std::vector<float> v(40000, c.x);
        f.render(v.data(), v.data(), 40000);
        const double F = std::exp2(10.0 * (c.cutoff / 128.0 - 1.0)), Q = 1.0 - c.resonance / 128.0;
        const double band = denormGuard / (2.0 * F);
        // Within the rounding of L's tiny per-pass increments.
        EXPECT_NEAR(f.svfBand, band, band * 0.01) << c.cutoff;
        // At cutoff 0 and resonance 0 the band is 512 guards, so the output sits 511 guards below
        // the input. At 64 and 64 the band is 16 guards, Q is 0.5 and the gap is 7 guards.
        EXPECT_NEAR(v.back(), c.x + denormGuard - Q * band, 1e-5) << c.cutoff;
    }
    Filter slow = makeFilter(1, 0, 0);
    std::vector<float> v(40000, 0.5f);
    slow.render(v.data(), v.data(), 40000);
    // Pins the offset to a plain number. The loop above takes its expectation from denormGuard and
    // would follow a change to that constant; this check would not.
    EXPECT_NEAR(0.5f - v.back(), 0.00195f, 1e-5f);
}

TEST_F(FilterTest, ResonantStateVariableRingsAtItsPoleRadius) {
    // Each pass has determinant 1 - FQ, so an impulse rings down by (1 - FQ) per sample:
    // for thousands of samples at high resonance. The envelope is read as the DFT magnitude
    // at the centre frequency over two periods, after removing the guard's offset.
    const double f0 = svfCentreHz(64);
    // Two periods at about 438.7 Hz come to 201 samples.
    const int window = static_cast<int>(std::lround(2.0 * kRate / f0));
    for (float res : {127.0f, 112.0f, 96.0f, 64.0f}) {
        const double perSample = 1.0 - 0.03125 * (1.0 - res / 128.0);
        // The number of samples in which the ring falls to a tenth: about 9430 for resonance 127,
        // but only 146 for resonance 64.
        const int n = static_cast<int>(std::lround(std::log(0.1) / std::log(perSample)));
        Filter f = makeFilter(2, 64, res);
        // The later window ends at sample 200 + n + 201, so the extra 1000 samples keep it inside
        // the buffer.
        std::vector<float> v(static_cast<size_t>(n + 1000), 0.0f);
        v[0] = 1.0f;
        f.render(v.data(), v.data(), static_cast<int>(v.size()));
        auto envelope = [&](int first) {
            double mean = 0;
            for (int i = first; i < first + window; ++i) mean += v[i];
            std::vector<float> w(v.begin() + first, v.begin() + first + window);
            // The window is a whole number of samples and only nearly two periods, so a constant
            // offset would leak into the bin and count most where the ring is weakest.
            for (float& x : w) x -= static_cast<float>(mean / window);
            return std::abs(test::dftBin(w, 0, window, f0, kRate));
        };
        // Only the ratio of the two magnitudes is tested, so the level at which the impulse
        // excites the filter does not matter.
        EXPECT_NEAR(envelope(200 + n) / envelope(200), 0.1, 0.008) << res << " n " << n;
    }
}

TEST_F(FilterTest, LadderResponseIsFourBilinearPoles) {
    struct Case { int mode; float cutoff; double u; };
    const Case cases[] = {{6, 32, 1.0}, {6, 64, 0.25}, {6, 64, 1.0}, {6, 64, 2.0}, {6, 96, 1.0},
                          {7, 64, 1.0}, {7, 64, 4.0}};
    for (auto c : cases) {
        // At the cascade's -3 dB point each stage sits at tan = g sqrt(sqrt 2 - 1).
        const double g = ladderG(c.cutoff);
        const double f3 = 2.0 * kRate / M_PI * std::atan(g * std::sqrt(std::sqrt(2.0) - 1.0));
        const double hz = c.u * f3;
        // Frequency is mapped through the tangent because the stages are bilinear. Dividing by g
        // makes t = 1 the corner of a single stage.
        const double t = std::tan(M_PI * hz / (2.0 * kRate)) / g;
        const std::complex<double> stage = 1.0 / std::complex<double>(1.0, t);
        const std::complex<double> low = stage * stage * stage * stage;
        // The high-pass is the input minus the low-pass, so the subtraction has to happen on
        // complex values before taking the magnitude. Using 1 - abs(low) would ignore the phase
        // shift of the four stages.
        const double want = c.mode == 6 ? std::abs(low) : std::abs(1.0 - low);
        EXPECT_NEAR(filterGain(static_cast<float>(c.mode), c.cutoff, 0, hz, 0.01f), want,
                    want * 0.005)
            << "mode " << c.mode << " cutoff " << c.cutoff << " u " << c.u;
    }
}

TEST_F(FilterTest, LadderSteadyGainWithFeedback) {
    // Stage 1 averages u with the raw input, so at DC s4 = (x + u) / 2 with u = x - k s4:
    // gain 1 / (1 + k/2). Measured as a difference of two small inputs, which cancels the
    // offset the guard leaves (guard / 2p).
    auto settled = [](float res, float x) {
        Filter f = makeFilter(6, 64, res);
        std::vector<float> v(30000, x);
        f.render(v.data(), v.data(), 30000);
        return static_cast<double>(v.back());
    };
    for (float res : {0.0f, 16.0f, 32.0f, 64.0f}) {
        // Dividing by 0.001, the difference between the two inputs, gives the slope. Both inputs
        // are small enough for the last stage's cubic term to be negligible.
        const double gain = (settled(res, 0.002f) - settled(res, 0.001f)) / 0.001;
        // Resonance 0 gives k = 0 and gain 1. Resonance 64 gives k of about 7.48 and a gain near
        // 0.211.
        const double want = 1.0 / (1.0 + ladderFeedback(64, res) / 2.0);
        EXPECT_NEAR(gain, want, want * 1e-3) << res;
    }
}

TEST_F(FilterTest, LadderSaturatesAtFullLevel) {
    // Without feedback every stage but the last settles at the input x; the last one at the
    // fixed point of s = t - t^3/6 with t = m s + 2p x, found here by bisection.
    struct DcCase { float x; };
    for (DcCase c : {DcCase{1.0f}, DcCase{-1.0f}, DcCase{0.5f}}) {
        Filter f = makeFilter(6, 64, 0);
        const double m = f.ladderPole, p = f.ladderGain;
        auto excess = [&](double s) {
            const double t = m * s + 2.0 * p * c.x;
            return t - t * t * t / 6.0 - s;
        };
        // At s = 0 the excess is close to 2p x and has the sign of x. At s = x, t equals x and the
        // excess is -x^3/6, the other sign. For x = 1 the root lies near 0.44.
        double a = 0.0, b = c.x;  // excess(a) and excess(b) have opposite signs
        // Remembering the sign at a, instead of assuming a < b, lets the same loop handle x = -1,
        // where the interval runs downwards from 0.
        const bool positiveAtA = excess(a) > 0;
        for (int i = 0; i < 100; ++i) {
            const double mid = 0.5 * (a + b);
            ((excess(mid) > 0) == positiveAtA ? a : b) = mid;
        }
        std::vector<float> v(30000, c.x);
        f.render(v.data(), v.data(), 30000);
        EXPECT_NEAR(v.back(), a, 1e-4) << c.x;
    }

    // A resonant ladder rings on after an impulse at a level its last stage holds: finite, and
    // neither growing nor dying out one to two seconds later.
    for (float res : {100.0f, 115.0f, 128.0f}) {
        Filter f = makeFilter(6, 64, res);
        std::vector<float> v(2 * 44100, 0.0f);
        v[0] = 1.0f;
        f.render(v.data(), v.data(), static_cast<int>(v.size()));
        float early = 0, late = 0;
        // The first half of the last second gives the early peak and the second half the late one.
        // A ring that still decayed or grew would separate the two by more than 2 percent.
        for (size_t i = 44100; i < 66150; ++i) early = std::max(early, std::fabs(v[i]));
        for (size_t i = 66150; i < v.size(); ++i) late = std::max(late, std::fabs(v[i]));
        ASSERT_TRUE(std::isfinite(late)) << res;
        EXPECT_GT(late, 0.2f) << res;
        EXPECT_LT(late, 0.6f) << res;
        EXPECT_NEAR(late, early, 0.02f * early) << res;
    }
}

TEST_F(FilterTest, ModeSwitchResumesEachFormFromItsOwnState) {
    const std::vector<float> a = ramp(128, 0.5f), b = ramp(128, -0.3f), c = ramp(128, 0.8f);
    const std::array<float, kFilterParamCount> ladder = {6, 80, 40}, svf = {1, 50, 90};

    Filter mixed;
    mixed.reset();
    std::vector<float> out(128);
    mixed.setParams(ladder, rate);
    mixed.render(a.data(), out.data(), 128);
    mixed.setParams(svf, rate);
    mixed.render(b.data(), out.data(), 128);
    const float coef = mixed.svfCoef, damping = mixed.svfDamping;
    // Going back to the ladder must leave the state-variable coefficients alone, which the next
    // two checks confirm.
    mixed.setParams(ladder, rate);
    EXPECT_EQ(mixed.svfCoef, coef);
    EXPECT_EQ(mixed.svfDamping, damping);
    std::vector<float> mixedOut(128);
    mixed.render(c.data(), mixedOut.data(), 128);

    // The reference filters each see only the blocks their own form processed in the mixed run: a
    // then c for the ladder, b for the state-variable form.
    Filter ladderOnly, svfOnly;
    ladderOnly.reset();
    svfOnly.reset();
    ladderOnly.setParams(ladder, rate);
    ladderOnly.render(a.data(), out.data(), 128);
    std::vector<float> ladderOut(128);
    ladderOnly.render(c.data(), ladderOut.data(), 128);
    svfOnly.setParams(svf, rate);
    svfOnly.render(b.data(), out.data(), 128);

    // Equality is exact because a form that is switched out must be frozen, not cleared or
    // advanced.
    EXPECT_EQ(mixedOut, ladderOut);
    EXPECT_EQ(mixed.svfLow, svfOnly.svfLow);
    EXPECT_EQ(mixed.svfBand, svfOnly.svfBand);
}

TEST_F(FilterTest, HighModesUseTheirLowThreeBits) {
    struct Case { float mode, sameAs; };
    // For example 11 is 8 + 3 and runs as 3, 127 has all three low bits set and runs as 7, and 128
    // has none and is a bypass.
    const Case cases[] = {{8, 0}, {9, 1}, {11, 3}, {13, 5}, {14, 6}, {15, 7}, {128, 0}, {127, 7}};
    const std::vector<float> in = ramp(200, 0.6f);
    for (auto c : cases) {
        Filter high = makeFilter(c.mode, 70, 100), low = makeFilter(c.sameAs, 70, 100);
        std::vector<float> a(200, 0.0f), b(200, 0.0f);
        high.render(in.data(), a.data(), 200);
        low.render(in.data(), b.data(), 200);
        EXPECT_EQ(a, b) << c.mode;
        for (float x : a) ASSERT_TRUE(std::isfinite(x)) << c.mode;
    }
}

TEST_F(FilterTest, StrideEightRunsTwoSidesIndependently) {
    constexpr int kFrames = 150;
    const std::vector<float> left = ramp(kFrames, 0.5f), right = ramp(kFrames, -0.9f);
    for (float mode = 1; mode <= 7; ++mode) {
        std::vector<float> buffer(2 * kFrames + 4, 42.0f);  // the tail must stay untouched
        for (int i = 0; i < kFrames; ++i) {
            buffer[2 * i] = left[i];
            buffer[2 * i + 1] = right[i];
        }
        Filter fl = makeFilter(mode, 90, 110), fr = makeFilter(mode, 90, 110);
        // The stride counts bytes, so 8 steps over two floats and 4 over one. It has to be set
        // after makeFilter, whose reset restores 4.
        fl.stride = fr.stride = 8;
        fl.render(buffer.data(), buffer.data(), kFrames);
        // Starting one float in puts this filter on the right samples. Since both work in place on
        // one buffer, a write to the wrong slot would spoil the other side.
        fr.render(buffer.data() + 1, buffer.data() + 1, kFrames);

        Filter ml = makeFilter(mode, 90, 110), mr = makeFilter(mode, 90, 110);
        std::vector<float> wantLeft(kFrames), wantRight(kFrames);
        ml.render(left.data(), wantLeft.data(), kFrames);
        mr.render(right.data(), wantRight.data(), kFrames);
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(buffer[2 * i], wantLeft[i]) << mode << " " << i;
            ASSERT_EQ(buffer[2 * i + 1], wantRight[i]) << mode << " " << i;
        }
        for (int i = 2 * kFrames; i < 2 * kFrames + 4; ++i) EXPECT_EQ(buffer[i], 42.0f);
    }
}

TEST_F(FilterTest, SplitRenderEqualsOneRender) {
    const std::vector<float> in = ramp(128, 0.7f);
    for (float mode = 0; mode <= 7; ++mode) {
        Filter whole = makeFilter(mode, 100, 120), split = makeFilter(mode, 100, 120);
        std::vector<float> a(128), b(128);
        whole.render(in.data(), a.data(), 128);
        split.render(in.data(), b.data(), 100);
        // The second call must pick up the state the first left after 100 samples. Neither length
        // is a multiple of 8, so a block length that is not a round number is covered too.
        split.render(in.data() + 100, b.data() + 100, 28);
        EXPECT_EQ(a, b) << mode;
    }
}

TEST_F(FilterTest, ResetClearsStateKeepsCoefficients) {
    Filter f = makeFilter(7, 90, 60);
    std::vector<float> v = ramp(64, 0.5f);
    f.stride = 8;
    // At stride 8, 32 frames already span all 64 floats of the buffer; a larger count would run
    // past its end.
    f.render(v.data(), v.data(), 32);
    const float pole = f.ladderPole, feedback = f.ladderFeedback;
    f.reset();
    EXPECT_EQ(f.stride, 4);
    EXPECT_EQ(f.mode, 7);
    EXPECT_EQ(f.ladderPole, pole);
    EXPECT_EQ(f.ladderFeedback, feedback);
    for (float s : {f.svfLow, f.svfBand, f.ladderLastInput, f.ladderStage1, f.ladderStage2,
                    f.ladderStage3, f.ladderStage4})
        EXPECT_EQ(s, 0.0f);
}
