// Checks the compressor's mode decoding, scaling, gain computer, lookahead and detector states.
#include "synth/fx/compressor.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "synth/units/synth_math.h"

using namespace vesperine;

namespace {

// Parameter order: mode, stereo, autoGain, lookahead, threshold, ratio, attack, release, output.
using Params = std::array<float, kCompressorParamCount>;

std::unique_ptr<Compressor> makeCompressor(const Params& p, const RateConstants& rate = test::rate44100()) {
    auto c = std::make_unique<Compressor>();
    c->setRate(rate);
    c->init();
    c->setParams(p, rate);
    return c;
}

// Renders interleaved stereo in blocks of 128 with a shared scratch, as the synthesizer does.
void renderAll(Compressor& c, std::vector<float>& buf) {
    std::vector<float> scratch(2 * 128);
    const int frames = static_cast<int>(buf.size() / 2);
    for (int i = 0; i < frames; i += 128) c.render(buf.data() + 2 * i, std::min(128, frames - i), scratch.data());
}

bool ringIsEmpty(const Compressor& c) {
    return std::all_of(std::begin(c.rmsRing), std::end(c.rmsRing), [](float v) { return v == 0.0f; });
}

}  // namespace

TEST(Compressor, MasterExampleScaling) {
    auto c = makeCompressor({1, 1, 1, 1, 88, 21, 63, 73, 99});
    EXPECT_EQ(c->mode, 2);
    EXPECT_EQ(c->lookaheadLast, 44);
    EXPECT_NEAR(1.0 / c->inverseThreshold, 8.0 * std::exp2(10.0 * (88.0 / 128 - 1)), 1e-6);
    EXPECT_NEAR(1.0 / c->inverseThreshold, 0.917, 5e-4);
    EXPECT_EQ(c->ratio, 21.0f / 128.0f);
    EXPECT_NEAR(c->attack, std::exp2(-12.0 * 63 / 128), 1e-7);
    EXPECT_NEAR(c->release, std::exp2(-16.0 * 73 / 128), 1e-7);
    EXPECT_NEAR(c->outputGain, 4.555, 5e-4);  // auto gain: no factor T

    auto manual = makeCompressor({1, 1, 0, 1, 88, 21, 63, 73, 99});
    EXPECT_NEAR(manual->outputGain, 4.555 * 0.917, 1e-3);
}

TEST(Compressor, ModeDecoding) {
    // mode parameter 0..8 with stereo 0; stereo 1 adds 2; the pattern repeats every 8.
    const int32_t linked[9] = {5, 0, 1, 0, 1, 4, 5, 4, 5};
    for (int stereo = 0; stereo < 2; ++stereo)
        for (int m = 0; m <= 16; ++m) {
            auto c = makeCompressor({static_cast<float>(m), static_cast<float>(stereo), 0, 0, 64, 64, 0, 0, 64});
            EXPECT_EQ(c->mode, linked[m <= 8 ? m : m - 8] + 2 * stereo) << m << "/" << stereo;
        }
}

// Below the threshold the gain stays 1: the output is the input delayed by L + 1 frames and
// scaled by 2^((output - 64) / 16), divided by the threshold with automatic gain.
TEST(Compressor, BelowThresholdIsDelayedPassthrough) {
    struct Case { float mode, stereo, autoGain, lookahead, output; int delay; };
    const Case cases[] = {{1, 0, 0, 0, 64, 1},   {2, 0, 0, 1, 80, 45},    {1, 1, 1, 10, 64, 442},
                          {2, 1, 1, 1, 48, 45},  {3, 0, 0, 255, 64, 5700}};  // 255 keeps to the line
    for (auto c : cases) {
        auto unit = makeCompressor({c.mode, c.stereo, c.autoGain, c.lookahead, 128, 128, 0, 0, c.output});
        const int frames = 7000;
        std::vector<float> in(2 * frames);
        for (int i = 0; i < frames; ++i) {
            in[2 * i] = 0.5f * std::sin(0.01f * i);
            in[2 * i + 1] = 0.3f * std::cos(0.013f * i);
        }
        std::vector<float> out = in;
        renderAll(*unit, out);
        const double scale = std::exp2((c.output - 64) / 16.0) / (c.autoGain != 0 ? 8.0 : 1.0);
        for (int i = 0; i < 2 * frames; ++i) {
            const double want = i >= 2 * c.delay ? in[i - 2 * c.delay] * scale : 0.0;
            ASSERT_NEAR(out[i], want, 1e-6) << c.lookahead << " @" << i / 2;
        }
        EXPECT_EQ(unit->gainLeft, 1.0f);
        EXPECT_EQ(unit->gainRight, 1.0f);
    }
}

// A constant level lambda above the threshold settles the gain at 1 / ((lambda - 1) r + 1);
// with ratio 128 the output sits at the threshold, 1.0 with automatic gain.
TEST(Compressor, ConstantLevelSettlesAtRatio) {
    struct Case { float mode, stereo, ratio; double lambda; };
    const double rmsLambda = (0.5 + denormGuard) / 0.25;
    const Case cases[] = {{1, 0, 128, 2.0},       {1, 1, 128, 2.0},       {2, 0, 128, rmsLambda},
                          {2, 1, 128, rmsLambda}, {1, 0, 64, 2.0},        {2, 1, 0, rmsLambda}};
    for (auto c : cases) {
        auto unit = makeCompressor({c.mode, c.stereo, 1, 0, 64, c.ratio, 32, 32, 64});  // T = 1/4
        std::vector<float> buf(2 * 12800, 0.5f);
        renderAll(*unit, buf);
        const double gain = 1.0 / ((c.lambda - 1.0) * c.ratio / 128.0 + 1.0);
        EXPECT_NEAR(unit->gainLeft, gain, 1e-4) << c.mode << "/" << c.stereo << "/" << c.ratio;
        EXPECT_NEAR(unit->gainRight, gain, 1e-4) << c.mode << "/" << c.stereo << "/" << c.ratio;
        EXPECT_NEAR(buf.back(), 2.0 * gain, 2e-4);
    }
}

TEST(Compressor, AttackZeroJumpsAndReleaseRecoversSlowly) {
    // Per-side peak, threshold 1/4, full ratio, attack 0, release 64 (2^-8 per sample).
    auto unit = makeCompressor({1, 1, 1, 0, 64, 128, 0, 64, 64});
    std::vector<float> scratch(2);
    float frame[2] = {1.0f, 0.0f};  // left level 4: target 1/4
    unit->render(frame, 1, scratch.data());
    EXPECT_FLOAT_EQ(unit->gainLeft, 0.25f);
    EXPECT_EQ(unit->gainRight, 1.0f);  // the silent side keeps its own gain

    auto slow = makeCompressor({1, 1, 1, 0, 64, 128, 64, 64, 64});  // attack 2^-6
    float again[2] = {1.0f, 0.0f};
    slow->render(again, 1, scratch.data());
    EXPECT_FLOAT_EQ(slow->gainLeft, 1.0f + (0.25f - 1.0f) / 64.0f);

    // Silence afterwards: the envelope decays by 0.9998 per sample, the gain rises with the
    // release coefficient towards the falling target.
    float silent[2] = {0.0f, 0.0f};
    unit->render(silent, 1, scratch.data());
    const float target = 1.0f / (unit->peakLeft * 4.0f);
    EXPECT_FLOAT_EQ(unit->gainLeft, 0.25f + (target - 0.25f) / 256.0f);
}

TEST(Compressor, PeakEnvelopeOfSilenceSettlesAtGuardLevel) {
    auto unit = makeCompressor({1, 0, 1, 0, 64, 64, 0, 0, 64});
    std::vector<float> buf(2 * 128 * 800);
    renderAll(*unit, buf);
    EXPECT_NEAR(unit->peakLeft, denormGuard / (1.0 - 0.9998000264167786), 1e-4);
    EXPECT_NEAR(unit->peakLeft, 0.019, 1e-4);
}

TEST(Compressor, ModeChangeClearsDetectorAndResetsGains) {
    auto unit = makeCompressor({2, 0, 1, 3, 64, 128, 32, 32, 64});  // linked RMS
    std::vector<float> buf(2 * 1024, 0.9f);
    renderAll(*unit, buf);
    unit->peakLeft = unit->peakRight = 0.5f;  // left over from an earlier peak mode
    ASSERT_LT(unit->gainLeft, 1.0f);
    ASSERT_FALSE(ringIsEmpty(*unit));
    const int32_t rmsPosition = unit->rmsPosition, lookaheadPosition = unit->lookaheadPosition;
    const float delayed = unit->lookaheadLine[2 * lookaheadPosition];

    const Params same = {4, 0, 1, 3, 64, 128, 32, 32, 64};  // 4 decodes to linked RMS again
    unit->setParams(same, test::rate44100());
    EXPECT_LT(unit->gainLeft, 1.0f);
    EXPECT_FALSE(ringIsEmpty(*unit));

    const Params perSide = {2, 1, 1, 3, 64, 128, 32, 32, 64};
    unit->setParams(perSide, test::rate44100());
    EXPECT_EQ(unit->mode, 3);
    EXPECT_TRUE(ringIsEmpty(*unit));
    EXPECT_EQ(unit->rmsSumLeft, 0.0f);
    EXPECT_EQ(unit->rmsSumRight, 0.0f);
    EXPECT_EQ(unit->peakLeft, 0.0f);
    EXPECT_EQ(unit->peakRight, 0.0f);
    EXPECT_EQ(unit->gainLeft, 1.0f);
    EXPECT_EQ(unit->gainRight, 1.0f);
    EXPECT_EQ(unit->rmsPosition, rmsPosition);
    EXPECT_EQ(unit->lookaheadPosition, lookaheadPosition);
    EXPECT_EQ(unit->lookaheadLine[2 * lookaheadPosition], delayed);
}

TEST(Compressor, FirstModeZeroStartsFromZeroGain) {
    auto unit = makeCompressor({1, 0, 1, 0, 128, 64, 0, 64, 64});  // mode 0, as the reset one
    EXPECT_EQ(unit->gainLeft, 0.0f);
    std::vector<float> buf(2 * 4, 0.1f);
    renderAll(*unit, buf);
    EXPECT_NEAR(unit->gainLeft, 1.0 - std::pow(1.0 - 1.0 / 256, 4), 1e-6);  // rises with release
}

TEST(Compressor, BypassLeavesBufferAndState) {
    auto unit = makeCompressor({0, 1, 1, 5, 64, 128, 32, 32, 64});
    ASSERT_EQ(unit->mode, 7);
    std::vector<float> buf(2 * 300, 0.7f);
    const std::vector<float> before = buf;
    renderAll(*unit, buf);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(unit->lookaheadPosition, 0);
    EXPECT_EQ(unit->peakLeft, 0.0f);
    EXPECT_EQ(unit->lookaheadLine[0], 0.0f);
}

// Rounding leaves the running sum of squares below zero once the loud part has left the window;
// the level then reads as silence instead of a NaN that would stick in the gain.
TEST(Compressor, LoudThenSilentRmsNeverGivesNaN) {
    for (float stereo : {0.0f, 1.0f}) {
        auto unit = makeCompressor({2, stereo, 1, 0, 64, 128, 32, 64, 64});
        std::vector<float> buf(2 * 128 * 400), scratch(2 * 128);
        uint32_t seed = 1;
        for (size_t i = 0; i < buf.size() / 2; ++i) buf[i] = 4.0f * noiseToBipolar(seed = noiseNext(seed));
        float lowest = 0.0f;
        for (size_t i = 0; i < buf.size(); i += 256) {
            unit->render(buf.data() + i, 128, scratch.data());
            lowest = std::min({lowest, unit->rmsSumLeft, unit->rmsSumRight});
        }
        EXPECT_LT(lowest, 0.0f) << "the input no longer drives the sum negative";
        EXPECT_TRUE(std::none_of(buf.begin(), buf.end(), [](float v) { return std::isnan(v); })) << stereo;
        EXPECT_FALSE(std::isnan(unit->gainLeft));
        EXPECT_FALSE(std::isnan(unit->gainRight));
    }
}

TEST(Compressor, SplitBlocksMatchOneBlock) {
    for (float mode : {1.0f, 2.0f}) {
        auto whole = makeCompressor({mode, 1, 0, 2, 40, 90, 50, 70, 70});
        auto split = makeCompressor({mode, 1, 0, 2, 40, 90, 50, 70, 70});
        std::vector<float> a(2 * 128 * 30), scratch(2 * 128);
        uint32_t seed = 4;
        for (float& v : a) v = noiseToBipolar(seed = noiseNext(seed));
        std::vector<float> b = a;
        for (size_t i = 0; i < a.size(); i += 256) {
            whole->render(a.data() + i, 128, scratch.data());
            split->render(b.data() + i, 100, scratch.data());
            split->render(b.data() + i + 200, 28, scratch.data());
        }
        EXPECT_EQ(a, b) << mode;
    }
}
