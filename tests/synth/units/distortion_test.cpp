// Distortion: shaper and clipper levels, crusher grid and pattern, sample and hold, filter modes.
#include "synth/units/distortion.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <array>
#include <cmath>
#include <vector>

#include "synth/units/synth_math.h"

using namespace vesperine;

namespace {

class DistortionTest : public ::testing::Test {
protected:
    // The filter tests hand this to a bare Filter, while makeDistortion takes its rate from
    // test::rate44100(); both stand for 44100 Hz, which the exact comparisons rely on.
    const RateConstants rate = rateConstants(44100);
};

Distortion makeDistortion(float mode, float drive, float valueA, float valueB) {
    Distortion d;
    d.reset();
    const std::array<float, kDistortionParamCount> p = {mode, drive, valueA, valueB};
    d.setParams(p, test::rate44100());
    return d;
}

// Sends one sample through the mono form. The unit is passed by reference and keeps its state, so
// calling this repeatedly on one unit is only independent of order in the modes without memory.
float one(Distortion& d, float x) {
    float y;
    d.render(&x, &y, 1);
    return y;
}

// A deterministic signal that is not symmetric and crosses the clipping ranges.
std::vector<float> signal(int n, float scale) {
    // The two sines add up to at most 1.4 * scale, so a scale of 0.9 can reach 1.26 and run past
    // full scale.
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = scale * (std::sin(0.11f * i) + 0.4f * std::sin(0.029f * i));
    return v;
}

}  // namespace

TEST_F(DistortionTest, DriveIsExponentialAroundThirtyTwo) {
    struct Case { float value, drive; };
    // The gain is 2^(value / 16 - 2): 104 gives 2^4.5 = 22.627 and 127 gives 2^5.9375 = 61.286.
    // The tolerance is relative because the expected values span from 0.25 to 61.
    const Case cases[] = {{0, 0.25f}, {32, 1.0f}, {64, 4.0f}, {104, 22.627417f}, {127, 61.286f}};
    for (auto c : cases)
        EXPECT_NEAR(makeDistortion(3, c.value, 0, 0).drive, c.drive, c.drive * 1e-5f) << c.value;
}

TEST_F(DistortionTest, ArctangentShaper) {
    struct Case { float drive, valueA, valueB, x, y, tol; };
    // The output is valueA / 128 times the arctangent of the driven input, divided by atan(drive).
    // With drive 1, valueA 64 and input 0.5 that is 0.5 * atan(0.5) / atan(1) = 0.5 * 0.59033.
    const Case cases[] = {
        {32, 128, 64, 1.0f, 0.999995f, 1e-6f}, {32, 128, 64, -1.0f, -0.999995f, 1e-6f},
        {32, 128, 64, 0.0f, 0.0f, 0.0f},       {32, 64, 64, 0.5f, 0.5f * 0.5903345f, 2e-5f},
        // Bias 0.5 at drive 1: atan(0.5) / atan(1) for silence.
        {32, 128, 96, 0.0f, 0.5903345f, 2e-5f},
        // Loud drives fold back: fastAtan(22.63) / atan(22.63).
        {104, 128, 64, 1.0f, 0.2098f, 2e-4f}, {104, 64, 64, 1.0f, 0.1049f, 1e-4f},
        {104, 128, 64, -1.0f, -0.2098f, 2e-4f}};
    for (auto c : cases) {
        Distortion d = makeDistortion(1, c.drive, c.valueA, c.valueB);
        EXPECT_NEAR(one(d, c.x), c.y, c.tol)
            << c.drive << " " << c.valueA << " " << c.valueB << " " << c.x;
    }
    // The loudest output at drive 22.63 comes from inputs near 3 / 22.63.
    Distortion d = makeDistortion(1, 104, 128, 64);
    // One unit can serve the whole sweep because this mode keeps nothing between samples. The step
    // of 0.0005 is a tenth of the tolerance on bestX, so the grid itself cannot cause a miss.
    float best = 0, bestX = 0;
    for (float x = 0.0f; x < 1.0f; x += 0.0005f) {
        const float y = one(d, x);
        if (y > best) best = y, bestX = x;
    }
    EXPECT_NEAR(best, 0.7615f, 2e-4f);
    EXPECT_NEAR(bestX, 0.133f, 0.005f);
}

TEST_F(DistortionTest, ClipperWithBias) {
    struct Case { float drive, valueA, valueB, x, y; };
    // The rule is valueA / 128 * clamp(drive * (x + bias), -1, 1) with bias = (valueB - 64) / 64.
    // The row with drive 64 and valueB 32 fixes the order: 4 * (0 - 0.5) = -2 clips to -1, whereas
    // a bias added after the drive would give -0.5.
    const Case cases[] = {
        {32, 128, 96, 0.6f, 1.0f},   {32, 128, 96, 0.5f, 1.0f},  {32, 128, 96, 0.25f, 0.75f},
        {32, 128, 96, -1.4f, -0.9f}, {32, 128, 96, -2.0f, -1.0f}, {32, 64, 96, 0.6f, 0.5f},
        {64, 128, 64, 0.125f, 0.5f}, {64, 128, 64, 0.3f, 1.0f},  {64, 128, 32, 0.0f, -1.0f},
        {32, 96, 64, -3.0f, -0.75f}};
    for (auto c : cases) {
        Distortion d = makeDistortion(2, c.drive, c.valueA, c.valueB);
        EXPECT_FLOAT_EQ(one(d, c.x), c.y)
            << c.drive << " " << c.valueA << " " << c.valueB << " " << c.x;
    }
}

TEST_F(DistortionTest, CrusherAtFullDepthIsTheSixteenBitGrid) {
    Distortion d = makeDistortion(3, 32, 0, 0);
    EXPECT_EQ(d.crushStep, 1);
    const std::vector<float> in = signal(4000, 0.9f);
    std::vector<float> out(in.size());
    d.render(in.data(), out.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        // The clamp is symmetric, so -32768 is not a legal output. Working in double keeps the
        // product with 32768 exact before it is rounded.
        const double q = std::clamp(std::nearbyint(in[i] * 32768.0), -32767.0, 32767.0);
        // Exact equality is possible because a 16-bit integer divided by 32768 fits a float
        // without rounding.
        ASSERT_EQ(out[i], static_cast<float>(q / 32768.0)) << in[i];
    }
}

TEST_F(DistortionTest, CrusherLevelsAndPattern) {
    // 32513 is the crush step at valueA 127, nearly full scale, so only zero and one level per
    // sign remain before the clamp. Input 0.4 is 13107, under half a step (16256.5), and goes to
    // 0; 0.5 is 16384 and goes to one level; 1.6 rounds to two levels and is clamped to 32767.
    constexpr float kLevel = 32513.0f / 32768.0f, kMax = 32767.0f / 32768.0f;
    struct Case { float drive, valueA, valueB, x, y; };
    // The pattern is valueB * 512 and acts after the clamp, so the output may exceed full scale:
    // 0.5 is 16384, and valueB 64 flips bit 32768 to give 49152, or 1.5. Negative input moves away
    // from zero in the same way, from -0.5 to -1.5, which a plain addition would not do.
    const Case cases[] = {
        {32, 127, 0, 0.4f, 0.0f},     {32, 127, 0, 0.5f, kLevel},  {32, 127, 0, -0.6f, -kLevel},
        {32, 127, 0, 1.6f, kMax},     {64, 127, 0, 0.15f, kLevel}, {32, 0, 0, 1.5f, kMax},
        {32, 0, 0, -1.0f, -kMax},     {32, 0, 64, 0.0f, 1.0f},      {32, 0, 64, 0.5f, 1.5f},
        {32, 0, 64, -0.5f, -1.5f},    {32, 0, 1, 0.0f, 512.0f / 32768.0f},
        {32, 127, 64, 0.4f, 1.0f},
        // Loud and non-finite inputs stay on the grid: the product is formed in 64 bits.
        {32, 127, 0, 1e5f, kMax},     {32, 127, 0, -1e9f, -kMax},  {32, 127, 0, NAN, -kMax},
        {127, 127, 0, 600.0f, kMax}};
    for (auto c : cases) {
        Distortion d = makeDistortion(3, c.drive, c.valueA, c.valueB);
        EXPECT_EQ(one(d, c.x), c.y) << c.drive << " " << c.valueA << " " << c.valueB << " " << c.x;
    }
}

TEST_F(DistortionTest, SampleAndHoldInterval) {
    // A new input is taken every 2^32 / holdStep samples, 1 / 2^(10 (valueA / 128 - 1)):
    // 1024 at 0, 32 at 64, about 1.06 at 127, never at 128. The input is i + 1 at sample i,
    // so each output names the sample it was taken from.
    constexpr int kSamples = 5000;
    std::vector<float> in(kSamples);
    for (int i = 0; i < kSamples; ++i) in[i] = static_cast<float>(i + 1);
    // Both ends of the range matter here: 127 takes nearly every sample and 128 must take none,
    // leaving the output at the zero that reset put in the hold.
    for (float valueA : {0.0f, 64.0f, 96.0f, 127.0f, 128.0f}) {
        Distortion d = makeDistortion(4, 32, valueA, 0);
        std::vector<float> out(kSamples);
        // Rendering in blocks of 128 checks that the phase and the held value survive from call to
        // call; at valueA 0 a single interval spans eight blocks.
        for (int i = 0; i < kSamples; i += 128)
            d.render(in.data() + i, out.data() + i, std::min(128, kSamples - i));
        const double perSample = valueA >= 128 ? 0.0 : std::exp2(10.0 * (valueA / 128.0 - 1.0));
        int takes = 0;
        for (int i = 0; i < kSamples; ++i) {
            // Since the input rises at every sample, each take changes the output, and counting
            // changes counts takes. The value before the first sample is the 0 left by reset.
            const float before = i == 0 ? 0.0f : out[i - 1];
            if (out[i] != before) {
                ++takes;
                ASSERT_EQ(out[i], in[i]) << valueA << " " << i;
                // The k-th take happens at the sample where k / perSample is reached.
                ASSERT_NEAR(i + 1, takes / perSample, 1.0) << valueA << " " << i;
            }
        }
        // The cast drops the unfinished interval: 5000 / 1024 = 4.88 gives 4 takes at valueA 0,
        // and 5000 / 32 = 156.25 gives 156 at 64.
        EXPECT_EQ(takes, static_cast<int>(kSamples * perSample)) << valueA;
        EXPECT_EQ(d.heldRight, 0.0f);  // the mono form holds only the left value
    }
    Distortion slow = makeDistortion(4, 32, 0, 0);
    std::vector<float> out(kSamples);
    slow.render(in.data(), out.data(), kSamples);
    // The phase has to complete a full interval before the first take, so zeros come out up to
    // index 1022 and the 1024th sample, at index 1023, is the first one held.
    EXPECT_EQ(out[1022], 0.0f);
    EXPECT_EQ(out[1023], 1024.0f);
    EXPECT_EQ(out[2046], 1024.0f);
    EXPECT_EQ(out[2047], 2048.0f);
}

TEST_F(DistortionTest, StereoSampleAndHoldTakesBothSidesTogether) {
    constexpr int kFrames = 500;
    std::vector<float> buffer(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        buffer[2 * i] = static_cast<float>(i + 1);
        buffer[2 * i + 1] = -2.0f * static_cast<float>(i + 1);
    }
    Distortion d = makeDistortion(4, 32, 64, 0);  // every 32 frames
    d.renderStereo(buffer.data(), 200);
    // The split at frame 200 falls inside the interval that began with value 192, so the second
    // call must carry on with the phase and both held values. The offset is 400 because each frame
    // is two floats.
    d.renderStereo(buffer.data() + 400, kFrames - 200);
    for (int i = 0; i < kFrames; ++i) {
        // Integer division rounds down to the last multiple of 32: i = 30 gives 0, i = 31 gives
        // 32, and the last frame, i = 499, gives 480.
        const float want = static_cast<float>((i + 1) / 32 * 32);
        ASSERT_EQ(buffer[2 * i], want) << i;
        ASSERT_EQ(buffer[2 * i + 1], -2.0f * want) << i;
    }
    EXPECT_EQ(d.heldLeft, 480.0f);
    EXPECT_EQ(d.heldRight, -960.0f);
}

TEST_F(DistortionTest, StatelessModesInStereoAreTheMonoRule) {
    const std::vector<float> in = signal(256, 1.3f);
    // Mode 18 belongs here because its low four bits are 2, the clipper. Without memory, 128
    // stereo frames must equal the same 256 floats rendered as one mono run.
    for (float mode : {0.0f, 1.0f, 2.0f, 3.0f, 18.0f}) {
        Distortion stereo = makeDistortion(mode, 70, 100, 20);
        Distortion mono = makeDistortion(mode, 70, 100, 20);
        std::vector<float> a = in, b(in.size());
        stereo.renderStereo(a.data(), 128);
        mono.render(in.data(), b.data(), 256);
        EXPECT_EQ(a, b) << mode;
    }
}

TEST_F(DistortionTest, FilterModesRunTheEmbeddedFilters) {
    constexpr int kFrames = 128;
    const std::vector<float> left = signal(kFrames, 0.6f), right = signal(kFrames, -0.8f);
    const float valueA = 90, valueB = 100;
    for (int mode = 5; mode <= 31; ++mode) {
        // Skips 16 to 20, whose low four bits select the modes 0 to 4 that do not filter.
        if ((mode & 15) < 5) continue;
        auto reference = [&](const std::vector<float>& in) {
            Filter f;
            f.reset();
            // Filter modes start at 1 where distortion modes start at 5. The reference gets no
            // drive, so an exact match also shows that the drive of 10 below leaves these modes
            // untouched.
            const std::array<float, kFilterParamCount> p = {static_cast<float>(mode - 4), valueA,
                                                            valueB};
            f.setParams(p, rate);
            std::vector<float> out(kFrames);
            f.render(in.data(), out.data(), kFrames);
            f.render(in.data(), out.data(), kFrames);  // second block continues the state
            return out;
        };
        const std::vector<float> wantLeft = reference(left);
        const std::vector<float> wantRight = reference(right);

        // Mono: filterA alone, at stride 4.
        Distortion mono = makeDistortion(static_cast<float>(mode), 10, valueA, valueB);
        std::vector<float> out(kFrames);
        mono.render(left.data(), out.data(), kFrames);
        mono.render(left.data(), out.data(), kFrames);
        EXPECT_EQ(out, wantLeft) << mode;
        EXPECT_EQ(mono.filterA.stride, 4);

        // Stereo: one filter per side, for every filter mode, never past the buffer.
        Distortion stereo = makeDistortion(static_cast<float>(mode), 10, valueA, valueB);
        // The eight extra floats hold a marker value that the check after the loop expects
        // unchanged.
        std::vector<float> buffer(2 * kFrames + 8, 7.0f);
        for (int block = 0; block < 2; ++block) {
            // The buffer is refilled for each block because renderStereo works in place and would
            // otherwise filter its own output.
            for (int i = 0; i < kFrames; ++i) {
                buffer[2 * i] = left[i];
                buffer[2 * i + 1] = right[i];
            }
            stereo.renderStereo(buffer.data(), kFrames);
        }
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(buffer[2 * i], wantLeft[i]) << mode << " " << i;
            ASSERT_EQ(buffer[2 * i + 1], wantRight[i]) << mode << " " << i;
        }
        for (int i = 2 * kFrames; i < 2 * kFrames + 8; ++i) ASSERT_EQ(buffer[i], 7.0f) << mode;
        // The units differ only in the render call, so it is rendering in stereo that sets the
        // stride to 8.
        EXPECT_EQ(stereo.filterA.stride, 8);
        EXPECT_EQ(stereo.filterB.stride, 8);
    }
}

TEST_F(DistortionTest, ModesAboveFifteenUseTheirLowFourBits) {
    const std::vector<float> in = signal(256, 1.1f);
    for (int mode = 16; mode <= 31; ++mode) {
        Distortion high = makeDistortion(static_cast<float>(mode), 50, 70, 40);
        Distortion low = makeDistortion(static_cast<float>(mode & 15), 50, 70, 40);
        std::vector<float> a(256), b(256);
        high.render(in.data(), a.data(), 256);
        low.render(in.data(), b.data(), 256);
        EXPECT_EQ(a, b) << mode;
        a = in;
        b = in;
        // The same two units continue from the mono pass, so whatever state the hold and filter
        // modes built up there must also agree.
        high.renderStereo(a.data(), 128);
        low.renderStereo(b.data(), 128);
        EXPECT_EQ(a, b) << mode;
    }
}

TEST_F(DistortionTest, ResetClearsHoldAndFiltersKeepsSettings) {
    Distortion d = makeDistortion(7, 40, 80, 90);
    std::vector<float> buffer = signal(256, 0.5f);
    // A stereo run in a filter mode first puts state into both filters and sets their stride to 8.
    // The switch to mode 4 then fills the hold, so one reset has both kinds of state to clear.
    d.renderStereo(buffer.data(), 128);
    const std::array<float, kDistortionParamCount> p = {4, 40, 100, 0};
    d.setParams(p, rate);
    d.renderStereo(buffer.data(), 128);
    d.reset();
    EXPECT_EQ(d.mode, 4);
    // A step that is still nonzero shows that reset keeps what setParams computed and that the
    // unit can go on without another setParams.
    EXPECT_NE(d.holdStep, 0u);
    EXPECT_EQ(d.holdPhase, 0u);
    EXPECT_EQ(d.heldLeft, 0.0f);
    EXPECT_EQ(d.heldRight, 0.0f);
    EXPECT_EQ(d.filterA.svfLow, 0.0f);
    EXPECT_EQ(d.filterB.svfBand, 0.0f);
    // Reset also returns the stride from the stereo 8 to the mono 4.
    EXPECT_EQ(d.filterA.stride, 4);
    EXPECT_EQ(d.filterB.stride, 4);
}
