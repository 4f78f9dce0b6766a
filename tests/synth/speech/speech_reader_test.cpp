// Checks the speech text reader: notation, row timing in blocks, note waits and controllers.
#include "synth/speech/speech_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace vesperine;

namespace {

struct RowRun {
    int row;
    int blocks;
    bool operator==(const RowRun&) const = default;
};

std::string describe(const std::vector<RowRun>& runs) {
    std::string s;
    for (size_t i = 0; i < runs.size() && i < 12; ++i)
        s += "{" + std::to_string(runs[i].row) + "," + std::to_string(runs[i].blocks) + "} ";
    if (runs.size() > 12) s += "...";
    return s;
}

// A freshly set-up generator (as the synthesizer leaves it) reading a text table.
struct Speaker {
    SpeechGenerator g;
    const char* table[256] = {};

    explicit Speaker(const char* text0 = nullptr, const char* text1 = nullptr) {
        g.setSampleRate(44100);
        g.init();
        table[0] = text0;
        table[1] = text1;
        g.setTexts(table);
    }
    bool waiting() const { return g.waitNoteOn || g.waitNoteOff || !g.textPosition; }

    // Runs the reader for `blocks` blocks and lists the rows spoken with their lengths. A row
    // begins where the blocks still to go in it (steps left x blocks per step + countdown)
    // stop falling; blocks in which the reader waits or has no text are left out.
    std::vector<RowRun> speak(int blocks) {
        std::vector<RowRun> runs;
        int64_t lastToGo = -1;
        for (int b = 0; b < blocks; ++b) {
            if (waiting()) continue;
            g.updateBlock();
            if (waiting()) continue;
            const int64_t toGo = int64_t(g.stepsLeft) * g.blocksPerStep + g.blockCountdown;
            if (runs.empty() || toGo >= lastToGo) runs.push_back({g.currentRow, 0});
            ++runs.back().blocks;
            lastToGo = toGo;
        }
        return runs;
    }
    // The runs of `speak`, without the last one, which may have been cut short.
    std::vector<RowRun> speakWhole(int blocks) {
        std::vector<RowRun> runs = speak(blocks);
        if (!runs.empty()) runs.pop_back();
        return runs;
    }
};

}  // namespace

// Default speed 3 blocks per step. The first row after the end of a text restarts with a
// countdown of 1, so it is 2 blocks shorter.
TEST(SpeechReader, RowTimingInBlocks) {
    struct Case {
        const char* text;
        int blocks;                 // blocks to run
        std::vector<RowRun> want;      // complete rows in that time
        int speed = -1;             // controller 4 value, if any
    };
    const Case cases[] = {
        {"", 40, {{18, 13}, {18, 13}}},            // pause rows only, each through a restart
        {" ", 42, {{18, 15}, {18, 13}}},           // the default text of a song without speech
        {"12aa", 1080, {{4, 540}}},                // 12 x 15 = 180 steps
        {"aa", 90, {{4, 45}, {4, 43}}},
        {"0aa", 90, {{4, 45}, {4, 43}}},           // multiplier 0 counts as 1
        {"AH", 40, {{60, 18}, {60, 16}}},
        {"ah", 40, {{60, 18}, {60, 16}}},
        {"aH", 40, {{60, 18}, {60, 16}}},
        {"4AH", 150, {{60, 72}, {60, 70}}},
        {"xyz", 90, {{18, 15}, {65, 21}, {66, 12}, {51, 3}, {68, 12}, {18, 13}}},
        {"ng", 50, {{38, 24}, {38, 22}}},          // "ng" is found before "n"
        {"SHs", 120, {{55, 36}, {54, 36}, {55, 34}}},
        {"dhax", 50, {{12, 12}, {51, 3}, {13, 12}, {0, 12}}},
        {"sil", 20, {{50, 18}}},
        // Digits at the end: one pause row with their multiplier, then the text starts over;
        // the reader never runs on into the text behind the zero byte.
        {"5", 160, {{18, 75}, {18, 73}}},
        {"aa5\0sh", 250, {{4, 45}, {18, 75}, {4, 43}, {18, 75}}},
        {"2!aa", 110, {{18, 30}, {4, 45}, {18, 28}}},  // "!" after digits: a pause row
        // Controller 4 above 62 sets the speed; 63 (0 blocks per step) runs as 1.
        {"aa", 180, {{4, 75}, {4, 71}}, 68},
        {"aa", 40, {{4, 15}, {4, 15}}, 63},
        {"aa", 40, {{4, 15}, {4, 15}}, 64},
    };
    for (const Case& c : cases) {
        Speaker s(c.text);
        if (c.speed >= 0) s.g.controller(4, c.speed);
        const std::vector<RowRun> got = s.speakWhole(c.blocks);
        ASSERT_GE(got.size(), c.want.size()) << c.text << ": " << describe(got);
        EXPECT_EQ(std::vector<RowRun>(got.begin(), got.begin() + c.want.size()), c.want)
            << '"' << c.text << "\" speed " << c.speed << ": " << describe(got);
    }
}

TEST(SpeechReader, NoteEventsReleaseTheWaits) {
    // "!" waits for a note-on, "_" for a note-off; the other event does not release it.
    Speaker s("!kwIH_k");
    EXPECT_TRUE(s.speak(30).empty());
    EXPECT_EQ(s.g.waitNoteOn, 1);
    s.g.noteOff();
    EXPECT_TRUE(s.speak(30).empty());

    s.g.noteOn();
    const std::vector<RowRun> word = {{31, 24}, {32, 3}, {33, 12}, {63, 24}, {25, 18}};
    EXPECT_EQ(s.speak(200), word) << describe(s.speak(0));
    EXPECT_EQ(s.g.waitNoteOff, 1);
    EXPECT_EQ(s.g.currentRow, 25);  // "ih" is held while the key is down
    s.g.noteOn();
    EXPECT_TRUE(s.speak(30).empty());

    // After the note-off: the final "k", then the text starts over with a pause row before
    // it meets the "!" again.
    s.g.noteOff();
    const std::vector<RowRun> tail = {{31, 24}, {32, 3}, {33, 12}, {18, 13}};
    const std::vector<RowRun> got = s.speak(200);
    EXPECT_EQ(got, tail) << describe(got);
    EXPECT_EQ(s.g.waitNoteOn, 1);

    // Controller 4 selecting a text leaves the wait in place.
    s.g.controller(4, 0);
    EXPECT_TRUE(s.speak(30).empty());
    s.g.noteOn();
    EXPECT_TRUE(s.speak(30).empty());  // the selected text begins with its own "!"
    s.g.noteOn();
    const std::vector<RowRun> again = s.speak(30);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), (RowRun{31, 24}));
}

TEST(SpeechReader, ControllerFourSelectsATextAndResets) {
    Speaker s("aa", "iy");
    s.speak(10);
    float pause[kSpeechSettings];
    {
        Speaker fresh;
        fresh.g.computeTargets(18, 18, 0.0f);
        std::copy(fresh.g.target, fresh.g.target + kSpeechSettings, pause);
    }
    s.g.controller(4, 1);
    for (int k = 0; k < kSpeechSettings; ++k) {
        EXPECT_EQ(s.g.current[k], pause[k]) << k;
        EXPECT_EQ(s.g.target[k], pause[k]) << k;
    }
    EXPECT_EQ(s.g.previousRow, 18);
    EXPECT_EQ(s.g.currentRow, 18);
    // The interrupted row runs out its 35 blocks as a pause, then text 1 is read.
    std::vector<RowRun> got = s.speakWhole(100);
    ASSERT_GE(got.size(), 3u) << describe(got);
    EXPECT_EQ(std::vector<RowRun>(got.begin(), got.begin() + 3),
              (std::vector<RowRun>{{18, 35}, {17, 21}, {17, 19}})) << describe(got);

    // A text without a pointer reads as an empty text: pause rows.
    s.g.controller(4, 2);
    got = s.speakWhole(100);
    ASSERT_GE(got.size(), 3u) << describe(got);
    EXPECT_EQ(got[1], (RowRun{18, 13}));
    EXPECT_EQ(got[2], (RowRun{18, 13}));
}

TEST(SpeechReader, NullTextKeepsTheReaderIdle) {
    Speaker s;  // a speech block without texts
    s.g.updateBlock();
    EXPECT_TRUE(s.speak(50).empty());
    EXPECT_EQ(s.g.currentRow, 18);
}

TEST(SpeechReader, LongDigitRunsSaturate) {
    // Multipliers whose row length in steps, or the digits themselves, exceed 32 bits: the row
    // becomes as long as it can be instead of wrapping to a short one.
    for (const char* text : {"214748364aa", "2147483648aa", "99999999999999999999999aa"}) {
        Speaker s(text);
        s.g.controller(4, 127);  // 64 blocks per step: steps x blocks per step beyond 32 bits
        const std::vector<RowRun> got = s.speak(1000);
        ASSERT_EQ(got.size(), 1u) << text << ": " << describe(got);
        EXPECT_EQ(got[0].row, 4) << text;
        EXPECT_GT(s.g.stepsLeft, 1 << 30) << text;
        EXPECT_GT(s.g.inverseRowLength, 0.0f) << text;
        for (float v : s.g.target) EXPECT_TRUE(std::isfinite(v)) << text;
    }
}

TEST(SpeechReader, ControllerFiveSetsTheFormantScale) {
    struct Case { int value; double scale; };
    const Case cases[] = {{0, 0.70710678}, {64, 1.0}, {96, 1.18920712}, {127, 1.40657604}};
    Speaker s;
    for (const Case& c : cases) {
        s.g.controller(5, c.value);
        EXPECT_NEAR(s.g.formantScale, c.scale, 1e-5) << c.value;
    }
    // Other controllers do nothing.
    const float scale = s.g.formantScale;
    const int32_t speed = s.g.blocksPerStep;
    for (int c : {1, 2, 3, 6, 7}) s.g.controller(c, 10);
    EXPECT_EQ(s.g.formantScale, scale);
    EXPECT_EQ(s.g.blocksPerStep, speed);
}
