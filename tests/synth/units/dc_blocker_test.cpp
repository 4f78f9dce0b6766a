// DC blocker: step response, flush to exact zero, corner frequency, stereo sides.
#include "synth/units/dc_blocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "synth/units/synth_math.h"
#include "tests/synth/units/signal_probe.h"

using namespace vesperine;

class DcBlockerTest : public ::testing::Test {
protected:
    const RateConstants rate = rateConstants(44100);
};

TEST_F(DcBlockerTest, StepDecaysByThePoleThenFlushesToZero) {
    DcBlocker dc;
    dc.reset();
    std::vector<float> v(20000, 1.0f);
    dc.render(v.data(), v.data(), 20000, rate.dcPole);
    EXPECT_EQ(v[0], 1.0f);
    const double pole = 1.0 - 126.0 / 44100.0;
    for (int n : {1, 10, 100, 1000, 3000})
        EXPECT_NEAR(v[n], std::pow(pole, n), 1e-5) << n;
    // The decay stops where pole * y - 1 can no longer change by one step of 1's grid
    // (about 1e-5 for an input of 1); after the input falls back to 0 the residue sits far
    // below the guard.
    EXPECT_LT(std::fabs(v[19999]), 2e-5f);
    EXPECT_EQ(dc.lastInput, 1.0f);
    std::vector<float> silence(20000, 0.0f);
    dc.render(silence.data(), silence.data(), 20000, rate.dcPole);
    EXPECT_NEAR(silence[0], -1.0f, 1e-4f);
    EXPECT_LT(std::fabs(silence.back()), 1e-10f);
}

TEST_F(DcBlockerTest, CornerNearTwentyHertz) {
    // |1 - e^-jw| / |1 - pole e^-jw|: about -3 dB at 126 / 2 pi Hz, 2 / (1 + pole) at Nyquist.
    const double pole = 1.0 - 126.0 / 44100.0;
    struct Case { double hz, tol; };
    const Case cases[] = {{2.0, 0.002}, {126.0 / (2.0 * M_PI), 0.003}, {60.0, 0.002},
                          {1000.0, 0.0005}, {15000.0, 0.0005}};
    for (auto c : cases) {
        const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * c.hz / 44100.0);
        const double want = std::abs(1.0 - z) / std::abs(1.0 - pole * z);
        DcBlocker dc;
        dc.reset();
        const double gain = test::measuredGain(
            [&](const float* in, float* out, int n) { dc.render(in, out, n, rate.dcPole); }, c.hz, 44100.0,
            0.5f, 20000);
        EXPECT_NEAR(gain, want, want * c.tol) << c.hz;
    }
}

TEST_F(DcBlockerTest, StereoSidesMatchTwoMonoBlockers) {
    constexpr int kFrames = 300;
    std::vector<float> left(kFrames), right(kFrames), frames(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        left[i] = 0.3f + 0.5f * std::sin(0.05f * i);
        right[i] = i < 100 ? 0.0f : -0.8f;
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    StereoDcBlocker stereo;
    stereo.reset();
    stereo.render(frames.data(), frames.data(), 200, rate.dcPole);
    stereo.render(frames.data() + 400, frames.data() + 400, kFrames - 200, rate.dcPole);
    DcBlocker l, r;
    l.reset();
    r.reset();
    l.render(left.data(), left.data(), kFrames, rate.dcPole);
    r.render(right.data(), right.data(), kFrames, rate.dcPole);
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(frames[2 * i], left[i]) << i;
        ASSERT_EQ(frames[2 * i + 1], right[i]) << i;
    }
}
