// The sequencer's packets and gaps for small songs built in the test.
#include "player/song_player.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

struct Packet {
    uint64_t frame;
    uint32_t tick;
    std::vector<uint8_t> bytes;
};

// Every packet of the song with the frame at which it is delivered.
std::vector<Packet> packets(const Song& song) {
    const std::vector<uint8_t> image = songwrite::writeSong(song);
    auto player = std::make_unique<SongPlayer>();
    EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
    std::vector<Packet> out;
    player->sequencer().walk([&](const Sequencer& seq) {
        out.push_back({seq.packetFrame(), seq.now(), {seq.packet().begin(), seq.packet().end()}});
    });
    return out;
}

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(Sequencer, MessagesOfOneTickShareAPacketWithRunningStatus) {
    Song s = baseSong();
    for (uint8_t n : {60, 64, 67}) addNote(s, 2, 0, n, 90);
    s.channels[2].controllers[6].push_back({0, 100});
    const auto p = packets(s);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].bytes, (Bytes{0xB2, 7, 100, 0x92, 60, 90, 64, 90, 67, 90, 0xFD}));
}

TEST(Sequencer, OrderOfListsAndChannels) {
    Song s = baseSong();
    addNote(s, 1, 10, 50, 60);
    s.channels[1].programs.push_back({10, 0});
    s.channels[1].pitchBends.push_back({10, 1, 2});
    s.channels[1].controllers[0].push_back({10, 5});
    s.channels[1].controllers[3].push_back({10, 6});
    addNote(s, 0, 10, 40, 30);
    const auto p = packets(s);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].bytes, (Bytes{0x90, 40, 30, 0xC1, 0, 0xB1, 1, 5, 4, 6, 0xE1, 1, 2,
                                 0x91, 50, 60, 0xFD}));
}

TEST(Sequencer, ProgramChangesAtOneTickTakeOnePacketEach) {
    Song s = baseSong();
    addNote(s, 0, 0, 60, 90);
    s.channels[0].programs = {{48, 3}, {48, 5}};
    addNote(s, 0, 96, 60, 0);
    const auto p = packets(s);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1].bytes, (Bytes{0xC0, 3, 0xFD}));
    EXPECT_EQ(p[2].bytes, (Bytes{0xC0, 5, 0xFD}));  // same tick, gap of 0 frames
    EXPECT_EQ(p[1].frame, 11025u);
    EXPECT_EQ(p[2].frame, 11025u);
    EXPECT_EQ(p[3].frame, 22050u);
}

TEST(Sequencer, TimingOnlyStepsAndTempoChanges) {
    Song s = baseSong();
    addNote(s, 0, 0, 60, 90);
    addNote(s, 0, 96, 62, 90);
    addNote(s, 0, 192, 64, 90);
    s.timing = {{48, 250000}};  // half way between two notes: doubles the speed from there
    const auto p = packets(s);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1].bytes, (Bytes{0xFD}));
    EXPECT_EQ(p[1].tick, 48u);
    EXPECT_EQ(p[1].frame, 11025u);
    EXPECT_EQ(p[2].frame, 11025u + 5512u);  // 48 ticks at the new tempo (5512.5, rounded down)
    EXPECT_EQ(p[3].frame, 11025u + 5512u + 11025u);
}

TEST(Sequencer, TempoChangeBetweenEventsIsNotSkipped) {
    Song s = baseSong();
    addNote(s, 0, 0, 60, 90);
    addNote(s, 0, 960, 62, 90);
    addNote(s, 0, 1920, 64, 90);
    s.timing = {{0, 500000}, {300, 1000000}};  // the second record falls between two events
    const auto p = packets(s);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1].tick, 300u);
    EXPECT_EQ(p[2].frame, 68906u + 303187u);  // 300 ticks at 120 bpm, 660 at 60 bpm
    EXPECT_EQ(p[3].frame - p[2].frame, 441000u);
}

TEST(Sequencer, GapArithmetic) {
    struct Case { uint32_t tpq; uint32_t tempo; uint32_t ticks; uint64_t frames; };
    const Case cases[] = {
        {96, 500000, 96, 22050},
        {96, 0, 96, 22050},               // no timing record: the default tempo
        {96, 16000000, 96, 705600},       // slower than 6 bpm: 441 x tempo needs more than 32 bits
        {1, 0xFFFFFFFF, 0xFFFFFF, 0xFFFFFFFE},  // a gap too long for 32 bits saturates
    };
    for (const Case& c : cases) {
        Song s = baseSong();
        s.ticksPerQuarter = c.tpq;
        s.endTime = 0xFFFFFFF0;
        if (c.tempo) s.timing = {{0, c.tempo}};
        addNote(s, 0, 0, 60, 90);
        addNote(s, 0, c.ticks, 60, 0);
        const auto p = packets(s);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[1].frame, c.frames) << c.tpq << " " << c.tempo << " " << c.ticks;
    }
}

TEST(Sequencer, RemaindersCarryOnlyWhenTheAccumulatorWraps) {
    // 400000 ticks per quarter: one tick at 120 bpm is 220500000 / 4e9 of a frame, always a
    // remainder; a frame is added each time the running sum of remainders wraps 2^32.
    Song s = baseSong();
    s.ticksPerQuarter = 400000;
    for (uint32_t t = 0; t <= 60; ++t) addNote(s, 0, t, 60, 90);
    const auto p = packets(s);
    ASSERT_EQ(p.size(), 61u);
    for (uint32_t t = 0; t <= 60; ++t)
        EXPECT_EQ(p[t].frame, uint64_t{t} * 220500000u >> 32) << t;
}

TEST(Sequencer, EndOfSong) {
    Song s = baseSong();
    s.endTime = 96;
    addNote(s, 0, 960, 60, 90);  // the first event always sounds at frame 0
    addNote(s, 0, 1000, 60, 0);  // after the end: never written
    auto p = packets(s);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].frame, 0u);
    EXPECT_EQ(p[0].tick, 960u);

    s = baseSong();
    s.endTime = 96;
    addNote(s, 0, 0, 60, 90);
    addNote(s, 0, 96, 60, 0);
    addNote(s, 0, 97, 62, 90);
    p = packets(s);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].bytes, (Bytes{0x90, 60, 0, 0xFD}));

    const auto empty = packets(baseSong());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].bytes, (Bytes{0xFD}));
}

TEST(Sequencer, OverfullTickIsSplitAtTheSameTick) {
    Song s = baseSong();
    for (int i = 0; i < 2100; ++i) addNote(s, 0, 0, static_cast<uint8_t>(i % 128), 1);
    for (int i = 0; i < 10; ++i) addNote(s, 1, 0, 70, 2);
    addNote(s, 0, 96, 1, 0);
    const auto p = packets(s);
    size_t notes = 0;
    for (const Packet& packet : p) {
        EXPECT_LE(packet.bytes.size(), static_cast<size_t>(kPacketSize));
        EXPECT_EQ(packet.bytes.back(), 0xFD);
        if (packet.tick == 0) {
            EXPECT_EQ(packet.frame, 0u);
            notes += (packet.bytes.size() - 1 - (packet.bytes[0] == 0x90) -
                      (std::find(packet.bytes.begin(), packet.bytes.end(), 0x91) !=
                       packet.bytes.end())) / 2;
        }
    }
    EXPECT_GT(p.size(), 2u);
    EXPECT_EQ(notes, 2110u);
    EXPECT_EQ(p.back().frame, 22050u);
}
