// Voices in the rendered output: pitch, timing, envelopes, pan, filter routing, determinism.
#include "player/song_player.h"
#include "tests/synth_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Frequency from the zero crossings of one side, interpolated between samples.
double measuredHz(const std::vector<float>& stereo, size_t fromFrame, size_t frames, int side) {
    // A negative value means no crossing has been found yet. The first upward crossing only opens
    // the span and is not counted, so crossings equals the whole periods between first and last.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = fromFrame + 1; i < fromFrame + frames; ++i) {
        const float a = stereo[2 * (i - 1) + side], b = stereo[2 * i + side];
        if (a < 0 && b >= 0) {
            // Linear interpolation places the crossing between two frames: a = -0.2 and b = 0.6
            // give -0.2 / -0.8 = 0.25, a quarter of a frame after i - 1.
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = t; else ++crossings;
            last = t;
        }
    }
    // With fewer than two upward crossings there is no period to measure, and the result is 0
    // instead of a division by zero.
    return crossings ? crossings * 44100.0 / (last - first) : 0.0;
}

SynthRig rigOf(const std::vector<PatchParams>& params) {
    return SynthRig(patchBodies(params));
}

// Takes a start in frames, not samples, and scans one side (0 left, 1 right) to the end of the
// buffer.
float peak(const std::vector<float>& stereo, size_t from, int side) {
    float m = 0;
    for (size_t i = from; 2 * i + side < stereo.size(); ++i) m = std::max(m, std::fabs(stereo[2 * i + side]));
    return m;
}

}  // namespace

TEST(VoiceChain, PitchFollowsNoteCoarseAndFine) {
    struct Case { uint8_t note, coarse, fine; double hz; };
    // Coarse counts semitones around 64, so 76 doubles 130.8128 Hz to 261.6256 Hz. Fine is much
    // smaller: 64 steps above centre raise the pitch by only about half a semitone.
    const Case cases[] = {{60, 64, 64, 130.8128}, {72, 64, 64, 261.6256}, {48, 64, 64, 65.4064},
                          {60, 76, 64, 261.6256}, {60, 64, 128, 134.6478}, {69, 64, 64, 220.0}};
    for (const Case& c : cases) {
        auto p = steadyParams(3);
        p[kOscillatorParams[0][kOscCoarse]] = c.coarse;
        p[kOscillatorParams[0][kOscFine]] = c.fine;
        SynthRig rig = rigOf({p});
        rig.send({0x90, c.note, 100});
        // The first 4410 frames are skipped and exactly one second is measured, so the render must
        // cover both.
        const auto out = rig.render(44100 + 4410);
        EXPECT_NEAR(measuredHz(out, 4410, 44100, 0), c.hz, c.hz * 2e-5) << int(c.note);
    }
    EXPECT_EQ(rigOf({steadyParams()}).synth->voices[0].oscillators[0].phaseStep, 0);
    SynthRig rig = rigOf({steadyParams()});
    rig.send({0x90, 60, 100});
    // The step matches a phase that wraps at 2^32 once per cycle: 130.8128 Hz * 2^32 / 44100 is
    // about 12740060.
    EXPECT_EQ(rig.synth->voices[0].oscillators[0].phaseStep, 12740060);
}

TEST(VoiceChain, EnvelopeFreesTheVoiceInTheBlockItEnds) {
    auto p = steadyParams();
    p[kEnvelope1Params[kEnvSustain]] = 0;  // decay 0 and sustain 0: peak, sustain at 0, off
    SynthRig rig = rigOf({p, steadyParams()});
    rig.send({0x90, 60, 100});
    // Voice counts after each of three blocks. No note-off is sent, so the envelope alone frees
    // the voice.
    const int expected[] = {1, 1, 0};
    for (int block : expected) {
        rig.render(128);
        EXPECT_EQ(rig.voices(), block);
    }
    // Release 0 ends the note with the first tick after its note-off.
    rig.send({0xC0, 1, 0x90, 60, 100});
    rig.render(256);
    rig.send({0x80, 60, 0});
    // The note-off by itself frees nothing; the voice is still counted until the next block is
    // rendered.
    EXPECT_EQ(rig.voices(), 1);
    rig.render(128);
    EXPECT_EQ(rig.voices(), 0);
}

TEST(VoiceChain, NotesSoundFromTheNextBlockBoundary) {
    SynthRig rig = rigOf({steadyParams()});
    auto out = rig.render(100);
    rig.send({0x90, 72, 100});
    // The note arrives 100 frames into a 128-frame block. These 28 frames finish that block, which
    // must stay silent, and the other 128 are the first that may sound.
    const auto rest = rig.render(28 + 128);
    out.insert(out.end(), rest.begin(), rest.end());
    for (int i = 0; i < 128; ++i) EXPECT_LT(std::fabs(out[2 * i]), 1e-4f) << i;
    EXPECT_GT(peak(out, 128, 0), 0.05f);
}

TEST(VoiceChain, PanLawAndChannelVolume) {
    struct Case { uint8_t pan; float left, right; };
    // The gains are sqrt(1 - pan / 128) left and sqrt(pan / 128) right, so their squares always
    // add up to 1: pan 32 gives sqrt(0.75) and sqrt(0.25) = 0.5.
    const Case cases[] = {{64, std::sqrt(0.5f), std::sqrt(0.5f)}, {0, 1.0f, 0.0f},
                          {32, std::sqrt(0.75f), 0.5f}};
    for (const Case& c : cases) {
        auto p = steadyParams(3);
        p[kVoicePan] = c.pan;
        SynthRig rig = rigOf({p});
        rig.send({0x90, 96, 100});  // 2093 Hz: the DC blockers' loss is far below the tolerance
        const auto out = rig.render(44100);
        // Sine at level 127/128 and envelope 127/128, volume 127/128 x 0.6 into the main mix.
        const float full = (127.0f / 128) * (127.0f / 128) * (127.0f / 128) * 0.6f;
        EXPECT_NEAR(peak(out, 22050, 0), full * c.left, 2e-3f) << int(c.pan);
        EXPECT_NEAR(peak(out, 22050, 1), full * c.right, 2e-3f) << int(c.pan);
    }
}

TEST(VoiceChain, ParallelFilterBalance) {
    // Both filters bypassed: the parallel sum shows the two weights directly.
    struct Case { uint8_t balance; float gain; };
    // One weight is balance / 64 and the other (128 - balance) / 64, each capped at 1. At 32 they
    // sum to 0.5 + 1, at 127 to 1 + 1/64.
    const Case cases[] = {{64, 2.0f}, {0, 1.0f}, {127, 1.0f + 1.0f / 64}, {32, 1.5f}};
    float reference = 0;
    for (const Case& c : cases) {
        auto p = steadyParams(3);
        p[kVoiceFilterRouting] = 2;
        p[kVoiceFilterBalance] = c.balance;
        SynthRig rig = rigOf({p});
        rig.send({0x90, 96, 100});
        const float level = peak(rig.render(22050), 11025, 0);
        // The centre case sets the level of a single path, half of the two summed, so it has to
        // stay first: the later cases are measured against it.
        if (c.balance == 64) reference = level / 2;
        EXPECT_NEAR(level, reference * c.gain, 2e-3f) << int(c.balance);
    }
}

TEST(VoiceChain, RetriggerModes) {
    // A second note on a polyphony-1 channel steals the voice; mode 0 keeps the phase running,
    // modes 1 and 2 restart it; only mode 2 restarts the envelope from 0.
    for (uint8_t mode : {0, 1, 2}) {
        auto p = steadyParams(1);
        // A slow attack, so the envelope level shows where it started.
        p[kEnvelope1Params[kEnvAttack]] = 100;
        p[kVoiceRetriggerMode] = mode;
        // The patch is built here because rigOf always gives a polyphony of 8, with which the
        // second note would not have to steal.
        std::vector<std::vector<uint8_t>> patches = {songwrite::patchBody(p, 1, {})};
        const auto map = songwrite::patchMapBody(patches);
        auto synth = std::make_unique<Synth>();
        synth->init(PatchMap{map.data(), 1}, 44100);
        const uint8_t first[] = {0x90, 60, 100, 0xFD}, second[] = {0x90, 67, 100, 0xFD};
        synth->processEvents(first, sizeof first);
        float out[2 * 300];
        synth->render(out, 300, nullptr, 0);
        const float levelBefore = synth->voices[0].envelope1.level;
        synth->processEvents(second, sizeof second);
        // Nothing is rendered after the second note, so phase and level are still exactly as the
        // steal left them.
        EXPECT_EQ(synth->voices[0].note, 67);
        EXPECT_EQ(synth->voices[0].oscillators[0].phase == 0, mode != 0) << int(mode);
        EXPECT_EQ(synth->voices[0].envelope1.level, mode == 2 ? 0.0f : levelBefore) << int(mode);
    }
}

TEST(VoiceChain, RendersAreBitIdenticalAndSplitsDoNotMatter) {
    Song s = baseSong();
    s.globals = neutralGlobals();
    s.patches = {songwrite::patchBody(steadyParams(1), 8, {})};
    for (int i = 0; i < 8; ++i) addNote(s, 0, 48 * i, static_cast<uint8_t>(60 + 2 * i), 100, 40);
    const auto image = songwrite::writeSong(s);
    // Each call opens a fresh player, so no state carries over from one render to the next.
    auto renderAll = [&](uint32_t slice) {
        auto player = std::make_unique<SongPlayer>();
        EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
        player->playFrom(0);
        std::vector<float> out(2 * 100000);
        for (uint32_t at = 0; at < 100000; at += slice)
            player->render(out.data() + 2 * at, std::min(slice, 100000 - at), false);
        return out;
    };
    // 333 is not a multiple of the 128-frame block, so slices end inside blocks; the last one is
    // cut to 100 frames.
    const auto a = renderAll(100000), b = renderAll(100000), c = renderAll(333);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    // Two silent renders would also be equal, so the output must be audible.
    EXPECT_GT(peak(a, 0, 0), 0.1f);
}

TEST(VoiceChain, OutputLayoutsAndAddFlag) {
    // Rendering advances a synth, so each layout gets its own identically prepared rig.
    auto setup = [] {
        auto rig = std::make_unique<SynthRig>(patchBodies({steadyParams(1)}));
        rig->send({0x90, 64, 100});
        return rig;
    };
    auto a = setup(), b = setup(), c = setup();
    std::vector<float> interleaved(2 * 300), left(300), right(300), added(2 * 300, 0.25f);
    // A null second buffer selects interleaved output; with two buffers, each side gets its own. A
    // last argument of 1 adds to what the buffer holds, here 0.25, instead of overwriting it.
    a->synth->render(interleaved.data(), 300, nullptr, 0);
    b->synth->render(left.data(), 300, right.data(), 0);
    c->synth->render(added.data(), 300, nullptr, 1);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(interleaved[2 * i], left[i]);
        EXPECT_EQ(interleaved[2 * i + 1], right[i]);
        EXPECT_EQ(added[2 * i], interleaved[2 * i] + 0.25f);
    }
}
