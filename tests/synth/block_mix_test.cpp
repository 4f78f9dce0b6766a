// The block mix: aux buses in channel order, send gains, the main mix gain and level meters.
#include "tests/synth_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

struct Rig : SynthRig {
    explicit Rig(const std::vector<PatchParams>& params)
        : SynthRig(patchBodies(params)) {}
    // Program, then a note, on one channel.
    void note(int channel, int program, uint8_t key = 96) {
        send({static_cast<uint8_t>(0xC0 + channel), static_cast<uint8_t>(program),
              static_cast<uint8_t>(0x90 + channel), key, 100});
    }
};

// Patch byte of a channel parameter.
constexpr int ch(int channelParam) { return patchByteOfChannelParam(channelParam); }

PatchParams silentVoice() {
    auto p = steadyParams(3);
    p[kOscillatorParams[0][kOscLevel]] = 0;  // the voice is owned but makes no sound of its own
    return p;
}

}  // namespace

TEST(BlockMix, AuxBusesReachOnlyHigherChannelsThatOwnVoices) {
    auto sender = steadyParams(3);
    sender[ch(kChannelAux1Send)] = 127;
    auto receiver = silentVoice();
    receiver[ch(kChannelAux1Receive)] = 127;
    Rig rig({sender, receiver, silentVoice()});
    rig.synth->setMeterMode(1);
    rig.note(3, 0);
    rig.render(1280);
    EXPECT_GT(rig.level(3), 0.01f);
    EXPECT_EQ(rig.level(5), 0.0f);  // no voice on channel 5: it hears nothing
    rig.note(5, 1);
    rig.note(2, 1);                 // channel 2 receives too, but comes before channel 3
    rig.render(1280);
    EXPECT_GT(rig.level(5), 0.01f);
    EXPECT_LT(rig.level(2), 1e-9f);
    // What channel 5 hears is channel 3's signal at the send gain 127/128 x 0.6 and its receive
    // gain 127/128 (its own DC blockers add a few tenths of a percent at 2 kHz).
    const float expected = std::pow(127.0f / 128 * 0.6f * 127.0f / 128, 2.0f);
    EXPECT_NEAR(rig.level(5) / rig.level(3), expected, expected * 0.01f);
}

TEST(BlockMix, SendsFollowTheVolumeAuxSendsDoNot) {
    for (uint8_t volume : {127, 64, 0}) {
        auto p = steadyParams(3);
        p[ch(kChannelVolume)] = volume;
        p[ch(kChannelAux1Send)] = 127;
        p[ch(kChannelReverbSend)] = 100;
        p[ch(kChannelDelaySend)] = 50;
        Rig rig({p});
        rig.note(0, 0);
        rig.render(128 * 3);
        const Synth& s = *rig.synth;
        const float volumeGain = volume / 128.0f * 0.6f;
        const float* x = s.channelMixes[0];  // the channel's signal as its chain left it
        for (int i = 0; i < 128; ++i) {
            const float sum = x[2 * i] + x[2 * i + 1];
            EXPECT_EQ(s.reverbSend[i], sum * (100 / 128.0f * 0.6f * volumeGain)) << i;
            EXPECT_EQ(s.delaySend[i], sum * (50 / 128.0f * 0.6f * volumeGain)) << i;
            EXPECT_EQ(s.aux1[2 * i], x[2 * i] * (127 / 128.0f * 0.6f)) << i;
        }
        EXPECT_GT(std::fabs(s.aux1[2 * 10]) + std::fabs(s.aux1[2 * 20]), 0.0f);
    }
}

TEST(BlockMix, MetersInBothModes) {
    Rig rig({steadyParams(3)});
    rig.note(0, 0);
    rig.render(128 * 4);
    const float* x = rig.synth->channelMixes[0];
    double squares = 0;
    float maxAbs = 0;
    for (int i = 0; i < 128; ++i) {
        squares += static_cast<double>(x[2 * i]) * x[2 * i];
        maxAbs = std::max(maxAbs, std::fabs(x[2 * i]));
    }
    // Peak hold: at most the block's peak, and decayed by 0.9999 per frame at most 128 times.
    EXPECT_LE(rig.level(0), maxAbs);
    EXPECT_GE(rig.level(0), maxAbs * std::pow(0.9999f, 128.0f));
    rig.synth->setMeterMode(1);
    rig.render(128);
    squares = 0;
    for (int i = 0; i < 128; ++i) squares += static_cast<double>(x[2 * i]) * x[2 * i];
    EXPECT_NEAR(rig.level(0), squares / 128, 1e-6 * squares);
    float ml, mr;
    rig.synth->getMasterLevels(&ml, &mr);
    EXPECT_GT(ml, 0.0f);
    // The channel's last voice ends: its levels are exactly 0 from that block on.
    const uint8_t off[] = {0xB0, 120, 0, 0xFD};
    rig.synth->processEvents(off, sizeof off);
    rig.render(128);
    EXPECT_EQ(rig.level(0), 0.0f);
}

// A render that nobody watches turns the meters off: they read 0 and stay there while the sound
// goes on, and follow it again once they are back on.
TEST(BlockMix, MetersOffReadZero) {
    Rig rig({steadyParams(3)});
    rig.note(0, 0);
    rig.render(128 * 4);
    ASSERT_GT(rig.level(0), 0.0f);
    rig.synth->setMeters(false);
    rig.render(128 * 2);
    float ml, mr;
    rig.synth->getMasterLevels(&ml, &mr);
    EXPECT_EQ(rig.level(0), 0.0f);
    EXPECT_EQ(ml, 0.0f);
    rig.synth->setMeters(true);
    rig.render(128);
    rig.synth->getMasterLevels(&ml, &mr);
    EXPECT_GT(rig.level(0), 0.0f);
    EXPECT_GT(ml, 0.0f);
}

TEST(BlockMix, FxOrderPutsTheChorusBeforeOrAfterTheDistortion) {
    // A hard clipper (mode 2, drive 4) and a chorus with strong feedback: after the clipper the
    // chorus's resonance raises the level past the clip level, before it the clipper bounds it.
    auto render = [](uint8_t order) {
        auto p = steadyParams(3);
        p[ch(kChannelFxOrder)] = order;
        const ParamSlice d = kChannelDistortionParams, c = kChorusParams;
        p[ch(d[kDistortionMode])] = 2; p[ch(d[kDistortionDrive])] = 64;
        p[ch(d[kDistortionValueA])] = 127; p[ch(d[kDistortionValueB])] = 64;
        p[ch(c[kDelayWet])] = 96; p[ch(c[kDelayFeedback])] = 120;  // chorus, ~1 period
        p[ch(c[kDelayTimeLeft])] = 12; p[ch(c[kDelayTimeRight])] = 12; p[ch(c[kDelayLfoDepth])] = 0;
        Rig rig({p});
        rig.note(0, 0, 81);  // 440 Hz: a period of about 100 samples
        std::vector<float> out(2 * 2048);
        rig.synth->render(out.data(), 2048, nullptr, 0);
        return out;
    };
    const auto distortionFirst = render(0), chorusFirst = render(1);
    float maxDiff = 0, maxDistFirst = 0, maxChorusFirst = 0;
    for (size_t i = 1024; i < distortionFirst.size(); ++i) {
        maxDiff = std::max(maxDiff, std::fabs(distortionFirst[i] - chorusFirst[i]));
        maxDistFirst = std::max(maxDistFirst, std::fabs(distortionFirst[i]));
        maxChorusFirst = std::max(maxChorusFirst, std::fabs(chorusFirst[i]));
    }
    EXPECT_GT(maxDiff, 0.01f);
    // Clipping last bounds the output by the clipper's level times the channel gain (and the
    // DC blocker's small overshoot); clipping first lets the chorus's feedback build up.
    EXPECT_LE(maxChorusFirst, 127 / 128.0f * 127 / 128.0f * 0.6f * 1.15f);
    EXPECT_GT(maxDistFirst, 127 / 128.0f * 127 / 128.0f * 0.6f * 1.5f) << maxChorusFirst;
}
