// Checks the master low cut and high cut against their closed-form step responses.
#include "synth/fx/master_cut.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <cmath>
#include <vector>

#include "synth/units/synth_math.h"

using namespace vesperine;

// Checks how parameters become coefficients, then the filters' output for a unit step and for
// noise. Each coefficient is ((value + 1) / 128)^2, so 15 gives 0.125^2 = 0.015625, and 255 gives
// 4 because nothing limits it to 1. setParams comes before render, and the filter states carry
// over from one render call to the next.
TEST(MasterCut, CoefficientsFromBytes) {
    struct Case { float low, high, a, b; };
    const Case cases[] = {{15, 115, 0.015625f, 0.8212890625f},
                          {0, 0, 1.0f / 16384.0f, 1.0f / 16384.0f},
                          {127, 127, 1.0f, 1.0f},
                          {255, 63, 4.0f, 0.25f}};
    for (auto c : cases) {
        MasterCut cut;
        cut.setParams(c.low, c.high, test::rate44100());
        EXPECT_EQ(cut.a, c.a) << c.low;
        EXPECT_EQ(cut.b, c.b) << c.high;
    }
}

// A unit step on the left, silence on the right, from zero states.
TEST(MasterCut, StepResponses) {
    struct Case { float low, high; double (*want)(int); };
    // A low value of -1 makes the coefficient exactly 0, which takes the low cut out. With a = 1/4
    // the step decays as 1, 0.75, 0.5625; with b = 1/4 it rises as 0.25, 0.4375.
    const Case cases[] = {
        {63, 127, [](int n) { return std::pow(0.75, n); }},            // low cut only, a = 1/4
        {-1, 63, [](int n) { return 1.0 - std::pow(0.75, n + 1); }},   // a = 0, high cut b = 1/4
        {127, 127, [](int n) { return n == 0 ? 1.0 : 0.0; }},          // first difference
    };
    for (auto c : cases) {
        MasterCut cut;
        cut.setParams(c.low, c.high, test::rate44100());
        std::vector<float> buf(2 * 64);
        for (int i = 0; i < 64; ++i) buf[2 * i] = 1.0f;
        cut.render(buf.data(), 64);
        for (int i = 0; i < 64; ++i) {
            EXPECT_NEAR(buf[2 * i], c.want(i), 1e-6) << c.low << "/" << c.high << " @" << i;
            EXPECT_EQ(buf[2 * i + 1], 0.0f);
        }
    }
}

TEST(MasterCut, FullLowCutIsFirstDifferenceAndSkipsHighCut) {
    MasterCut cut;
    cut.setParams(127, 127, test::rate44100());
    // Non-zero states are planted so that any run of the high cut would show; they must come out
    // unchanged.
    cut.highLeft = 0.3f;
    cut.highRight = -0.2f;
    std::vector<float> in(2 * 200), buf;
    uint32_t seed = 7;
    for (float& v : in) v = noiseToBipolar(seed = noiseNext(seed));
    buf = in;
    cut.render(buf.data(), 120);
    // 240 floats are 120 frames. Frame 120 needs frame 119 from the first call, so this also
    // checks the carried state.
    cut.render(buf.data() + 240, 80);
    for (int i = 0; i < 400; ++i) {
        const float previous = i >= 2 ? in[i - 2] : 0.0f;
        EXPECT_NEAR(buf[i], in[i] - previous, 1e-6f) << i;
    }
    EXPECT_EQ(cut.highLeft, 0.3f);
    EXPECT_EQ(cut.highRight, -0.2f);
}
