// Checks the reverb's coefficients, its impulse response and the flush after an underflow.
#include "synth/fx/reverb.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "synth/fp_mode.h"
#include "synth/units/synth_math.h"

using namespace vesperine;

namespace {

constexpr double kBase[6] = {0.9663845896720886, 0.9581863880157471, 0.9537839293479919,
                             0.9509331583976746, 0.9942600727081299, 0.9980447292327881};

std::unique_ptr<Reverb> makeReverb(float decay, float damping, float lowCut, float input,
                                   const RateConstants& rate = test::rate44100()) {
    auto r = std::make_unique<Reverb>();
    r->init(rate);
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

    {  // half the rate: lines half as long, so the same loss per pass; the same one-pole corners
        auto half = makeReverb(63, 64, 64, 64, rateConstants(22050));
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(half->gain[i], kBase[i], 2e-6) << i;
        EXPECT_NEAR(half->damping, 0.75f, 1e-6f);        // 1 - (1 - 0.5)^2
        EXPECT_NEAR(half->lowCut, 0.12109375f, 1e-6f);   // 1 - (1 - 0.0625)^2
        EXPECT_EQ(half->length[0], 655);                  // 1309 / 2, halves up
        EXPECT_EQ(half->start[1], 655);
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

// Only products can underflow, and only one whose result is tiny and inexact flushes. Each case
// is one frame, rendered alone and as a group of four (in SSE2 and, where there are, AVX2 lanes);
// the send -2^-17 at input 64 makes x = 0, so that only the planted value moves. The pairs of
// opposite comb states cancel in the sum.
TEST(Reverb, TinyInexactProductsFlushAndTinyExactOnesDoNot) {
    struct Case {
        const char* what;
        float damping, lowCut, input;  // parameters; decay 63
        float send, comb, low, combLine, allPassLine;  // the send of the first frame, the states
        bool flushes;
    };
    const float noX = -std::ldexp(1.0f, -17);
    const Case cases[] = {
        {"send, tiny and inexact", 64, 64, 64, 0x1.000002p-126f, 0, 0, 0, 0, true},
        {"send, tiny and exact", 64, 64, 64, 0x1.8p-127f, 0, 0, 0, 0, false},
        {"send at input 0", 64, 64, 0, 0x1.000002p-126f, 0, 0, 0, 0, false},
        {"comb damping, inexact", 64, 64, 64, noX, 0x1.8p-148f, 0, 0, 0, true},
        {"comb damping, exact", 64, 64, 64, noX, 0x1.8p-127f, 0, 0, 0, false},
        {"comb at damping 0", 0, 64, 64, noX, 0x1.8p-148f, 0, 0, 0, false},
        {"low cut, inexact", 64, 64, 64, noX, 0, 0x1.8p-148f, 0, 0, true},
        {"low cut, exact", 64, 64, 64, noX, 0, 0x1.8p-129f, 0, 0, false},
        {"low cut 0", 64, 0, 64, noX, 0, 0x1.8p-148f, 0, 0, false},
        {"comb line", 64, 64, 64, noX, 0, 0, 0x1p-140f, 0, true},
        {"all-pass line", 64, 64, 64, noX, 0, 0, 0, 0x1p-140f, true},
        {"nothing tiny", 64, 64, 64, noX, 0x1p-100f, 0x1p-100f, 0x1p-100f, 0x1p-100f, false},
    };
    for (const Case& c : cases) {
        for (int n : {1, 4}) {
            for (bool avx2 : {false, Reverb::avx2LanesAvailable()}) {
                auto r = makeReverb(63, c.damping, c.lowCut, c.input);
                r->avx2Lanes = avx2;
                r->combState[0] = c.comb;
                r->combState[1] = -c.comb;
                r->lowCutState[0] = c.low;
                r->line[r->start[0]] = c.combLine;
                r->line[r->start[4]] = c.allPassLine;
                std::vector<float> send(n, noX), out(2 * n);
                send[0] = c.send;
                r->render(send.data(), out.data(), n);
                EXPECT_EQ(isEmpty(*r), c.flushes) << c.what << ", " << n << " frames, AVX2 " << avx2;
                EXPECT_EQ(r->position[0], c.flushes ? 0 : n) << c.what;
            }
        }
    }
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
namespace {

// The block in a plain loop, frame by frame and side by side, while the SSE unit watches:
// whether it raised its underflow flag. The fences keep every load of the block's
// inputs after the flags are cleared and every store of its results before they are read.
[[gnu::noinline]] bool renderUnderFlag(Reverb& r, const float* send, float* mainMix, int n) {
    std::feclearexcept(FE_ALL_EXCEPT);
    asm volatile("" ::: "memory");
    for (int i = 0; i < n; ++i) {
        const float x = send[i] * r.inputGain + denormGuard;
        for (int side = 0; side < 2; ++side) {
            float* at[6];
            for (int k = 0; k < 6; ++k) at[k] = r.line + r.start[6 * side + k] + r.position[6 * side + k];
            float* comb = r.combState + 4 * side;
            for (int k = 0; k < 4; ++k) {
                comb[k] = comb[k] + r.damping * ((r.gain[k] * *at[k] + (k % 2 == 0 ? x : -x)) - comb[k]);
                *at[k] = comb[k];
            }
            float y = ((comb[0] + comb[1]) + comb[2]) + comb[3];
            for (int k = 4; k < 6; ++k) {
                const float d = *at[k];
                *at[k] = y + r.gain[k] * d;
                y = d - r.gain[k] * *at[k];
            }
            float& low = r.lowCutState[side];
            low = low + r.lowCut * (y - low);
            mainMix[2 * i + side] += y - low;
        }
        for (int k = 0; k < 12; ++k)
            if (++r.position[k] == r.length[k]) r.position[k] = 0;
    }
    asm volatile("" ::: "memory");
    const bool underflow = std::fetestexcept(FE_UNDERFLOW) != 0;
    if (underflow) r.reset();
    return underflow;
}

void copyState(const Reverb& from, Reverb& to) {
    std::copy(std::begin(from.gain), std::end(from.gain), to.gain);
    to.inputGain = from.inputGain;
    to.damping = from.damping;
    to.lowCut = from.lowCut;
    std::copy(std::begin(from.length), std::end(from.length), to.length);
    std::copy(std::begin(from.start), std::end(from.start), to.start);
    std::copy(std::begin(from.position), std::end(from.position), to.position);
    std::copy(std::begin(from.combState), std::end(from.combState), to.combState);
    std::copy(std::begin(from.lowCutState), std::end(from.lowCutState), to.lowCutState);
    std::copy(std::begin(from.line), std::end(from.line), to.line);
}

bool sameBits(const float* a, const float* b, size_t count) { return std::memcmp(a, b, count * sizeof(float)) == 0; }

}  // namespace

// The unit decides from the values whether a block underflowed; here the SSE unit's flag judges
// the same blocks. Random blocks from random states, rich in zeros, in tiny values and in values
// whose products with the block's coefficients land next to 2^-126, with coefficients of every
// size (decay 0 and 1, damping, low cut or input 0, and tiny ones set directly). Besides the
// flush, the whole record and the main mix must come out bit for bit as from the plain loop, in
// SSE2 lanes and, where there are, in AVX2 lanes.
TEST(Reverb, UnderflowFromValuesMatchesTheSseFlag) {
    const ScopedSynthFpMode synthMode;
    std::mt19937 rng(2024);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto mantissa = [&] { return 1.0f + static_cast<float>(uniform(0, (1 << 23) - 1)) * 0x1p-23f; };
    auto sign = [&](float v) { return chance(0.5) ? -v : v; };

    auto initial = std::make_unique<Reverb>(), expected = std::make_unique<Reverb>(),
         actual = std::make_unique<Reverb>();
    int flushes = 0, blocks = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        Reverb& r = *initial;
        const std::array<float, kReverbParamCount> params = {
            static_cast<float>(chance(0.3) ? uniform(0, 2) : uniform(0, 255)),
            static_cast<float>(chance(0.2) ? 0 : uniform(1, 255)),
            static_cast<float>(chance(0.2) ? 0 : uniform(1, 255)),
            static_cast<float>(chance(0.2) ? 0 : uniform(1, 255))};
        r.init(test::rate44100());
        r.setParams(params, test::rate44100());
        float* coefficients[9] = {&r.gain[0], &r.gain[1], &r.gain[2], &r.gain[3], &r.gain[4],
                                  &r.gain[5], &r.damping, &r.lowCut, &r.inputGain};
        if (chance(0.2)) *coefficients[uniform(0, 8)] = std::ldexp(mantissa(), uniform(-149, -60));

        // Values: zero, ordinary, tiny (subnormals too), or such that their product with one of
        // the coefficients lies next to 2^-126: within a factor of four, or a few units of the
        // last place away, where the product's rounding decides.
        const double zeros = chance(0.5) ? 0.6 : 0.05;
        const double tiny = std::array{0.0, 0.0005, 0.005, 0.05}[uniform(0, 3)];
        const double edge = std::array{0.0, 0.002, 0.02}[uniform(0, 2)];
        auto value = [&] {
            if (chance(zeros)) return 0.0f;
            if (chance(tiny)) return sign(std::ldexp(mantissa(), uniform(-149, -110)));
            const float c = std::fabs(*coefficients[uniform(0, 8)]);
            if (chance(edge) && c > 0.0f && c < 0x1p100f) {
                if (chance(0.5)) return sign(std::ldexp(mantissa(), -126 - std::ilogb(c) + uniform(-2, 1)));
                float v = static_cast<float>(0x1p-126 / c);
                for (int step = uniform(-3, 3); step != 0; step += step < 0 ? 1 : -1)
                    v = std::nextafter(v, step < 0 ? 0.0f : 1.0f);
                return sign(v);
            }
            return sign(std::ldexp(mantissa(), uniform(-24, 0)));
        };

        for (int k = 0; k < 12; ++k) r.position[k] = uniform(0, r.length[k] - 1);
        for (float& c : r.combState) c = value();
        for (float& l : r.lowCutState) l = value();
        const int n = chance(0.5) ? 128 : uniform(1, 128);
        for (int k = 0; k < 12; ++k)
            for (int f = 0; f < n; ++f)
                r.line[r.start[k] + (r.position[k] + f) % r.length[k]] = value();
        // Some sends cancel the guard, letting the loops decay freely.
        const bool free = r.inputGain != 0.0f && chance(0.3);
        std::vector<float> send(n);
        for (float& s : send) s = free && chance(0.9) ? -denormGuard / r.inputGain : value();
        std::vector<float> mixStart(2 * n);
        for (float& m : mixStart) m = sign(mantissa() * 0.25f);

        copyState(r, *expected);
        std::vector<float> mixExpected = mixStart;
        const bool flag = renderUnderFlag(*expected, send.data(), mixExpected.data(), n);
        flushes += flag;
        ++blocks;
        for (bool avx2 : {false, Reverb::avx2LanesAvailable()}) {
            copyState(r, *actual);
            actual->avx2Lanes = avx2;
            std::vector<float> mixActual = mixStart;
            actual->render(send.data(), mixActual.data(), n);
            const bool same = isEmpty(*actual) == flag &&
                              sameBits(actual->combState, expected->combState, 8) &&
                              sameBits(actual->lowCutState, expected->lowCutState, 2) &&
                              std::equal(std::begin(actual->position), std::end(actual->position), expected->position) &&
                              sameBits(actual->line, expected->line, kReverbLineCapacity) &&
                              sameBits(mixActual.data(), mixExpected.data(), mixActual.size());
            ASSERT_TRUE(same) << "trial " << trial << ", " << n << " frames, AVX2 " << avx2 << ", flag "
                              << flag << ", decay/damping/lowCut/input " << params[0] << "/" << params[1]
                              << "/" << params[2] << "/" << params[3];
        }
    }
    // Both outcomes are common enough for the comparison to mean something.
    EXPECT_GT(flushes, blocks / 10);
    EXPECT_LT(flushes, blocks * 9 / 10);
}
#endif
