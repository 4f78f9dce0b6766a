// Checks the reverb's coefficients, its impulse response and the flush after an underflow.
#include "synth/fx/reverb.h"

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

constexpr double kBase[6] = {0.9663845896720886, 0.9581863880157471, 0.9537839293479919,
                             0.9509331583976746, 0.9942600727081299, 0.9980447292327881};

std::unique_ptr<Reverb> makeReverb(float decay, float damping, float lowCut, float input,
                                   const RateConstants& rate = test::rate44100()) {
    auto r = std::make_unique<Reverb>();
    r->init();
    const std::array<float, kReverbParamCount> p = {decay, damping, lowCut, input};
    r->setParams(p, rate);
    return r;
}

// Renders the send in blocks of 128 into a zeroed stereo buffer.
std::vector<float> renderAll(Reverb& r, const std::vector<float>& send) {
    std::vector<float> out(2 * send.size());
    for (size_t i = 0; i < send.size(); i += 128)
        r.render(send.data() + i, out.data() + 2 * i, static_cast<int>(std::min<size_t>(128, send.size() - i)));
    return out;
}

bool isEmpty(const Reverb& r) {
    return std::all_of(std::begin(r.line), std::end(r.line), [](float v) { return v == 0.0f; }) &&
           std::all_of(std::begin(r.position), std::end(r.position), [](int32_t p) { return p == 0; }) &&
           std::all_of(std::begin(r.combState), std::end(r.combState), [](float v) { return v == 0.0f; }) &&
           r.lowCutState[0] == 0.0f && r.lowCutState[1] == 0.0f;
}

// A send of -2^-17 at input 64 cancels the guard exactly, so the tail decays freely.
std::vector<float> impulseWithoutGuard(size_t n) {
    std::vector<float> send(n, -std::ldexp(1.0f, -17));
    send[0] = 1.0f;
    return send;
}

}  // namespace

TEST(Reverb, CoefficientsFollowDecayAndRate) {
    struct Case { float decay; double t; };
    const Case cases[] = {{38, (64.0 / 39) * (64.0 / 39)}, {63, 1.0}, {127, 0.25}, {10, (64.0 / 11) * (64.0 / 11)}};
    for (auto c : cases) {
        auto r = makeReverb(c.decay, 113, 56, 66);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(r->gain[i], std::pow(kBase[i], c.t), 2e-6 * std::pow(kBase[i], c.t)) << c.decay;
    }
    auto r = makeReverb(38, 113, 56, 66);
    const float approx[6] = {0.912f, 0.891f, 0.880f, 0.873f, 0.9846f, 0.9947f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r->gain[i], approx[i], 5e-4f) << i;
    EXPECT_EQ(r->damping, 0.8828125f);
    EXPECT_EQ(r->lowCut, 0.0366363525390625f);
    EXPECT_EQ(r->inputGain, 0.515625f);

    {  // twice the rate ratio: T doubles, damping and low cut double
        auto half = makeReverb(63, 64, 64, 64, rateConstants(22050));
        EXPECT_NEAR(half->gain[0], kBase[0] * kBase[0], 1e-6);
        EXPECT_EQ(half->damping, 1.0f);
        EXPECT_EQ(half->lowCut, 0.125f);
    }
}

TEST(Reverb, ZeroDampingIsExactlySilent) {
    auto r = makeReverb(100, 0, 30, 128);
    std::vector<float> send(4096);
    uint32_t seed = 3;
    for (float& s : send) s = noiseToBipolar(seed = noiseNext(seed));
    const std::vector<float> out = renderAll(*r, send);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// Before the first echo the four combs cancel exactly, so each side starts at its shortest comb,
// with the echo of the input passed through both all-passes: g0 g4 g5 x.
TEST(Reverb, ImpulseTailsStartAtTheShortestCombAndDiffer) {
    auto r = makeReverb(63, 128, 0, 64);
    std::vector<float> send(8192);
    send[0] = 1.0f;
    const std::vector<float> out = renderAll(*r, send);
    auto firstNonZero = [&](int side) {
        for (size_t i = 0; i < send.size(); ++i)
            if (out[2 * i + side] != 0.0f) return static_cast<int>(i);
        return -1;
    };
    EXPECT_EQ(firstNonZero(0), 1309);
    EXPECT_EQ(firstNonZero(1), 1327);
    const double x0 = 0.5 + denormGuard;
    EXPECT_NEAR(out[2 * 1309], kBase[0] * kBase[4] * kBase[5] * x0, 1e-6);
    EXPECT_NEAR(out[2 * 1327 + 1], kBase[0] * kBase[4] * kBase[5] * x0, 1e-6);
    double difference = 0;
    for (size_t i = 1400; i < send.size(); ++i) difference += std::fabs(out[2 * i] - out[2 * i + 1]);
    EXPECT_GT(difference, 1.0);
    EXPECT_EQ(r->lowCutState[0], 0.0f);  // low cut 0 leaves its state alone
    EXPECT_EQ(r->lowCutState[1], 0.0f);
}

// Every comb and all-pass loop is tuned to one decay time, 3 x 1309 / -log10(g0) samples at
// T = 1 and inversely proportional to T. Measured as T30 on the Schroeder integral of the
// impulse response, the tail comes out up to 10 % longer: the all-passes decay at the same rate
// as the combs they follow (the cascade adds a polynomial factor), and the right lines are up to
// 3 % longer than the left.
TEST(Reverb, TailDecayFollowsDecayParameter) {
    for (float decay : {20.0f, 38.0f, 63.0f}) {
        const double t = std::pow(64.0 / (decay + 1.0), 2.0);
        const double t60 = 3.0 * 1309 / (-std::log10(kBase[0]) * t);
        auto r = makeReverb(decay, 128, 0, 64);
        const size_t n = static_cast<size_t>(1.5 * t60);
        const std::vector<float> out = renderAll(*r, impulseWithoutGuard(n));
        std::vector<double> remaining(n + 1, 0.0);
        for (size_t i = n; i-- > 0;)
            remaining[i] = remaining[i + 1] + out[2 * i] * out[2 * i] + out[2 * i + 1] * out[2 * i + 1];
        auto reached = [&](double db) {
            size_t i = 0;
            while (i < n && 10 * std::log10(remaining[i] / remaining[0]) > db) ++i;
            return static_cast<double>(i);
        };
        const double measured = 2.0 * (reached(-35) - reached(-5));
        EXPECT_GT(measured, t60) << decay;
        EXPECT_LT(measured, 1.1 * t60) << decay;
    }
}

TEST(Reverb, DecayedTailUnderflowsAndFlushes) {
    auto r = makeReverb(10, 128, 0, 64);
    const std::vector<float> send = impulseWithoutGuard(129);
    std::vector<float> out(256);
    int flushedAt = -1;
    float lastPeak = 0;
    for (int block = 0; block < 4000 && flushedAt < 0; ++block) {
        std::fill(out.begin(), out.end(), 0.0f);
        r->render(send.data() + (block == 0 ? 0 : 1), out.data(), 128);  // the impulse only once
        if (isEmpty(*r)) flushedAt = block;
        else lastPeak = std::fabs(*std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    }
    EXPECT_GT(flushedAt, 100);  // a loud tail does not flush
    ASSERT_GE(flushedAt, 0);
    EXPECT_LT(lastPeak, 1e-25f);  // it flushed because the tail had decayed
    EXPECT_EQ(r->damping, 1.0f);  // coefficients stay
    EXPECT_EQ(r->inputGain, 0.5f);

    // The next block starts from empty lines, exactly like a new unit.
    auto fresh = makeReverb(10, 128, 0, 64);
    std::vector<float> pulse(4096);
    pulse[0] = 1.0f;
    EXPECT_EQ(renderAll(*r, pulse), renderAll(*fresh, pulse));
}

TEST(Reverb, SplitBlocksMatchOneBlock) {
    auto whole = makeReverb(90, 100, 20, 100), split = makeReverb(90, 100, 20, 100);
    std::vector<float> send(128 * 20);
    uint32_t seed = 11;
    for (float& s : send) s = noiseToBipolar(seed = noiseNext(seed));
    std::vector<float> a(2 * send.size(), 0.25f), b = a;
    for (size_t i = 0; i < send.size(); i += 128) {
        whole->render(send.data() + i, a.data() + 2 * i, 128);
        split->render(send.data() + i, b.data() + 2 * i, 100);
        split->render(send.data() + i + 100, b.data() + 2 * (i + 100), 28);
    }
    EXPECT_EQ(a, b);
}
