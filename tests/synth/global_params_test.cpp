// Applying the song's global effect block: every derived setting of the master units.
#include "synth/synth.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace vesperine;
using namespace vesperine::testing;

// One known block is applied to a fresh synth at 44100 Hz, then each unit's derived coefficients
// are compared. Values that are exact in binary use EXPECT_EQ; those that go through pow get a
// tolerance.
TEST(GlobalParams, ExampleBodyYieldsTheDocumentedSettings) {
    // The example block, each unit's values in its own order, and a byte past it never read.
    const std::array<uint8_t, kReverbParamCount> reverb = {38, 113, 56, 66};
    const std::array<uint8_t, kModDelayParamCount> delay = {87, 88, 69, 90, 1, 4, 61};
    const std::array<uint8_t, kCompressorParamCount> compressor = {1, 1, 1, 1, 88, 21, 63, 73, 99};
    // One element longer than the block, so the marker 200 written at index kGlobalParamCount lies
    // inside the array.
    std::array<uint8_t, kGlobalParamCount + 1> body{};
    std::copy(reverb.begin(), reverb.end(), body.begin() + kReverbParams.offset);
    std::copy(delay.begin(), delay.end(), body.begin() + kGlobalDelayParams.offset);
    body[kGlobalMasterLowCut] = 15;
    body[kGlobalMasterHighCut] = 115;
    std::copy(compressor.begin(), compressor.end(), body.begin() + kMasterCompressorParams.offset);
    body[kGlobalParamCount] = 200;
    auto synth = std::make_unique<Synth>();
    // Stays in scope for the whole test, because PatchMap is given a bare pointer into it.
    const auto map = songwrite::patchMapBody({silentPatch()});
    synth->init(PatchMap{map.data(), 1}, 44100);
    synth->applyGlobalParams(body.data());
    const Synth& s = *synth;
    for (int i = 0; i < kGlobalParamCount; ++i) EXPECT_EQ(s.globalParams[i], body[i]) << i;

    // Decay 38 gives the exponent (64 / (38 + 1))^2, about 2.693, so the first base 0.96638 falls
    // to about 0.912.
    const double t = std::pow(64.0 / 39.0, 2.0);
    const double bases[6] = {0.9663845896720886, 0.9581863880157471, 0.9537839293479919,
                             0.9509331583976746, 0.9942600727081299, 0.9980447292327881};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s.reverb.gain[i], std::pow(bases[i], t), 2e-6) << i;
    EXPECT_NEAR(s.reverb.gain[0], 0.912, 5e-4);
    EXPECT_EQ(s.reverb.damping, 0.8828125f);
    // The fourth power of 56/128: 0.4375^4. Damping and input gain are plain 113/128 and 66/128.
    EXPECT_EQ(s.reverb.lowCut, 0.0366363525390625f);
    EXPECT_EQ(s.reverb.inputGain, 0.515625f);

    // Wet and feedback are centred on 64: (87 - 64) / 64 and (88 - 64) / 64.
    EXPECT_EQ(s.globalDelay.wet, 0.359375f);
    EXPECT_EQ(s.globalDelay.feedback, 0.375f);
    // Both delays come to 248 samples per step: 69 x 248 and 90 x 248.
    EXPECT_EQ(s.globalDelay.leftDelay, 17112);
    EXPECT_EQ(s.globalDelay.rightDelay, 22320);
    EXPECT_EQ(s.globalDelay.lfoRate, 2035);
    EXPECT_EQ(s.globalDelay.lfoDepth, 32);
    // Byte 61 is 3 below the centre 64, so the offset is -3/128 of a cycle. The 64-bit product
    // avoids overflow, and the cast wraps it to 4194304000.
    EXPECT_EQ(s.globalDelay.rightPhaseOffset, static_cast<uint32_t>(-(3LL << 32) / 128));

    // Both cuts fit ((value + 1) / 128)^2: 16/128 squared, then 116/128 squared.
    EXPECT_EQ(s.masterCut.a, 0.015625f);
    EXPECT_EQ(s.masterCut.b, 0.8212890625f);

    const Compressor& c = s.masterCompressor;
    EXPECT_EQ(c.mode, 2);  // per-side peak
    EXPECT_EQ(c.lookaheadLast, 44);
    // The field holds the reciprocal, so it is inverted first; 88 gives 8 x 2^-3.125, about 0.917.
    EXPECT_NEAR(1.0 / c.inverseThreshold, 8 * std::pow(2.0, 10 * (88 / 128.0 - 1)), 1e-5);
    EXPECT_EQ(c.ratio, 21.0f / 128);
    EXPECT_NEAR(c.attack, std::pow(2.0, -12 * 63 / 128.0), 1e-7);
    EXPECT_NEAR(c.release, std::pow(2.0, -16 * 73 / 128.0), 1e-7);
    EXPECT_NEAR(c.outputGain, 4.555, 1e-3);  // automatic make-up gain: not scaled by T
}

TEST(GlobalParams, WithoutThemTheMainMixIsSilent) {
    auto synth = std::make_unique<Synth>();
    const auto map = songwrite::patchMapBody({songwrite::patchBody(steadyParams(1), 8, {})});
    synth->init(PatchMap{map.data(), 1}, 44100);
    const uint8_t note[] = {0x90, 60, 100, 0xFD};
    synth->processEvents(note, sizeof note);
    // The buffer starts uninitialised, so the zeros checked below must have been written by
    // render.
    float out[2 * 512];
    synth->render(out, 512, nullptr, 0);
    for (float v : out) ASSERT_EQ(v, 0.0f);  // the master compressor's output gain is still 0
    const auto g = neutralGlobals();
    synth->applyGlobalParams(g.data());
    // No new event is sent: the note started above must still be sounding, which shows the earlier
    // silence was not a missing voice.
    synth->render(out, 512, nullptr, 0);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
}
