// MIDI input: voice allocation, stealing, release and the controller and program rules.
#include "tests/synth_rig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Patch p has polyphony `poly[p]`; the notes sound nothing.
struct SynthFixture : SynthRig {
    explicit SynthFixture(std::vector<uint8_t> poly = {8, 1, 0}) : SynthRig(bodies(poly)) {}
    static std::vector<std::vector<uint8_t>> bodies(const std::vector<uint8_t>& poly) {
        std::vector<std::vector<uint8_t>> patches;
        for (uint8_t p : poly) patches.push_back(silentPatch(p));
        return patches;
    }
    int owner(int v) const { return synth->allocator.owner[v]; }
    bool gate(int v) const { return synth->voices[v].gate != 0; }
    int note(int v) const { return synth->voices[v].note; }
    int count(int channel) const { return voices(channel); }
};

}  // namespace

TEST(MidiInput, FreshInstance) {
    SynthFixture f;
    int counts[17], programs[16];
    f.synth->countVoices(counts);
    f.synth->getChannelPrograms(programs);
    for (int c : counts) EXPECT_EQ(c, 0);
    for (int p : programs) EXPECT_EQ(p, 0);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(f.synth->controls[c].controllers[6], 127);
        float l = 1, r = 1;
        f.synth->getChannelLevels(c, &l, &r);
        EXPECT_EQ(l, 0.0f);
        EXPECT_EQ(r, 0.0f);
    }
    EXPECT_EQ(f.synth->blockLength(), 128);
}

TEST(MidiInput, NoteOffReleasesOneHeldVoiceInVoiceOrder) {
    SynthFixture f;
    f.send({0x90, 60, 100, 60, 100});
    ASSERT_EQ(f.count(0), 2);
    f.send({0x80, 60, 0});
    EXPECT_FALSE(f.gate(0));
    EXPECT_TRUE(f.gate(1));
    f.send({0x90, 60, 0});  // velocity 0 is a note-off
    EXPECT_FALSE(f.gate(1));
    EXPECT_EQ(f.count(0), 2);  // released voices keep their owner
    f.send({0x80, 60, 0});     // nothing held any more: changes nothing
    EXPECT_EQ(f.count(0), 2);
}

TEST(MidiInput, AllocationAndStealing) {
    // Polyphony 1 (program 1): the channel's own voice is taken again, though others are free.
    SynthFixture f;
    f.send({0xC3, 1, 0x93, 60, 100, 62, 100});
    EXPECT_EQ(f.owner(0), 3);
    EXPECT_EQ(f.note(0), 62);
    EXPECT_EQ(f.count(3), 1);

    // Below polyphony with every voice owned: the oldest released voice of any channel.
    SynthFixture g;
    for (int v = 0; v < 64; ++v) g.send({static_cast<uint8_t>(0x90 + v / 4), static_cast<uint8_t>(v), 100});
    g.send({0x8A, 42, 0, 0x82, 9, 0});  // releases voices 42 (channel 10) and 9 (channel 2)
    g.send({0x95, 70, 100});
    EXPECT_EQ(g.owner(9), 5);
    EXPECT_EQ(g.note(9), 70);
    g.send({0x95, 71, 100});
    EXPECT_EQ(g.owner(42), 5);
    // None released: the oldest voice of all.
    g.send({0x96, 72, 100});
    EXPECT_EQ(g.owner(0), 6);

    // At polyphony: the channel's oldest released voice, else its oldest voice.
    SynthFixture h({2});
    h.send({0x90, 60, 100, 61, 100, 0x91, 50, 100});
    h.send({0x90, 62, 100});
    EXPECT_EQ(h.note(0), 62);  // oldest of channel 0
    h.send({0x80, 61, 0, 0x90, 63, 100});
    EXPECT_EQ(h.note(1), 63);  // the released one, although voice 0 is older
    EXPECT_EQ(h.owner(2), 1);
}

TEST(MidiInput, MissingPatchOrZeroPolyphonyTakesNoVoice) {
    SynthFixture f;
    f.send({0xC0, 2, 0x90, 60, 100});  // program 2: polyphony 0
    f.send({0xC1, 9, 0x91, 60, 100});  // program 9: no patch in the map
    EXPECT_EQ(f.count(16), 0);
}

TEST(MidiInput, ControllersAndProgramChanges) {
    SynthFixture f;
    f.send({0xB0, 1, 11, 2, 22, 7, 77, 0x90, 60, 100, 61, 100});
    EXPECT_EQ(f.synth->controls[0].controllers[0], 11);
    f.send({0xC0, 0});  // same program: no cut, but controllers 1..6 cleared
    EXPECT_EQ(f.count(0), 2);
    EXPECT_EQ(f.synth->controls[0].controllers[0], 0);
    EXPECT_EQ(f.synth->controls[0].controllers[1], 0);
    EXPECT_EQ(f.synth->controls[0].controllers[6], 77);
    f.send({0xC0, 0x81});  // only the low seven bits count: program 1, voices cut
    EXPECT_EQ(f.synth->controls[0].program, 1);
    EXPECT_EQ(f.count(0), 0);

    f.send({0x91, 60, 100, 61, 100, 0xB1, 123, 0});  // all notes off: released, still owned
    EXPECT_EQ(f.count(1), 2);
    EXPECT_FALSE(f.gate(0));
    EXPECT_FALSE(f.gate(1));
    f.send({0xB1, 120, 0});  // all sound off: freed
    EXPECT_EQ(f.count(1), 0);
}

TEST(MidiInput, RunningStatusAndMalformedPackets) {
    SynthFixture f;
    f.send({0x90, 60, 100});
    f.send({61, 100});  // running status carries over from the previous packet
    EXPECT_EQ(f.count(0), 2);
    f.send({0xA0, 1, 2, 0xD0, 3, 0xE0, 4, 5, 0x90, 62, 100});  // ignored kinds skip their data
    EXPECT_EQ(f.count(0), 3);
    f.send({0xF8, 1, 2, 0x90, 63, 100});  // stray data after a system status is skipped
    EXPECT_EQ(f.count(0), 4);
    f.send({0xFF, 0x90, 64, 100});  // reset, then a complete message
    EXPECT_EQ(f.count(0), 1);
    f.send({0xFF, 65, 100, 0x90, 66, 100});  // data right after a reset ends the packet
    EXPECT_EQ(f.count(0), 0);
    const uint8_t cut[] = {0x90, 67};  // incomplete message at the end: ignored
    f.synth->processEvents(cut, sizeof cut);
    EXPECT_EQ(f.count(0), 0);
    f.send({});
    EXPECT_EQ(f.count(16), 0);
}
