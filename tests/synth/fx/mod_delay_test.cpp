// Checks the modulated delay's scaling, its read positions and its wet/dry paths.
#include "synth/fx/mod_delay.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/units/synth_math.h"

using namespace vesperine;

namespace {

// A delay with its own lines, as the synthesizer would hand them over.
struct Fixture {
    explicit Fixture(uint32_t length, const RateConstants& rate = test::rate44100())
        : left(ModDelay::lineCapacity(length)), right(ModDelay::lineCapacity(length)) {
        unit.setLines(left.data(), right.data(), length, rate);
        unit.reset();
    }
    void set(const std::array<float, kModDelayParamCount>& p, const RateConstants& rate = test::rate44100()) {
        unit.setParams(p, rate);
    }
    std::vector<float> left, right;
    ModDelay unit;
};

// Both sides carry an impulse of 1 at frame 0; the chorus renders in blocks of 128.
// warmUp frames of silence come first, so the lines hold the guard value instead of zeros.
std::vector<float> impulseInPlace(ModDelay& d, int frames, int warmUp = 0) {
    std::vector<float> buf(2 * std::max(frames, warmUp));
    for (int i = 0; i < warmUp; i += 128) d.render(buf.data() + 2 * i, std::min(128, warmUp - i));
    buf.assign(2 * frames, 0.0f);
    buf[0] = buf[1] = 1.0f;
    for (int i = 0; i < frames; i += 128) d.render(buf.data() + 2 * i, std::min(128, frames - i));
    return buf;
}

}  // namespace

TEST(ModDelay, ParameterScaling) {
    Fixture global(32768);
    global.set({87, 88, 69, 90, 1, 4, 61});
    const ModDelay& d = global.unit;
    EXPECT_EQ(d.wet, 0.359375f);
    EXPECT_EQ(d.dry, 0.640625f);
    EXPECT_EQ(d.feedback, 0.375f);
    EXPECT_EQ(d.leftDelay, 17112);
    EXPECT_EQ(d.rightDelay, 22320);
    EXPECT_EQ(d.lfoRate, 2035);
    EXPECT_EQ(d.lfoDepth, 32);
    EXPECT_EQ(d.rightPhaseOffset, static_cast<uint32_t>(-3 * (1 << 25)));  // -3/128 of a cycle

    // The phase offset is (lfoPhase - 64) / 128 of a cycle, also for global bytes from 192 up.
    struct Case { float phase; uint32_t offset; };
    const Case phases[] = {{64, 0}, {0, 0x80000000u}, {128, 0x80000000u}, {96, 0x40000000u},
                           {192, 0}, {255, 63u << 25}};
    for (auto c : phases) {
        global.set({64, 64, 0, 0, 0, 0, c.phase});
        EXPECT_EQ(global.unit.rightPhaseOffset, c.offset) << c.phase;
    }

    Fixture channel(2048);
    channel.set({0, 128, 128, 1, 128, 128, 64});
    EXPECT_EQ(channel.unit.wet, -1.0f);
    EXPECT_EQ(channel.unit.dry, 0.0f);
    EXPECT_EQ(channel.unit.feedback, 1.0f);
    EXPECT_EQ(channel.unit.leftDelay, 1024);
    EXPECT_EQ(channel.unit.rightDelay, 8);
    EXPECT_EQ(channel.unit.lfoRate, 1973916);
    EXPECT_EQ(channel.unit.lfoDepth, 1023);

    {  // the LFO keeps its frequency in Hz
        channel.set({0, 128, 128, 1, 128, 128, 64}, rateConstants(22050));
        EXPECT_EQ(channel.unit.lfoRate, 3947831);
    }
}

// With no depth and no feedback an impulse comes back once: on the right after the delay, on
// the left one sample earlier. A delay of 0 reads a whole line (right) or all but one sample
// (left) back; a delay of 1 on the left reads the slot about to be written, a whole line back.
TEST(ModDelay, ImpulseTiming) {
    struct Case { uint32_t length; float time; int right, left; };
    const Case cases[] = {{2048, 0.125f, 1, 2048},   {2048, 1, 8, 7},     {2048, 10, 80, 79},
                          {2048, 128, 1024, 1023}, {2048, 0, 2048, 2047}, {32768, 1, 248, 247},
                          {32768, 0, 32768, 32767}};
    for (auto c : cases) {
        Fixture f(c.length);
        f.set({128, 64, c.time, c.time, 0, 0, 64});
        const std::vector<float> out = impulseInPlace(f.unit, static_cast<int>(c.length) + 256);
        ASSERT_EQ(out.size(), 2 * (c.length + 256));
        for (int i = 0; i < static_cast<int>(c.length) + 256; ++i) {
            EXPECT_NEAR(out[2 * i], i == c.left ? 1.0f : 0.0f, 1e-5f) << c.time << " left @" << i;
            EXPECT_NEAR(out[2 * i + 1], i == c.right ? 1.0f : 0.0f, 1e-5f) << c.time << " right @" << i;
        }
    }
}

// The swept read adds m + f samples, m + f = triangle(phase) x depth / 2^32; the weight f goes
// to the older neighbour, so the centroid of the returned impulse sits exactly there.
TEST(ModDelay, SweptReadInterpolates) {
    struct Case { uint32_t phase, offset; int32_t depth; double extraLeft, extraRight; };
    const Case cases[] = {
        {0x40000000u, 0, 100, 50, 50},           // triangle at half height
        {0x50000000u, 0, 1, 0.625, 0.625},       // 0.625 of a sample
        {0x50000000u, 0, 3, 1.875, 1.875},
        {0, 0x40000000u, 100, 0, 50},            // the right side runs a quarter cycle ahead
        {0xC0000000u, 0x40000000u, 64, 32, 0},   // falling half at half height; right wraps to 0
    };
    for (auto c : cases) {
        Fixture f(2048);
        f.set({128, 64, 5, 5, 0, 0, 64});
        f.unit.lfoRate = 0;
        f.unit.lfoPhase = c.phase;
        f.unit.rightPhaseOffset = c.offset;
        f.unit.lfoDepth = c.depth;
        const std::vector<float> out = impulseInPlace(f.unit, 256, 2048);
        double moment[2] = {}, mass[2] = {};
        for (int i = 0; i < 256; ++i)
            for (int side = 0; side < 2; ++side) {
                const double v = out[2 * i + side] - denormGuard;
                moment[side] += i * v;
                mass[side] += v;
            }
        EXPECT_NEAR(mass[0], 1.0, 1e-5);
        EXPECT_NEAR(mass[1], 1.0, 1e-5);
        EXPECT_NEAR(moment[0] / mass[0], 39 + c.extraLeft, 1e-5) << c.phase << "/" << c.depth;
        EXPECT_NEAR(moment[1] / mass[1], 40 + c.extraRight, 1e-5) << c.phase << "/" << c.depth;
    }
}

// Each pass round the loop multiplies the echo by the feedback (the guard value adds up a
// little at full feedback); dry and wet follow |wet| + dry = 1.
TEST(ModDelay, FeedbackAndMix) {
    struct Case { float wet, feedback; float dryGain, wetGain, loopGain; };
    const Case cases[] = {{128, 96, 0, 1, 0.5f}, {96, 32, 0.5f, 0.5f, -0.5f}, {32, 128, 0.5f, -0.5f, 1.0f}};
    for (auto c : cases) {
        Fixture f(2048);
        f.set({c.wet, c.feedback, 2, 2, 0, 0, 64});  // 16 samples, 15 on the left
        const std::vector<float> out = impulseInPlace(f.unit, 128);
        EXPECT_NEAR(out[0], c.dryGain, 1e-5f);
        for (int k = 1; k <= 7; ++k) {
            const float echo = c.wetGain * std::pow(c.loopGain, static_cast<float>(k - 1));
            EXPECT_NEAR(out[2 * (16 * k) + 1], echo, 5e-5f) << c.wet << " right echo " << k;
            EXPECT_NEAR(out[2 * (15 * k)], echo, 5e-5f) << c.wet << " left echo " << k;
        }
    }
}

TEST(ModDelay, WetCentreDoesNothing) {
    Fixture f(2048), g(32768);
    f.set({100, 90, 10, 20, 60, 60, 30});
    g.set({100, 90, 10, 20, 60, 60, 30});
    std::vector<float> buf(2 * 128), send(128);
    uint32_t seed = 5;
    for (float& v : buf) v = noiseToBipolar(seed = noiseNext(seed));
    for (float& v : send) v = noiseToBipolar(seed = noiseNext(seed));
    f.unit.render(buf.data(), 128);
    g.unit.renderAdd(send.data(), buf.data(), 128);

    f.set({64, 90, 10, 20, 60, 60, 30});
    g.set({64, 90, 10, 20, 60, 60, 30});
    const std::vector<float> lines[2] = {f.left, g.right};
    const uint32_t phases[2] = {f.unit.lfoPhase, g.unit.lfoPhase};
    const std::vector<float> before = buf;
    f.unit.render(buf.data(), 128);
    g.unit.renderAdd(send.data(), buf.data(), 128);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(f.left, lines[0]);
    EXPECT_EQ(g.right, lines[1]);
    EXPECT_EQ(f.unit.writePosition, 128);
    EXPECT_EQ(g.unit.writePosition, 128);
    EXPECT_EQ(f.unit.lfoPhase, phases[0]);
    EXPECT_EQ(g.unit.lfoPhase, phases[1]);
}

// The echo adds only its wet signal: the same unit as a chorus with dry 0 gives the same frames.
TEST(ModDelay, SendAddsWetOnlyAndSplitsCleanly) {
    Fixture echo(32768), chorus(32768), split(32768);
    const std::array<float, kModDelayParamCount> p = {110, 100, 0.25f, 0.5f, 100, 20, 40};
    echo.set(p);
    chorus.set(p);
    split.set(p);
    chorus.unit.dry = 0.0f;
    std::vector<float> send(128 * 8), mix(2 * send.size(), 0.25f), mixSplit = mix, stereo(2 * send.size());
    uint32_t seed = 9;
    for (float& v : send) v = noiseToBipolar(seed = noiseNext(seed));
    for (size_t i = 0; i < send.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = send[i];
    for (size_t i = 0; i < send.size(); i += 128) {
        echo.unit.renderAdd(send.data() + i, mix.data() + 2 * i, 128);
        chorus.unit.render(stereo.data() + 2 * i, 128);
        split.unit.renderAdd(send.data() + i, mixSplit.data() + 2 * i, 50);
        split.unit.renderAdd(send.data() + i + 50, mixSplit.data() + 2 * (i + 50), 78);
    }
    for (size_t i = 0; i < mix.size(); ++i) EXPECT_EQ(mix[i], 0.25f + stereo[i]) << i;
    EXPECT_EQ(mix, mixSplit);
}
