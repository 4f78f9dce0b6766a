// Checks the envelope's stage machine tick by tick and its per-block factors against closed forms.
#include "synth/units/envelope.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace vesperine;

namespace {

constexpr double kFloor = 1.0 / 8192.0;  // a level at or below it ends the envelope

// 1 - 2^(-11 value / 128): the per-block factor of decay and release.
double factorOf(double value) { return 1.0 - std::exp2(11.0 * (-value / 128.0)); }

Envelope makeEnvelope(const std::array<float, kEnvParamCount>& p, int32_t stage, float level) {
    Envelope env;
    env.setParams(p);
    env.stage = stage;
    env.level = level;
    return env;
}

TEST(Envelope, ParameterTable) {
    struct Case { float value; double attackStep, factor, slope, amount; };
    const Case cases[] = {
        {0, 128.0, 0.0, 0.9176399, 0.0},
        {64, 2.0, 0.9779029, 1.0, 0.5},
        {127, 0.0333481, 0.9994817, 1.0882896, 0.9921875},
        {128, 0.03125, 1.0 - std::exp2(-11.0), std::exp2(64 * 0.0019374999683), 1.0},  // reachable through modulation
    };
    for (auto c : cases) {
        Envelope env;
        const float v = c.value;
        const std::array<float, kEnvParamCount> p = {v, v, v, v, v, v};
        env.setParams(p);
        EXPECT_NEAR(env.attackStep, c.attackStep, c.attackStep * 2e-6) << v;
        EXPECT_NEAR(env.decayFactor, c.factor, 2e-7) << v;
        EXPECT_NEAR(env.releaseFactor, c.factor, 2e-7) << v;
        EXPECT_EQ(env.sustainLevel, v);
        EXPECT_NEAR(env.sustainFactor, c.slope, 2e-7) << v;
        EXPECT_EQ(env.amount, static_cast<float>(c.amount)) << v;
    }
    // The exact ends: one block of attack, a factor of exactly 1 at sustainSlope 64.
    Envelope env;
    const std::array<float, kEnvParamCount> p = {0, 0, 0, 64, 0, 0};
    env.setParams(p);
    EXPECT_EQ(env.attackStep, 128.0f);
    EXPECT_EQ(env.decayFactor, 0.0f);
    EXPECT_EQ(env.sustainFactor, 1.0f);
}

// Each case starts at a stage and level (stage 1 from level 0 is a fresh note-on), feeds one gate
// per tick and expects the stage and level after every tick.
TEST(Envelope, StageMachine) {
    const double d64 = factorOf(64);
    const double s127 = std::exp2(63 * 0.0019374999683);
    struct Case {
        const char* name;
        std::array<float, kEnvParamCount> p;  // attack, decay, sustain, sustainSlope, release, amount
        int32_t stage;
        float level;
        std::string gates;
        std::vector<int32_t> stages;
        std::vector<double> levels;
    };
    const Case cases[] = {
        {"attack 0 reaches the top in one tick, decay starts on the next",
         {0, 64, 64, 64, 64, 128}, 1, 0, "111", {2, 2, 2}, {128, 128 * d64, 128 * d64 * d64}},
        {"decay 0 and sustain 0: three blocks, then a held gate starts again",
         {0, 0, 0, 64, 64, 128}, 1, 0, "1111", {2, 3, 0, 2}, {128, 0, 0, 128}},
        {"decay 0 enters sustain at the sustain level",
         {0, 0, 40, 64, 64, 64}, 1, 0, "111", {2, 3, 3}, {128, 40, 40}},
        {"attack 64 adds two per block from the level it finds",
         {64, 64, 64, 64, 64, 128}, 1, 125, "11", {1, 2}, {127, 128}},
        {"note-off during attack applies one release factor in the same tick",
         {64, 64, 64, 64, 64, 128}, 1, 0, "110", {1, 1, 4}, {2, 4, 4 * d64}},
        {"release 0 ends the envelope in one tick",
         {64, 64, 64, 64, 0, 128}, 1, 0, "10", {1, 0}, {2, 0}},
        {"note-off during decay", {0, 64, 64, 64, 64, 128}, 2, 100, "0", {4}, {100 * d64}},
        {"note-off during sustain", {0, 64, 64, 64, 64, 128}, 3, 64, "0", {4}, {64 * d64}},
        {"gate back on during release attacks from the current level",
         {64, 64, 64, 64, 64, 128}, 4, 50, "01", {4, 1}, {50 * d64, 50 * d64 + 2}},
        {"sustainSlope 64 holds the level exactly",
         {0, 0, 100, 64, 64, 128}, 1, 0, "1111", {2, 3, 3, 3}, {128, 100, 100, 100}},
        {"sustainSlope 127 grows the level until it clamps at the top",
         {0, 0, 100, 127, 64, 128}, 1, 0, "111111", {2, 3, 3, 3, 3, 3},
         {128, 100, 100 * s127, 100 * s127 * s127, 128, 128}},
        {"off with the gate off stays at level 0", {64, 64, 64, 64, 64, 128}, 0, 5, "00", {0, 0}, {0, 0}},
        {"release to the floor", {0, 0, 0, 64, 0, 128}, 4, 3e-4f, "0", {0}, {0}},
    };
    for (const auto& c : cases) {
        Envelope env = makeEnvelope(c.p, c.stage, c.level);
        ASSERT_EQ(c.gates.size(), c.stages.size()) << c.name;
        for (size_t t = 0; t < c.gates.size(); ++t) {
            env.tick(c.gates[t] == '1');
            EXPECT_EQ(env.stage, c.stages[t]) << c.name << ", tick " << t + 1;
            EXPECT_NEAR(env.level, c.levels[t], c.levels[t] * 1e-6) << c.name << ", tick " << t + 1;
            EXPECT_EQ(env.output, env.level * (c.p[kEnvAmount] / 128.0f)) << c.name << ", tick " << t + 1;
        }
    }
}

TEST(Envelope, AmountZeroSilencesAndResetKeepsTheLevel) {
    Envelope env = makeEnvelope({0, 64, 64, 64, 64, 0}, 1, 0);
    env.tick(true);
    EXPECT_EQ(env.level, 128.0f);
    EXPECT_EQ(env.output, 0.0f);
    env.reset();
    EXPECT_EQ(env.stage, 0);
    EXPECT_EQ(env.level, 128.0f);
}

// Ticks until the envelope leaves `stage`, with the gate held at `gate`.
int ticksIn(Envelope& env, int32_t stage, bool gate) {
    int ticks = 0;
    while (env.stage == stage && ticks < 1000000) {
        env.tick(gate);
        ++ticks;
    }
    return ticks;
}

TEST(Envelope, LongestTimes) {
    // attack 127 from 0 to the top: 128 / 2^(7 - 127 x 0.09375) blocks, about 11.1 s.
    Envelope attack = makeEnvelope({127, 64, 64, 64, 64, 128}, 1, 0);
    EXPECT_NEAR(ticksIn(attack, 1, true), std::ceil(128.0 / std::exp2(7.0 - 127 * 0.09375)), 1);
    EXPECT_EQ(attack.stage, 2);

    // release 127 from the top to the floor, about 77.6 s.
    const double releaseTicks = std::ceil(std::log(kFloor / 128.0) / std::log(factorOf(127)));
    Envelope release = makeEnvelope({0, 64, 64, 64, 127, 128}, 4, 128);
    EXPECT_NEAR(ticksIn(release, 4, false), releaseTicks, releaseTicks * 5e-4);
    EXPECT_EQ(release.stage, 0);
    EXPECT_EQ(release.level, 0.0f);

    // sustain 0 with a decay: the decay runs down to the floor and goes straight to off.
    const double decayTicks = std::ceil(std::log(kFloor / 128.0) / std::log(factorOf(32)));
    Envelope decay = makeEnvelope({0, 32, 0, 64, 64, 128}, 2, 128);
    EXPECT_NEAR(ticksIn(decay, 2, true), decayTicks, decayTicks * 5e-4 + 1);
    EXPECT_EQ(decay.stage, 0);
    EXPECT_EQ(decay.level, 0.0f);
}

}  // namespace
