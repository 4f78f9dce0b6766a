// Checks the shared numeric helpers against closed forms and their documented values.
#include "synth/units/synth_math.h"

#include <gtest/gtest.h>

#include <cmath>


using namespace vesperine;

// Block lengths scale 128 samples at 44100 Hz and round up: 48000 * 128 / 44100 is 139.3, which
// gives 140.
TEST(SynthMath, RateConstants) {
    struct Case { int rate; int block; };
    const Case cases[] = {{44100, 128}, {22050, 64}, {48000, 140}, {96000, 279}};
    for (auto c : cases) {
        const RateConstants rate = rateConstants(c.rate);
        EXPECT_EQ(rate.sampleRate, c.rate);
        EXPECT_EQ(rate.blockLength, c.block) << c.rate;
    }
    // Exact comparison suits values a float holds exactly, such as 1/128 and 12740060, which is
    // below 2^24.
    const RateConstants rate = rateConstants(44100);
    EXPECT_EQ(rate.blockLengthInv, 0.0078125f);
    EXPECT_EQ(rate.rateRatio, 1.0f);
    EXPECT_FLOAT_EQ(rate.dcPole, 0.99714285f);
    EXPECT_EQ(rate.noteStepBase, 12740060.0f);
    // These are the sine and cosine of one angle, so their squares must sum to 1.
    EXPECT_NEAR(rate.shelfSin, 0.02136975f, 1e-7f);
    EXPECT_NEAR(rate.shelfCos, 0.99977165f, 1e-7f);
}

// NaN and values outside int32_t give INT32_MIN, which -2^31 also yields as its true result, so
// callers cannot tell them apart.
TEST(SynthMath, RoundToIntTiesToEvenAndOutOfRange) {
    struct Case { float x; int32_t want; };
    const Case cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2},
                          {2147483648.0f, INT32_MIN}, {-2147483648.0f, INT32_MIN},
                          {-3e9f, INT32_MIN}, {NAN, INT32_MIN}, {INFINITY, INT32_MIN}};
    for (auto c : cases) EXPECT_EQ(roundToInt(c.x), c.want) << c.x;
    // Doubling wraps at 32 bits: 2^31 becomes 2^32, hence 0, while 2^30 becomes 0x80000000.
    EXPECT_EQ(doubledPhase(128.0f / 128.0f * 2147483648.0f), 0u);
    EXPECT_EQ(doubledPhase(0.5f * 2147483648.0f), 0x80000000u);
}

TEST(SynthMath, PhaseAndNoiseBitTricks) {
    EXPECT_EQ(phaseToUnit(0), 0.0f);
    // Only the top 23 bits count, so the result stays below 1 and phases up to 511 give 0. The
    // bipolar range is twice as wide, so its top is 2^-22 below 1.
    EXPECT_EQ(phaseToUnit(0xFFFFFFFFu), 1.0f - std::ldexp(1.0f, -23));
    EXPECT_EQ(phaseToUnit(511), 0.0f);
    EXPECT_EQ(phaseToUnit(0x80000000u), 0.5f);
    EXPECT_EQ(noiseToBipolar(0), -1.0f);
    EXPECT_EQ(noiseToBipolar(0xFFFFFFFFu), 1.0f - std::ldexp(1.0f, -22));
    EXPECT_EQ(noiseNext(0), 0x3619636Bu);
}

TEST(SynthMath, PowersOfTwo) {
    EXPECT_EQ(pow2Span10(0.0f), 0.0009765625f);
    EXPECT_EQ(pow2Span10(1.0f), 1.0f);
    EXPECT_NEAR(pow2Span10(127.0f / 128.0f), 0.94728799f, 1e-7f);
    // The tolerance is relative because the results run from about 0.0001 to 128.
    for (float x : {-13.3f, -1.0f, -0.25f, 0.0f, 0.7f, 3.9f, 7.0f})
        EXPECT_NEAR(pow2(x), std::exp2(x), std::exp2(x) * 1.2e-7f) << x;
    EXPECT_NEAR(powXY(0.9663845896720886f, 2.693f), std::pow(0.9663845896720886, 2.693), 1e-6);
}

TEST(SynthMath, FastSinMatchesSine) {
    EXPECT_EQ(fastSin(0.0f), 0.0f);
    // The approximation peaks 6.5e-6 short of 1, just inside the 7e-6 allowed in the sweep, which
    // covers over two turns each way.
    EXPECT_NEAR(fastSin(kHalfPi), 0.9999935f, 1e-7f);
    EXPECT_EQ(fastSin(-5.0f), fastSin(kTwoPi - 5.0f));
    for (int i = -400; i <= 400; ++i) {
        const float a = i * 0.0371f;
        EXPECT_NEAR(fastSin(a), std::sin(static_cast<double>(a)), 7e-6) << a;
    }
}

TEST(SynthMath, FastAtanDocumentedValues) {
    struct Case { float v; float want; };
    // From 2 upward the wanted values leave the true arctangent: atan(10) is 1.4711, not 0.6684.
    // The sweep against std::atan therefore stops below 2.
    const Case cases[] = {{1.0f, 0.7853946f}, {1.5f, 0.9827961f}, {2.0f, 1.0925230f},
                          {-22.6f, -0.3206807f}, {10.0f, 0.6684143f}, {0.0f, 0.0f}};
    for (auto c : cases) EXPECT_NEAR(fastAtan(c.v), c.want, 2e-7f) << c.v;
    EXPECT_TRUE(std::signbit(fastAtan(-0.0f)));
    for (float v = 0.0f; v < 2.0f; v += 0.01f)
        EXPECT_NEAR(fastAtan(v), std::atan(v), 1.5e-5f) << v;
}
