// The instrument's sound from a song source's file: loaded on the follower's thread, loaded
// again when the file is saved, a broken save reported while the last good sound plays on, and
// requests made in an unexpected order.
#include "plugin/instrument.h"
#include "plugin/source_follower.h"
#include "tests/tools/temp_dir_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace vesperine {
namespace {

// Two sounds that differ in every note and in their global effects, and a save with a mistake
// on its fourth line.
const std::string kSoundA =
    "patches:\n"
    "  - name: lead\n"
    "    programs: 0-127\n"
    "    osc1: {waveform: pulse, color: 50, level: 127}\n"
    "    env1: {attack: 0, decay: 64, sustain: 100, release: 40}\n";
const std::string kSoundB =
    "globals: {reverbDecay: 40, reverbInput: 70, delayWet: 90, delayFeedback: 80, compMode: peak}\n"
    "patches:\n"
    "  - name: lead\n"
    "    programs: 0-127\n"
    "    osc1: {waveform: triangle, color: 64, level: 127}\n"
    "    env1: {attack: 0, decay: 64, sustain: 100, release: 40}\n";
const std::string kBroken =
    "patches:\n"
    "  - name: lead\n"
    "    programs: 0-127\n"
    "    osc1: {waveform: wobble, color: 64, level: 127}\n"
    "    env1: {attack: 0, decay: 64, sustain: 100, release: 40}\n";

// Polls until `done` holds; false after ten seconds.
bool within(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Event {
    uint32_t frame, size;
    uint8_t data[4];
    const uint8_t* dataExt;
};

// One host buffer of 300 frames (not a whole number of blocks), with a note held on channel 1
// from the first; the samples are appended to `out`.
void play(Instrument& instrument, std::vector<float>& out, bool first) {
    constexpr uint32_t kFrames = 300;
    float left[kFrames], right[kFrames];
    const Event noteOn{17, 3, {0x90, 57, 100, 0}, nullptr};
    instrument.run(left, right, kFrames, &noteOn, first ? 1 : 0);
    for (uint32_t i = 0; i < kFrames; ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
}

// Writes the file anew as an editor saves: a new file renamed onto the old.
void save(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    { std::ofstream(temporary, std::ios::binary) << text; }
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

class InstrumentFileTest : public testing::TempDirTest {};

// The instrument that follows the file against one that is handed the same texts between the
// same buffers: equal samples show each sound taking over between two blocks with the note
// going on, and the broken save leaving sound B playing.
TEST_F(InstrumentFileTest, FollowsSavesAndKeepsTheLastGoodSound) {
    const std::string path = write("song.yaml", kSoundA);
    Instrument followed(44100), reference(44100);
    std::vector<float> heard, expected;
    {
        SourceFollower follower(followed);
        follower.follow(path);
        ASSERT_TRUE(within([&] { return followed.sourceText() == kSoundA; }));
        EXPECT_EQ(followed.lastMessage(), "");
        ASSERT_TRUE(reference.load(kSoundA, "a"));
        for (int i = 0; i < 4; ++i) {
            play(followed, heard, i == 0);
            play(reference, expected, i == 0);
        }

        save(path, kSoundB);
        ASSERT_TRUE(within([&] { return followed.sourceText() == kSoundB; }));
        ASSERT_TRUE(reference.load(kSoundB, "b"));
        for (int i = 0; i < 4; ++i) {
            play(followed, heard, false);
            play(reference, expected, false);
        }

        save(path, kBroken);
        ASSERT_TRUE(within([&] { return !followed.lastMessage().empty(); }));
        EXPECT_NE(followed.lastMessage().find(path + ":4"), std::string::npos) << followed.lastMessage();
        EXPECT_EQ(followed.sourceText(), kSoundB);
        for (int i = 0; i < 4; ++i) {
            play(followed, heard, false);
            play(reference, expected, false);
        }

        // A good save after the broken one clears the message.
        save(path, kSoundA);
        ASSERT_TRUE(within([&] { return followed.sourceText() == kSoundA; }));
        EXPECT_EQ(followed.lastMessage(), "");
    }  // the follower's thread stops here, while it watches
    EXPECT_EQ(heard, expected);

    // Sound B is heard: the second stretch differs from sound A played on.
    Instrument stayed(44100);
    std::vector<float> withA;
    ASSERT_TRUE(stayed.load(kSoundA, "a"));
    for (int i = 0; i < 8; ++i) play(stayed, withA, i == 0);
    EXPECT_NE(std::vector<float>(heard.begin() + 2400, heard.begin() + 4800),
              std::vector<float>(withA.begin() + 2400, withA.end()));
}

// Files that cannot be the source: a message naming the file, and the sound stays as it was.
TEST_F(InstrumentFileTest, FilesThatDoNotLoadLeaveAMessage) {
    struct Case {
        std::string file;
        std::string message;
    };
    const Case kCases[] = {
        {dir + "missing.yaml", dir + "missing.yaml: No such file or directory"},
        {write("nul.yaml", std::string("patches:\n\0", 11)), dir + "nul.yaml: not a text file"},
        {write("fe.yaml", "patches: \xfe\n"), dir + "fe.yaml: not a text file"},
        {dir, dir + ": "},  // a folder: it opens, but does not read
        {write("broken.yaml", kBroken), dir + "broken.yaml:4"},
    };
    for (const Case& c : kCases) {
        Instrument instrument(44100);
        ASSERT_TRUE(instrument.load(kSoundA, "a"));
        SourceFollower follower(instrument);
        follower.follow(c.file);
        ASSERT_TRUE(within([&] { return !instrument.lastMessage().empty(); })) << c.file;
        EXPECT_EQ(instrument.lastMessage().rfind(c.message, 0), 0u) << instrument.lastMessage();
        EXPECT_EQ(instrument.sourceText(), kSoundA);
    }
}

// A restore's text overtakes a file read that was asked for before it, whichever ends first.
TEST(Instrument, AnOlderRequestDoesNotOvertakeANewerOne) {
    Instrument instrument(44100);
    const uint64_t fileRead = instrument.ticket();
    ASSERT_TRUE(instrument.load(kSoundB, "restored"));
    EXPECT_TRUE(instrument.overtaken(fileRead));
    EXPECT_FALSE(instrument.load(kSoundA, "file", fileRead));
    instrument.report("file: gone", fileRead);
    EXPECT_EQ(instrument.sourceText(), kSoundB);
    EXPECT_EQ(instrument.lastMessage(), "");
}

// A sound loaded after activate, before the first buffer, sounds as an instance set up with it:
// not as the sound activate set up with the new one taking over.
TEST(Instrument, ASoundBeforeTheFirstBufferIsAFreshStart) {
    Instrument late(48000), fresh(48000);
    ASSERT_TRUE(fresh.load(kSoundB, "b"));
    fresh.activate(48000);
    ASSERT_TRUE(late.load(kSoundA, "a"));
    late.activate(48000);
    ASSERT_TRUE(late.load(kSoundB, "b"));
    std::vector<float> lateOut, freshOut;
    for (int i = 0; i < 6; ++i) {
        play(late, lateOut, i == 0);
        play(fresh, freshOut, i == 0);
    }
    EXPECT_EQ(lateOut, freshOut);
}

// The meters follow the channel that plays and the master; the others stay at 0.
TEST(Instrument, LevelsFollowTheChannelThatPlays) {
    Instrument instrument(44100);
    ASSERT_TRUE(instrument.load(kSoundA, "a"));
    std::vector<float> out;
    for (int i = 0; i < 4; ++i) play(instrument, out, i == 0);
    float levels[Instrument::kLevelCount];
    instrument.levels(levels);
    EXPECT_GT(levels[0], 0.01f);
    EXPECT_LT(levels[0], 2.0f);
    for (int c = 1; c < kChannelCount; ++c) EXPECT_EQ(levels[c], 0.0f) << c;
    EXPECT_GT(levels[kChannelCount], 0.01f);
}

}  // namespace
}  // namespace vesperine
