// Checks the speech generator's target computation against the resonator formulas and its
// renderer by spectra and signal properties.
#include "synth/speech/speech_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace vesperine;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr double kPiExact = 3.14159265358979323846;

// A generator as the synthesizer sets it up, reading text 0 (and text 1).
struct Speaker {
    SpeechGenerator g;
    const char* table[256] = {};

    explicit Speaker(const char* text0 = nullptr, const char* text1 = nullptr) {
        g.setSampleRate(kRate);
        g.init();
        table[0] = text0;
        table[1] = text1;
        g.setTexts(table);
    }

    // Per block: the reader, then the renderer over a block whose left side is `left` and
    // right side `right` (frame numbers count from the first block). Returns the left output.
    std::vector<float> run(int blocks, const std::function<float(long)>& left,
                           const std::function<float(long)>& right = {}) {
        std::vector<float> out;
        float stereo[2 * kBlock];
        for (int b = 0; b < blocks; ++b, frame += kBlock) {
            g.updateBlock();
            for (int i = 0; i < kBlock; ++i) {
                stereo[2 * i] = left(frame + i);
                stereo[2 * i + 1] = right ? right(frame + i) : 0.0f;
            }
            g.render(stereo, kBlock);
            for (int i = 0; i < kBlock; ++i) {
                EXPECT_EQ(stereo[2 * i], stereo[2 * i + 1]);
                out.push_back(stereo[2 * i]);
            }
        }
        return out;
    }
    long frame = 0;
};

float silence(long) { return 0.0f; }

// Unit pulses every `period` frames: harmonics of equal strength at every multiple of
// 44100 / period Hz.
std::function<float(long)> pulses(long period) {
    return [period](long i) { return i % period == 0 ? 1.0f : 0.0f; };
}

// Magnitude of the DFT of x at `hz`.
double magnitudeAt(const std::vector<float>& x, double hz) {
    double re = 0, im = 0;
    const double w = 2 * kPiExact * hz / kRate;
    for (size_t i = 0; i < x.size(); ++i) {
        re += x[i] * std::cos(w * i);
        im -= x[i] * std::sin(w * i);
    }
    return std::hypot(re, im);
}

// The harmonic of `fundamental` with the largest magnitude in [lo, hi] Hz.
double peakHarmonic(const std::vector<float>& x, double fundamental, double lo, double hi) {
    double best = 0, bestHz = 0;
    for (double hz = std::ceil(lo / fundamental) * fundamental; hz <= hi; hz += fundamental) {
        const double m = magnitudeAt(x, hz);
        if (m > best) best = m, bestHz = hz;
    }
    return bestHz;
}

}  // namespace

// Resonator k's target (a, b, c) against y = a x + b y1 + c y2 with poles at radius
// e^(-pi W / fs), angle 2 pi F / fs, and gain 2^((level - 70) / 6) at 0 Hz.
TEST(SpeechTargets, MatchTheResonatorFormulas) {
    struct Formant { double hz, bandwidth, level; };
    struct Case {
        const char* what;
        int from, to;
        float t;
        int formantControl;      // controller 5
        Formant formants[kFormantResonators];
        double gains[4];         // voice, aspiration, frication, bypass, logarithmic
    };
    const double s = std::pow(2.0, 63.0 / 128.0);
    const double f = std::pow(0.5, 26.0 / 29.0);  // "b" into its burst: rank 26 into 29
    const Case cases[] = {
        {"aa held", 4, 4, 0.0f, 64,
         {{270, 100, -16}, {790, 60, 64}, {880, 90, 63}, {2500, 150, 43}, {3200, 200, 36},
          {4000, 500, -1}, {6000, 800, -1}},
         {62, 0, 0, -19}},
        {"ax into ae, halfway", 0, 1, 0.5f, 64,
         {{270, 100, -16}, {640, 95, 64}, {1630, 90, 62.5}, {2500, 150, 49.5},
          {3200, 200, 42.5}, {4000, 500, -1}, {6000, 800, -1}},
         {62, 0, 0, -19}},
        {"b into its burst, halfway", 6, 7, 0.5f, 64,
         {{270, 100, -16}, {190, 60, 38}, {760, 90, 63 - 79 * f}, {2500, 150, 57 - 73 * f},
          {3200, 200, 52 - 68 * f}, {4000, 500, -1}, {6000, 800, -1}},
         {62, 0, 0, -19}},
        {"aa into b jumps (ranks 2 and 26)", 4, 6, 0.9f, 64,
         {{270, 100, -16}, {190, 60, 38}, {760, 90, -16}, {2500, 150, -16}, {3200, 200, -16},
          {4000, 500, -1}, {6000, 800, -1}},
         {62, 0, 0, -19}},
        {"s, noise only", 54, 54, 0.3f, 64,
         {{270, 100, 50}, {400, 200, -16}, {1720, 90, 42}, {2620, 220, 42}, {3200, 200, 54},
          {4000, 500, 45}, {6000, 800, 45}},
         {0, 32, 60, -19}},
        {"iy at the top formant scale", 17, 17, 0.0f, 127,
         {{270 * s, 100, -16}, {250 * s, 60, 64}, {2320 * s, 90, 47}, {3200 * s, 150, 50},
          {3200 * s, 200, 45}, {4000 * s, 500, -1}, {6000 * s, 800, -1}},
         {62, 0, 0, -19}},
    };
    for (const Case& c : cases) {
        Speaker sp;
        sp.g.controller(5, c.formantControl);
        sp.g.computeTargets(c.from, c.to, c.t);
        for (int k = 0; k < kFormantResonators; ++k) {
            const Formant& fm = c.formants[k];
            const double r = std::exp(-kPiExact * fm.bandwidth / kRate);
            const double b = 2 * r * std::cos(2 * kPiExact * fm.hz / kRate);
            const double cc = -r * r;
            const double a = std::pow(2.0, (fm.level - 70) / 6) * (1 - b - cc);
            const float* got = sp.g.target + 3 * k;
            EXPECT_NEAR(got[1], b, 2e-6) << c.what << " R" << k;
            EXPECT_NEAR(got[2], cc, 2e-6) << c.what << " R" << k;
            EXPECT_NEAR(got[0], a, 2e-3 * a) << c.what << " R" << k;
        }
        for (int k = 0; k < 4; ++k) {
            const double gain = std::pow(2.0, (c.gains[k] - 70) / 6);
            EXPECT_NEAR(sp.g.target[kSettingVoice + k], gain, 1e-5 * gain) << c.what << " gain " << k;
        }
    }
}

TEST(SpeechTargets, RowsEndOnTheirOwnValues) {
    Speaker sp;
    const auto targetsOf = [&](int from, int to, float t) {
        sp.g.computeTargets(from, to, t);
        return std::vector<float>(sp.g.target, sp.g.target + kSpeechSettings);
    };
    // At t = 0 the current row holds whatever came before; a row after itself never moves.
    for (int row : {0, 4, 17, 18, 36, 54}) {
        const std::vector<float> own = targetsOf(row, row, 0.0f);
        for (int from : {0, 4, 18, 51, 58}) EXPECT_EQ(targetsOf(from, row, 0.0f), own) << row;
        for (float t : {0.25f, 0.7f, 1.0f}) EXPECT_EQ(targetsOf(row, row, t), own) << row;
    }
    // At t = 1 an equal-rank glide starts exactly on the previous row.
    EXPECT_EQ(targetsOf(0, 1, 1.0f), targetsOf(0, 0, 0.0f));

    // Set-up resets before the formant scale is 1: the pause settings it leaves put every
    // formant at 0 Hz (b = 2r) until the reader computes its first targets.
    Speaker fresh;
    EXPECT_FLOAT_EQ(fresh.g.current[3 + 1], float(2 * std::exp(-kPiExact * 60 / kRate)));
    EXPECT_FLOAT_EQ(fresh.g.current[3 * 6 + 1], float(2 * std::exp(-kPiExact * 800 / kRate)));
}

// A vowel over a 50 Hz pulse train: the strongest harmonics lie at the row's formants, and
// controller 5 at 127 moves them up by 2^(63/128).
TEST(SpeechRender, VowelSpectrumPeaksAtItsFormants) {
    struct Peak { double formantLo, formantHi, searchLo, searchHi; };
    struct Case { const char* text; int formantControl; std::vector<Peak> peaks; };
    // "aa"'s formants at 790 and 880 Hz lie within one harmonic pair; they show as one peak.
    const Case cases[] = {
        {"aa", 64, {{790, 880, 600, 1000}}},
        {"aa", 127, {{790, 880, 600, 1000}}},
        {"iy", 64, {{250, 250, 150, 600}, {2320, 2320, 1800, 2800}}},
        {"iy", 127, {{250, 250, 150, 600}, {2320, 2320, 1800, 2800}}},
    };
    for (const Case& c : cases) {
        Speaker sp(c.text);
        sp.g.controller(5, c.formantControl);
        const double scale = std::pow(2.0, (c.formantControl - 64) / 128.0);
        sp.run(100, pulses(882));
        std::vector<float> x = sp.run(70, pulses(882));
        x.resize(8820);  // ten periods
        for (const Peak& p : c.peaks) {
            const double hz = peakHarmonic(x, 50.0, p.searchLo * scale, p.searchHi * scale);
            EXPECT_GE(hz, p.formantLo * scale - 50) << c.text << " scale " << scale;
            EXPECT_LE(hz, p.formantHi * scale + 50) << c.text << " scale " << scale;
        }
    }
}

TEST(SpeechRender, SilenceGivesQuietNoiseAndIgnoresTheRightSide) {
    // Empty text: pause rows only, noise at about 2^(-70/6) through the quiet resonators.
    Speaker a(""), b("");
    const std::vector<float> outA = a.run(60, silence);
    const std::vector<float> outB = b.run(60, silence, [](long i) { return i % 7 == 0 ? 0.9f : -0.4f; });
    EXPECT_EQ(outA, outB);
    double peak = 0, energy = 0;
    for (float v : outA) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, double(std::fabs(v)));
        energy += double(v) * v;
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_LT(peak, 1e-3);
}

// Controller 4 slowing the speed within a row: t stays within [0, 1] instead of running far
// past the row's start, where the bandwidths of the glide "aa" -> "ae" turn negative.
TEST(SpeechRender, SpeedChangeWithinARowStaysFinite) {
    Speaker sp("aaae");
    sp.run(48, pulses(300));          // "aa" (45 blocks), then 3 blocks into "ae"
    ASSERT_EQ(sp.g.currentRow, 1);
    sp.g.controller(4, 127);          // 64 blocks per step
    sp.g.updateBlock();
    std::vector<float> start(sp.g.target, sp.g.target + kSpeechSettings);
    sp.g.computeTargets(4, 1, 1.0f);
    EXPECT_EQ(start, std::vector<float>(sp.g.target, sp.g.target + kSpeechSettings));

    const std::vector<float> out = sp.run(400, pulses(300));
    double peak = 0;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, double(std::fabs(v)));
    }
    EXPECT_LT(peak, 1.0);
    for (float v : sp.g.current) EXPECT_TRUE(std::isfinite(v));
}

// Each call glides the settings to the targets over its own frames, so a split call differs
// while the settings move. Once they stand at the targets (the pause row after controller 4),
// 100 + 28 frames must equal one call of 128: every history carries over between calls.
TEST(SpeechRender, SplitRenderEqualsOneCallWhileTheSettingsStand) {
    Speaker whole("", ""), split("", "");
    whole.g.controller(4, 1);
    split.g.controller(4, 1);
    const auto source = pulses(250);
    float a[2 * kBlock], b[2 * kBlock];
    double peak = 0;
    for (int block = 0; block < 40; ++block) {
        whole.g.updateBlock();
        split.g.updateBlock();
        for (int i = 0; i < kBlock; ++i) {
            a[2 * i] = b[2 * i] = 100.0f * source(long(block) * kBlock + i);
            a[2 * i + 1] = b[2 * i + 1] = 0.0f;
        }
        whole.g.render(a, kBlock);
        split.g.render(b, 100);
        split.g.render(b + 200, 28);
        for (int i = 0; i < 2 * kBlock; ++i) {
            ASSERT_EQ(a[i], b[i]) << "block " << block << " sample " << i;
            peak = std::max(peak, double(std::fabs(a[i])));
        }
    }
    EXPECT_GT(peak, 1e-6);
}

TEST(SpeechRender, OneFrameReachesTheTargets) {
    Speaker sp("aa");
    sp.g.updateBlock();
    float frame[2] = {0.5f, 0.0f};
    sp.g.render(frame, 1);
    for (int k = 0; k < kSpeechSettings; ++k)
        EXPECT_NEAR(sp.g.current[k], sp.g.target[k], 1e-6f * std::fabs(sp.g.target[k])) << k;
}
