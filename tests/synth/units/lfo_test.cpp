// LFO: rates, start phases, shapes, polarities, key sync, one-shot hold and the random shape.
#include "synth/units/lfo.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "synth/units/synth_math.h"

using namespace vesperine;

namespace {

constexpr float kTop = 1.0f - 1.0f / 8388608.0f;  // 1 - 2^-23, the largest shape value

// The defaults give a free-running sawtooth at four ticks per cycle. With amount 1 and polarity 0
// the output is the shape's own value, so each test sets only what it examines.
struct Settings {
    float shape = 0, keySync = 0, oneShot = 0, rate = 128, startPhase = 0, polarity = 0,
          amount = 1;
};

Lfo makeLfo(const Settings& s, uint32_t seed = 0x1234567u) {
    Lfo lfo;
    lfo.reset(seed);
    // The array is positional, so this order has to match the parameter order that setParams
    // reads.
    const std::array<float, kLfoParamCount> p = {s.shape, s.keySync, s.oneShot, s.rate,
                                                 s.startPhase, s.polarity, s.amount};
    lfo.setParams(p);
    return lfo;
}

// Advances the caller's LFO, so a later call carries on from where this one stopped. Each output
// belongs to the phase before that tick's step, which is why a fresh sawtooth gives 0 first.
std::vector<float> ticks(Lfo& lfo, int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
        lfo.tick();
        out.push_back(lfo.output);
    }
    return out;
}

}  // namespace

TEST(Lfo, RateSetsStepPerBlock) {
    // Hz = phaseStep / 2^32 x 44100 / 128 blocks per second.
    struct Case { float rate; uint32_t step; double hz; };
    // The step doubles every 12.8 units of rate: 2^(20 + rate x 10 / 128), from 2^20 at rate 0 to
    // 2^30 at rate 128.
    const Case cases[] = {{0, 1u << 20, 0.0841}, {64, 1u << 25, 2.69}, {127, 1017142735u, 81.6},
                          {128, 1u << 30, 86.13}};
    for (auto c : cases) {
        Settings s;
        s.rate = c.rate;
        const Lfo lfo = makeLfo(s);
        // The tolerance of 64 equals the spacing of floats between 2^29 and 2^30, where the step
        // for rate 127 lies.
        EXPECT_NEAR(lfo.phaseStep, c.step, 64u) << c.rate;
        EXPECT_NEAR(lfo.phaseStep / 4294967296.0 * 44100.0 / 128.0, c.hz, 0.0005 + c.hz * 0.001)
            << c.rate;
    }
    EXPECT_EQ(makeLfo({}).phaseStep, 1u << 30);  // rate 128: four blocks per cycle

    // 4096 blocks at rate 64 are exactly 32 cycles of the sawtooth.
    Settings s;
    s.rate = 64;
    Lfo lfo = makeLfo(s);
    const std::vector<float> out = ticks(lfo, 4096);
    int wraps = 0;
    for (size_t i = 1; i < out.size(); ++i) wraps += out[i] < out[i - 1];
    // The 32nd wrap happens in the step after the last output was taken, so only 31 falls are
    // visible, while the phase is already back at 0.
    EXPECT_EQ(wraps, 31);
    EXPECT_EQ(lfo.phase, 0u);
}

TEST(Lfo, StartPhase) {
    struct Case { float value; uint32_t phase; };
    // Each unit is 2^25 of phase, so 32 is a quarter cycle. Value 128 would be 2^32, a full cycle,
    // and wraps to 0.
    const Case cases[] = {{0, 0u}, {32, 0x40000000u}, {64, 0x80000000u}, {127, 0xFE000000u},
                          {128, 0u}};
    for (auto c : cases) {
        Settings s;
        s.startPhase = c.value;
        EXPECT_EQ(makeLfo(s).startPhase, c.phase) << c.value;
    }
}

TEST(Lfo, ShapesAtPhase) {
    struct Case { float shape, startPhase, value, tol; };
    // startPhase / 128 is the fraction of the cycle. The square is still low at 63 and high from
    // 64, and the sine is raised to run from 0 to 1, so it starts at 0.5.
    const Case cases[] = {
        {0, 0, 0.0f, 0}, {0, 32, 0.25f, 0}, {0, 96, 0.75f, 0},
        {1, 0, 0.0f, 0}, {1, 32, 0.5f, 0}, {1, 64, kTop, 0}, {1, 96, 0.5f, 2e-7f},
        {2, 0, 0.0f, 0}, {2, 63, 0.0f, 0}, {2, 64, kTop, 0}, {2, 127, kTop, 0},
        {3, 0, 0.5f, 1e-6f}, {3, 32, 1.0f, 4e-6f}, {3, 64, 0.5f, 4e-6f}, {3, 96, 0.0f, 4e-6f},
        {5, 32, 0.25f, 0}, {6, 32, 0.25f, 0}, {7, 96, 0.75f, 0}, {8, 96, 0.75f, 0},
        {11, 32, 1.0f, 4e-6f}};  // shape 11 is the sine
    for (auto c : cases) {
        Settings s;
        s.shape = c.shape;
        // Without key sync, noteOn would leave the phase at 0 and startPhase would have no effect
        // on the tick.
        s.keySync = 1;
        s.startPhase = c.startPhase;
        Lfo lfo = makeLfo(s);
        lfo.noteOn();
        lfo.tick();
        EXPECT_NEAR(lfo.output, c.value, c.tol) << "shape " << c.shape << " at " << c.startPhase;
    }
}

TEST(Lfo, Polarities) {
    // A sawtooth at four blocks per cycle passes 0, 1/4, 1/2 and 3/4.
    struct Case { float polarity, amount; float out[4]; };
    // Polarity 1 negates the scaled shape, 2 subtracts half the amount, and 3 gives the same as 0.
    // At three quarters of a cycle with amount 100 that is 75, -75, 25 and 75.
    const Case cases[] = {{0, 100, {0, 25, 50, 75}},
                          {1, 100, {0, -25, -50, -75}},
                          {2, 100, {-50, -25, 0, 25}},
                          {3, 100, {0, 25, 50, 75}},
                          {2, 128, {-64, -32, 0, 32}}};
    for (auto c : cases) {
        Settings s;
        s.polarity = c.polarity;
        s.amount = c.amount;
        Lfo lfo = makeLfo(s);
        const std::vector<float> out = ticks(lfo, 8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], c.out[i % 4]) << c.polarity << " " << i;
    }
    // A centred sine stays within half the amount on either side.
    Settings s;
    s.shape = 3;
    s.polarity = 2;
    s.amount = 100;
    s.rate = 90;
    Lfo lfo = makeLfo(s);
    for (float v : ticks(lfo, 2000)) ASSERT_LE(std::fabs(v), 50.0f);
}

TEST(Lfo, KeySyncRestartsOnlyWhenOn) {
    Settings s;
    s.shape = 2;
    s.startPhase = 64;
    s.rate = 64;
    for (float sync : {0.0f, 1.0f}) {
        s.keySync = sync;
        Lfo lfo = makeLfo(s);
        // Ten steps of 2^25 leave the phase in the first half of the cycle, where the square is
        // low. A restart at 64 is therefore visible as a jump to the high value.
        ticks(lfo, 10);
        const uint32_t before = lfo.phase;
        lfo.noteOn();
        lfo.tick();
        if (sync != 0) {
            EXPECT_EQ(lfo.output, kTop);  // the square starts in its high half
            EXPECT_EQ(lfo.phase, 0x80000000u + (1u << 25));
        } else {
            EXPECT_EQ(lfo.output, 0.0f);
            EXPECT_EQ(lfo.phase, before + (1u << 25));
        }
    }
}

TEST(Lfo, OneShotHoldsItsEndValue) {
    struct Case { float shape, end, tol; };
    const Case cases[] = {{0, kTop, 0}, {1, 0.0f, 0}, {2, kTop, 0}, {3, 0.5f, 1e-5f}};
    for (auto c : cases) {
        for (float sync : {0.0f, 1.0f}) {
            Settings s;
            s.shape = c.shape;
            s.oneShot = 1;
            s.keySync = sync;
            s.startPhase = 32;
            Lfo lfo = makeLfo(s);
            // Four steps of 2^30 would bring a looping LFO back to 0, but one-shot stops at the
            // last phase value. The run starts from 0 despite startPhase 32, because no note-on
            // has applied it yet.
            ticks(lfo, 4);  // one cycle from phase 0
            EXPECT_EQ(lfo.phase, 0xFFFFFFFFu);
            for (float v : ticks(lfo, 20)) EXPECT_NEAR(v, c.end, c.tol) << c.shape;
            lfo.noteOn();
            lfo.tick();
            if (sync != 0) {
                // The restart sets 0x40000000 and the tick then adds 2^30, giving 0x80000000.
                EXPECT_EQ(lfo.phase, 0x80000000u) << c.shape;  // running again from a quarter
            } else {
                EXPECT_NEAR(lfo.output, c.end, c.tol) << c.shape;  // held for good
                EXPECT_EQ(lfo.phase, 0xFFFFFFFFu);
            }
        }
    }
}

TEST(Lfo, RandomDrawsOncePerCycle) {
    const uint32_t seed = 0xC0FFEEu;
    for (float shape : {4.0f, 12.0f}) {
        Settings s;
        s.shape = shape;
        Lfo lfo = makeLfo(s, seed);
        const std::vector<float> out = ticks(lfo, 40);
        uint32_t state = seed;
        for (int i = 0; i < 40; ++i) {
            // The first cycle plays the seed itself. The state moves on only at a wrap, which
            // falls on every fourth tick at rate 128.
            if (i > 0 && i % 4 == 0) state = noiseNext(state);
            ASSERT_EQ(out[i], phaseToUnit(state)) << shape << " tick " << i;
        }
    }

    // At 128 blocks per cycle, 1000 blocks hold 7 wraps and so 7 new values.
    Settings slow;
    slow.shape = 4;
    slow.rate = 64;
    slow.keySync = 1;
    Lfo lfo = makeLfo(slow, seed);
    const std::vector<float> out = ticks(lfo, 1000);
    int changes = 0;
    for (size_t i = 1; i < out.size(); ++i) changes += out[i] != out[i - 1];
    EXPECT_EQ(changes, 7);
    // A key-synced note-on draws at the next block, without a wrap.
    lfo.noteOn();
    lfo.tick();
    EXPECT_NE(lfo.output, out.back());
    const float drawn = lfo.output;
    lfo.tick();
    // The note-on asks for a single draw, so the next tick within the same cycle must repeat the
    // value.
    EXPECT_EQ(lfo.output, drawn);
}

TEST(Lfo, SeedsComeFromTheClockUnlessFixed) {
    Lfo lfo;
    // Non-zero values are planted first, so that the zeros checked below can only come from reset.
    lfo.phase = lfo.lastPhase = 77;
    lfo.reset(SeedSource::fixed(1234u)());
    EXPECT_EQ(lfo.randomState, 1234u);
    EXPECT_EQ(lfo.phase, 0u);
    EXPECT_EQ(lfo.lastPhase, 0u);
    const SeedSource clock;
    const uint32_t a = clock();
    // Two seeds read back to back could fall on the same clock reading; the pause makes sure time
    // has moved on.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(clock(), a);
}
