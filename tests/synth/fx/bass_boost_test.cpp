// Checks the 150 Hz low shelf by its measured response and its on/off behaviour.
#include "synth/fx/bass_boost.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "synth/units/synth_math.h"

using namespace vesperine;

namespace {

// Runs the shelf on sines, constants and noise and compares the output with the expected gains.
// measuredGain handles one frequency at a time, the constant input covers 0 Hz, and the noise test
// compares three units with different histories. Rendering works in place and the filter states
// last from block to block, so parameters are set before rendering and a buffer is refilled before
// it serves as input again.
constexpr double kPiD = std::numbers::pi;

// Gain of the left side for a sine of hz, from one DFT bin over whole cycles after settling.
double measuredGain(float boost, double hz) {
    BassBoost unit;
    unit.setParams(ParamSpan<kBassBoostParamCount>(&boost, kBassBoostParamCount), test::rate44100());
    const int settle = 20000, length = 44100;  // 1 s: whole cycles for integer hz
    std::vector<float> buf(2 * (settle + length));
    for (int i = 0; i < settle + length; ++i)
        buf[2 * i] = buf[2 * i + 1] = static_cast<float>(0.25 * std::sin(2 * kPiD * hz * i / 44100));
    for (int i = 0; i < settle + length; i += 128)
        unit.render(buf.data() + 2 * i, std::min(128, settle + length - i));
    double re = 0, im = 0;
    for (int i = settle; i < settle + length; ++i) {
        re += buf[2 * i] * std::cos(2 * kPiD * hz * i / 44100);
        im += buf[2 * i] * std::sin(2 * kPiD * hz * i / 44100);
    }
    // A sine of amplitude A sums to A * length / 2 whatever its phase, because the sine and cosine
    // parts are combined. At gain 2 the output amplitude is 0.5 and the magnitude 11025, and 11025
    // * 2 / 44100 / 0.25 gives 2.
    return std::hypot(re, im) * 2.0 / length / 0.25;
}

}  // namespace

// The shelf gives A^2 at 0 Hz, A at the corner and 1 far above it, with A = 2^(boost/128).
TEST(BassBoost, MeasuredResponse) {
    struct Case { float boost; double hz, gain, tolerance; };
    const Case cases[] = {{64, 150, std::sqrt(2.0), 1e-3}, {128, 150, 2.0, 1e-3},
                          {64, 5000, 1.0, 1e-4},           {128, 10000, 1.0, 1e-4}};
    for (auto c : cases)
        EXPECT_NEAR(measuredGain(c.boost, c.hz), c.gain, c.tolerance) << c.boost << " @" << c.hz;
}

TEST(BassBoost, DcGain) {
    struct Case { float boost; float gain; };
    const Case cases[] = {{64, 2.0f}, {128, 4.0f}, {32, std::sqrt(2.0f)}};
    for (auto c : cases) {
        BassBoost unit;
        unit.setParams(ParamSpan<kBassBoostParamCount>(&c.boost, kBassBoostParamCount), test::rate44100());
        std::vector<float> buf(2 * 128);
        // 200 blocks are 25600 frames, enough for the start-up transient to fade before the last
        // frame is checked.
        for (int block = 0; block < 200; ++block) {
            std::fill(buf.begin(), buf.end(), 0.5f);
            unit.render(buf.data(), 128);
        }
        // The expected level counts the guard as part of the input, so the gain applies to it as
        // well.
        EXPECT_NEAR(buf[254], c.gain * (0.5f + denormGuard), 1e-3f * c.gain) << c.boost;
        EXPECT_NEAR(buf[255], c.gain * (0.5f + denormGuard), 1e-3f * c.gain) << c.boost;
    }
}

TEST(BassBoost, OffLeavesBufferAndResumesFromOldStates) {
    std::vector<float> a(2 * 128), b(2 * 128);
    auto fill = [](std::vector<float>& v, uint32_t seed) {
        for (float& x : v) x = noiseToBipolar(seed = noiseNext(seed));
    };
    BassBoost switched, steady, fresh;
    const float on = 100.0f;
    // Both units get the same first block and so reach equal states; the buffer is refilled for
    // the second because render has overwritten it.
    for (BassBoost* u : {&switched, &steady}) {
        u->setParams(ParamSpan<kBassBoostParamCount>(&on, kBassBoostParamCount), test::rate44100());
        fill(a, 1);
        u->render(a.data(), 128);
    }

    for (float off : {0.4f, 0.5f, 0.0f}) {  // 0.5 rounds to the even 0
        switched.setParams(ParamSpan<kBassBoostParamCount>(&off, kBassBoostParamCount), test::rate44100());
        EXPECT_EQ(switched.enabled, 0) << off;
        fill(a, 2);
        b = a;
        switched.render(a.data(), 128);
        EXPECT_EQ(a, b) << off;
    }

    switched.setParams(ParamSpan<kBassBoostParamCount>(&on, kBassBoostParamCount), test::rate44100());
    steady.setParams(ParamSpan<kBassBoostParamCount>(&on, kBassBoostParamCount), test::rate44100());
    fresh.setParams(ParamSpan<kBassBoostParamCount>(&on, kBassBoostParamCount), test::rate44100());
    fill(a, 3);
    b = a;
    std::vector<float> c = a;
    switched.render(a.data(), 128);
    steady.render(b.data(), 128);
    fresh.render(c.data(), 128);
    EXPECT_EQ(a, b);
    // A unit starting from zero states gives another result, which shows that the old states
    // matter and that the equality above is no accident.
    EXPECT_NE(a, c);
}
