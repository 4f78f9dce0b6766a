// Checks the oscillator against closed forms, numeric averages of the ideal waveforms and spectra.
#include "synth/units/oscillator.h"

#include <gtest/gtest.h>

#include "tests/rate44100.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include "synth/units/synth_math.h"

using namespace vesperine;

namespace {

constexpr int kBlock = 128;
constexpr double kCycle = 4294967296.0;

struct Settings {
    float waveform = 1, ringMod = 0, coarse = 64, fine = 64, color = 64, level = 128;
    float note = 60;
    int slot = 0;
};

Oscillator makeOscillator(const Settings& s) {
    Oscillator osc;
    osc.init(s.slot);
    osc.note = s.note;
    const std::array<float, kOscParamCount> p = {s.waveform, s.ringMod, s.coarse,
                                                 s.fine, s.color, s.level};
    osc.setParams(p, test::rate44100());
    return osc;
}

const std::array<float, 2 * kMaxBlockLength> kSilentAux{};

// Renders n samples block by block over a buffer that starts as `fill` in every block.
std::vector<float> renderBlocks(Oscillator& osc, int n, float fill = 0.0f) {
    std::vector<float> out;
    float buffer[kBlock];
    for (int done = 0; done < n; done += kBlock) {
        const int len = std::min(kBlock, n - done);
        std::fill(buffer, buffer + len, fill);
        osc.render(buffer, len, kSilentAux.data(), kSilentAux.data());
        out.insert(out.end(), buffer, buffer + len);
    }
    return out;
}

// Frequency from the first to the last rising zero crossing, interpolated between samples.
double zeroCrossingHz(const std::vector<float>& x) {
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = (i - 1) + x[i - 1] / (static_cast<double>(x[i - 1]) - x[i]);
            if (first < 0) first = t;
            last = t;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * 44100.0 / (last - first) : 0.0;
}

// The waveforms the anti-aliased modes average, at x in [0, 1) of a cycle with split w.
double idealTriangle(double x, double w, double g) {
    return x < w ? -g + 2.0 * g * x / w : g - 2.0 * g * (x - w) / (1.0 - w);
}
double idealPulse(double x, double w, double g) { return x < w ? g : -g; }

// Midpoint-rule mean of the ideal waveform over the step that ends at phase `end`.
double numericMean(int mode, uint32_t end, uint32_t step, uint32_t split, double g) {
    constexpr int kPieces = 4000;
    const double w = split / kCycle;
    const double stop = end / kCycle;
    const double span = step / kCycle;
    double sum = 0;
    for (int k = 0; k < kPieces; ++k) {
        double x = stop - span + (k + 0.5) * span / kPieces;
        x -= std::floor(x);
        sum += mode == 1 ? idealTriangle(x, w, g) : idealPulse(x, w, g);
    }
    return sum / kPieces;
}

class OscillatorTest : public ::testing::Test {
protected:
    const RateConstants rate = rateConstants(44100);
};

TEST_F(OscillatorTest, PitchFromNoteCoarseAndFine) {
    struct Case { float note, coarse, fine; double semitones; };
    const Case cases[] = {
        {60, 64, 64, 0},      {72, 64, 64, 12},   {48, 64, 64, -12},  {60, 76, 64, 12},
        {84, 40, 64, 0},      {60, 64, 128, 0.5}, {60, 64, 0, -0.5},  {69, 64, 64, 9},
        {148, 64, 64, 88},    {0, 0, 0, -124.5},
    };
    for (auto c : cases) {
        Settings s;
        s.note = c.note, s.coarse = c.coarse, s.fine = c.fine;
        const Oscillator osc = makeOscillator(s);
        const double want = 12740060.0 * std::exp2(c.semitones / 12.0);
        EXPECT_NEAR(osc.phaseStep, want, want * 2.5e-7 + 0.5) << c.note << " " << c.coarse;
    }
    Settings s;
    EXPECT_EQ(makeOscillator(s).phaseStep, 12740060);
    s.note = 72;
    EXPECT_EQ(makeOscillator(s).phaseStep, 25480120);
    // 88.8 semitones up needs 2^31 or more, which saturates to half a cycle per sample.
    for (float note : {148.8f, 149.0f, 200.0f}) {
        s.note = note;
        EXPECT_EQ(static_cast<uint32_t>(makeOscillator(s).phaseStep), 0x80000000u) << note;
    }
}

TEST_F(OscillatorTest, ParameterScaling) {
    struct Case { float color, level, coarse; uint32_t split; float damping, gain, cutoff; };
    const Case cases[] = {
        {0, 0, 64, 0u, 1.0f, 0.0f, 0.03125f},
        {32, 64, 64, 0x40000000u, 0.5f, 0.5f, 0.03125f},
        {64, 128, 0, 0x80000000u, 1.0f - std::sqrt(0.5f), 1.0f, 0.0009765625f},
        {128, 100, 128, 0u, 0.0f, 0.78125f, 1.0f},  // color 128 wraps to split 0
        {127, 1, 77, 127u << 25, 1.0f - std::sqrt(127.0f / 128.0f), 1.0f / 128.0f,
         static_cast<float>(std::exp2(10.0 * (77.0 / 128.0 - 1.0)))},
    };
    for (auto c : cases) {
        Settings s;
        s.color = c.color, s.level = c.level, s.coarse = c.coarse, s.note = 100;
        const Oscillator osc = makeOscillator(s);
        EXPECT_EQ(osc.splitPoint, c.split) << c.color;
        EXPECT_FLOAT_EQ(osc.noiseDamping, c.damping) << c.color;
        EXPECT_EQ(osc.gain, c.gain) << c.level;
        EXPECT_FLOAT_EQ(osc.noiseCutoff, c.cutoff) << c.coarse;  // the note plays no part
    }
    Settings s;
    s.waveform = 9.4f, s.ringMod = 2.6f;  // 9 plays as 1; 3 multiplies
    const Oscillator osc = makeOscillator(s);
    EXPECT_EQ(osc.waveform, 9);
    EXPECT_EQ(osc.ringMod, 3);
}

TEST_F(OscillatorTest, MeasuredFrequency) {
    struct Case { float waveform, note; double hz; };
    const Case cases[] = {{1, 69, 220.0}, {2, 69, 220.0}, {3, 69, 220.0}, {5, 69, 220.0},
                          {3, 60, 130.8127899}, {9, 57, 110.0}, {3, 93, 880.0}};
    for (auto c : cases) {
        Settings s;
        s.waveform = c.waveform, s.note = c.note;
        Oscillator osc = makeOscillator(s);
        osc.phase = 0x01000000u;  // off the exact crossing
        EXPECT_NEAR(zeroCrossingHz(renderBlocks(osc, 44100)), c.hz, 0.002) << c.waveform;
    }
}

// Every region of the step (inside a segment, across the split, wrapping into either segment,
// wrapping past a whole segment) against a numeric mean of the ideal waveform.
TEST_F(OscillatorTest, AntiAliasedModesAverageTheIdealWaveform) {
    struct Case { float color, note; };
    const Case cases[] = {
        {64, 60},    // symmetric, small steps
        {0, 72},     // falling saw: the jump averaged over the wrapping step
        {2, 115},    // step longer than the rising segment
        {126, 115},  // step longer than the falling segment
        {40, 140},   // about 0.3 of a cycle per step
        {100, 160},  // saturated: half a cycle per step
        {127, 96},
        {17, 83},
    };
    std::set<int> regions[3];
    for (int mode : {1, 2}) {
        for (auto c : cases) {
            Settings s;
            s.waveform = static_cast<float>(mode), s.color = c.color, s.note = c.note, s.level = 100;
            Oscillator osc = makeOscillator(s);
            const uint32_t start = 0x12345678u;
            osc.phase = start;
            const std::vector<float> out = renderBlocks(osc, 640);
            const uint32_t step = static_cast<uint32_t>(osc.phaseStep);
            const uint32_t split = osc.splitPoint;
            uint32_t ph = start;
            for (size_t i = 0; i < out.size(); ++i, ph += step) {
                const double want = numericMean(mode, ph, step, split, osc.gain);
                ASSERT_NEAR(out[i], want, 1e-3) << "mode " << mode << " color " << c.color
                                                << " note " << c.note << " sample " << i;
                const bool wrapped = ph < step;
                regions[mode].insert((ph - step < split) * 4 + wrapped * 2 + (ph < split));
            }
        }
        EXPECT_EQ(regions[mode], (std::set<int>{0, 2, 3, 4, 5, 7})) << "mode " << mode;
    }
}

TEST_F(OscillatorTest, ColorZeroAndMiddle) {
    // Pulse with no high segment: constant -g.
    Settings s;
    s.waveform = 2, s.color = 0, s.level = 96;
    Oscillator pulse = makeOscillator(s);
    for (float v : renderBlocks(pulse, 1000)) ASSERT_EQ(v, -0.75f);

    // color 128 is color 0 again.
    s.waveform = 1, s.note = 100;
    Oscillator saw = makeOscillator(s);
    s.color = 128;
    Oscillator wrappedSaw = makeOscillator(s);
    EXPECT_EQ(renderBlocks(saw, 500), renderBlocks(wrappedSaw, 500));

    // Symmetric triangle: a step inside the rising segment gives T at the middle of the step.
    s.color = 64, s.level = 128, s.note = 60;
    Oscillator tri = makeOscillator(s);
    tri.phase = 0x40000000u;  // a quarter cycle: the middle of the step is just below zero
    float one = 0.0f;  // the oscillator adds into the buffer
    tri.render(&one, 1, kSilentAux.data(), kSilentAux.data());
    const double f = tri.phaseStep / kCycle;
    EXPECT_NEAR(one, -2.0 * f, 1e-6);  // slope 4 per cycle, half a step back

    // Square high in the first half, low in the second.
    s.waveform = 2;
    Oscillator square = makeOscillator(s);
    square.phase = 0x20000000u;
    float a = 0.0f;
    square.render(&a, 1, kSilentAux.data(), kSilentAux.data());
    square.phase = 0xA0000000u;
    float b = 0.0f;
    square.render(&b, 1, kSilentAux.data(), kSilentAux.data());
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, -1.0f);
}

TEST_F(OscillatorTest, SineStartsAtZeroAndRises) {
    for (float waveform : {3.0f, 5.0f}) {  // 5 over an empty buffer is the same sine
        Settings s;
        s.waveform = waveform, s.level = 80, s.note = 67;
        Oscillator osc = makeOscillator(s);
        const std::vector<float> out = renderBlocks(osc, 2000);
        EXPECT_EQ(out[0], 0.0f) << waveform;
        EXPECT_GT(out[1], 0.0f) << waveform;
        const uint32_t step = static_cast<uint32_t>(osc.phaseStep);
        for (size_t i = 0; i < out.size(); ++i) {
            const double x = static_cast<uint32_t>(i * step) / kCycle;
            ASSERT_NEAR(out[i], 0.625 * std::sin(2.0 * std::numbers::pi * x), 1e-5) << waveform << " " << i;
        }
    }
}

TEST_F(OscillatorTest, PhaseModulationByTheBuffer) {
    Settings s;
    s.waveform = 5, s.level = 128, s.note = 62;
    Oscillator plain = makeOscillator(s);
    Oscillator shifted = makeOscillator(s);
    Oscillator quarter = makeOscillator(s);
    const std::vector<float> a = renderBlocks(plain, 1000, 0.0f);
    const std::vector<float> b = renderBlocks(shifted, 1000, 0.5f);     // a whole cycle
    const std::vector<float> c = renderBlocks(quarter, 1000, 0.125f);   // a quarter cycle
    const uint32_t step = static_cast<uint32_t>(plain.phaseStep);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(b[i], a[i], 2e-5) << i;
        const double x = static_cast<uint32_t>(i * step) / kCycle;
        ASSERT_NEAR(c[i], std::cos(2.0 * std::numbers::pi * x), 2e-5) << i;
    }
}

TEST_F(OscillatorTest, RingModulationMultipliesTheBuffer) {
    std::array<float, 2 * kBlock> aux;
    for (size_t i = 0; i < aux.size(); ++i) aux[i] = 0.5f + 0.001f * static_cast<float>(i);
    for (int mode = 1; mode <= 7; ++mode) {
        Settings s;
        s.waveform = static_cast<float>(mode), s.ringMod = 1, s.color = 70, s.note = 80;
        // In slot 1 the buffer is still cleared: the product is silence.
        Oscillator ring = makeOscillator(s);
        float silent[kBlock] = {};
        ring.render(silent, kBlock, aux.data(), aux.data());
        for (float v : silent) ASSERT_EQ(v, 0.0f) << "mode " << mode;

        // Over a carrier of 0.5 it gives half of what the mode adds or writes on its own.
        Oscillator product = makeOscillator(s);
        s.ringMod = 2;  // bit 0 clear
        Oscillator alone = makeOscillator(s);
        float carrier[kBlock], own[kBlock] = {};
        std::fill(carrier, carrier + kBlock, 0.5f);
        product.render(carrier, kBlock, aux.data(), aux.data());
        if (mode == 5) std::fill(own, own + kBlock, 0.5f);  // same modulator
        alone.render(own, kBlock, aux.data(), aux.data());
        for (int i = 0; i < kBlock; ++i) ASSERT_EQ(carrier[i], 0.5f * own[i]) << mode << " " << i;
    }
}

TEST_F(OscillatorTest, AuxInputsReplaceTheBuffer) {
    std::array<float, 2 * kBlock> aux1, aux2;
    for (int i = 0; i < kBlock; ++i) {
        aux1[2 * i] = 0.25f, aux1[2 * i + 1] = 0.5f;
        aux2[2 * i] = -0.125f * static_cast<float>(i % 5), aux2[2 * i + 1] = 0.0625f;
    }
    for (float mode : {6.0f, 7.0f}) {
        Settings s;
        s.waveform = mode, s.level = 64;
        Oscillator osc = makeOscillator(s);
        float buffer[kBlock];
        std::fill(buffer, buffer + kBlock, 0.3f);  // what earlier slots wrote is discarded
        osc.render(buffer, kBlock, aux1.data(), aux2.data());
        const auto& aux = mode == 6.0f ? aux1 : aux2;
        for (int i = 0; i < kBlock; ++i)
            ASSERT_FLOAT_EQ(buffer[i], (aux[2 * i] + aux[2 * i + 1]) * 0.5f * 0.6f) << mode << " " << i;
        EXPECT_EQ(osc.phase, 0u);
    }
}

TEST_F(OscillatorTest, NoiseSeedsPerSlotAndIgnoresNote) {
    std::vector<float> bySlot[3];
    for (int slot = 0; slot < 3; ++slot) {
        Settings s;
        s.waveform = 4, s.color = 30, s.slot = slot;
        Oscillator osc = makeOscillator(s);
        EXPECT_EQ(osc.noiseState, noiseSeeds[slot]);
        bySlot[slot] = renderBlocks(osc, 256);
        EXPECT_EQ(osc.phase, 0u);
        // Another note, same noise; a reset starts the same sequence again.
        s.note = 20;
        Oscillator low = makeOscillator(s);
        EXPECT_EQ(renderBlocks(low, 256), bySlot[slot]);
    }
    EXPECT_NE(bySlot[0], bySlot[1]);
    EXPECT_NE(bySlot[1], bySlot[2]);
    EXPECT_NE(bySlot[0], bySlot[2]);
}

// At high color the colouring filter rings at the frequency of a state-variable filter with
// coefficient noiseCutoff: F = 2 sin(pi fc / fs). coarse moves it, ten octaves over its range.
TEST_F(OscillatorTest, ColouredNoisePeaksAtTheFilterFrequency) {
    for (float coarse : {64.0f, 77.0f, 40.0f}) {
        Settings s;
        s.waveform = 4, s.color = 127, s.coarse = coarse, s.level = 16;
        Oscillator osc = makeOscillator(s);
        const std::vector<float> out = renderBlocks(osc, 32768);
        const double F = std::exp2(10.0 * ((coarse - 64.0) / 128.0 + 0.5 - 1.0));
        const double want = 44100.0 / std::numbers::pi * std::asin(F / 2.0);
        double bestHz = 0, bestPower = -1;
        for (double hz = want * 0.5; hz < want * 2.0; hz += want * 0.004) {
            double re = 0, im = 0;
            const double dw = 2.0 * std::numbers::pi * hz / 44100.0;
            for (size_t i = 0; i < out.size(); ++i) {
                re += out[i] * std::cos(dw * i);
                im += out[i] * std::sin(dw * i);
            }
            if (re * re + im * im > bestPower) bestPower = re * re + im * im, bestHz = hz;
        }
        EXPECT_NEAR(bestHz, want, want * 0.02 + 1.0) << coarse << " peak " << bestHz;
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(OscillatorTest, SplitRenderEqualsOneRender) {
    for (float mode : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        Settings s;
        s.waveform = mode, s.color = 37, s.note = 101;
        Oscillator whole = makeOscillator(s), split = makeOscillator(s);
        float a[kBlock], b[kBlock];
        for (int i = 0; i < kBlock; ++i) a[i] = b[i] = 0.01f * static_cast<float>(i % 7);
        whole.render(a, kBlock, kSilentAux.data(), kSilentAux.data());
        split.render(b, 100, kSilentAux.data(), kSilentAux.data());
        split.render(b + 100, kBlock - 100, kSilentAux.data(), kSilentAux.data());
        for (int i = 0; i < kBlock; ++i) ASSERT_EQ(a[i], b[i]) << mode << " " << i;
        EXPECT_EQ(whole.phase, split.phase);
        EXPECT_EQ(whole.noiseState, split.noiseState);
    }
}

// A split point below 512 makes the rising segment zero to phaseToUnit: the triangle then runs as
// the falling saw of color 0 instead of multiplying an infinite slope by zero.
TEST_F(OscillatorTest, TinySplitPointRunsAsFallingSaw) {
    Settings s;
    s.waveform = 1, s.color = 0.00001f, s.note = 90;
    Oscillator tiny = makeOscillator(s);
    ASSERT_GT(tiny.splitPoint, 0u);
    ASSERT_LT(tiny.splitPoint, 512u);
    s.color = 0;
    Oscillator saw = makeOscillator(s);
    const std::vector<float> out = renderBlocks(tiny, 512);  // starts at phase 0
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(out, renderBlocks(saw, 512));
}

// A step below 512 is zero to phaseToUnit: the anti-aliased modes then output the waveform at the
// current phase, also where the step crosses the split or the cycle end.
TEST_F(OscillatorTest, TinyStepOutputsTheCurrentWaveformValue) {
    Settings s;
    s.note = -64, s.coarse = 0, s.fine = 0, s.level = 128;  // lowest reachable pitch
    for (int mode : {1, 2}) {
        for (float color : {64.0f, 0.0f, 100.0f}) {
            s.waveform = static_cast<float>(mode), s.color = color;
            Oscillator osc = makeOscillator(s);
            ASSERT_GT(osc.phaseStep, 0);
            ASSERT_LT(osc.phaseStep, 512);
            const uint32_t step = static_cast<uint32_t>(osc.phaseStep);
            const double w = osc.splitPoint / kCycle;
            for (uint32_t start : {0u, osc.splitPoint - 300u, 0xFFFFFF00u, 0x30000000u}) {
                osc.phase = start;
                float out[4] = {};
                osc.render(out, 4, kSilentAux.data(), kSilentAux.data());
                for (uint32_t i = 0; i < 4; ++i) {
                    const double x = (start + i * step) / kCycle;
                    const double want = mode == 1 ? idealTriangle(x, w, 1.0) : idealPulse(x, w, 1.0);
                    ASSERT_NEAR(out[i], want, 1e-5) << mode << " " << color << " " << start << " " << i;
                }
            }
        }
    }
}

}  // namespace
