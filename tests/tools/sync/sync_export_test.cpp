// songtool sync: the event rows are the packets that `songtool events` lists, with times, bars
// and tempo changes; the level rows follow the blocks of the render.
#include "tests/test_songs.h"
#include "tests/tools/temp_dir_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Checks the CSV files of `songtool sync` against what `songtool events` says about the same song.
// SetUp writes one song with tempo changes, notes on two channels, a program change and a pitch
// bend, and the tests run the tool on it. The event test decodes the packet listing into rows of
// its own and expects the same rows in the same order, while the level test derives the number of
// rows from the frame of the last packet. readCsv splits at plain commas and knows no quoting,
// which is enough for the cells compared here.
std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
        // getline yields no cell after a final comma, so "a,b," would give two cells. The empty
        // third is added here, which keeps rows without a second value at 8 cells.
        if (!line.empty() && line.back() == ',') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

class Sync : public TempDirTest {
protected:
    std::string song;

    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; the macro ends this
        // one too, before anything is written with an empty folder name.
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        song = dir + "s.song";
        // 3/4 from the start, 120 bpm, then 60 bpm from tick 288 (bar 2) and 120 bpm again from
        // tick 576 (bar 3); notes on two channels.
        Song s = baseSong();
        s.patches = {songwrite::patchBody(steadyParams(), 8, {})};
        s.globals = neutralGlobals();
        // The last number is the power of two of the meter's lower figure, so 3, 2 means 3/4. With
        // 96 ticks to a quarter a bar is 288 ticks, which puts both changes exactly on bar lines.
        s.timing = {{0, 500000, 3, 2}, {288, 1000000, 3, 2}, {576, 500000, 3, 2}};
        s.channels[2].controllers[6].push_back({0, 100});
        s.channels[2].programs = {{0, 0}, {400, 0}};
        // Nine notes, keys 60 to 68, one on each quarter. Those at ticks 288 and 576 give the
        // tempo changes a packet whose frame can be compared.
        for (uint32_t t = 0; t < 800; t += 96) addNote(s, 2, t, uint8_t(60 + t / 96), 90, 48);
        addNote(s, 2, 96, 72, 80, 96);  // a second note in one packet
        // Low 7 bits 0 and high 7 bits 32 make 32 * 128 = 4096, which is -4096 from the centre at
        // 8192.
        s.channels[9].pitchBends.push_back({500, 0, 32});
        addNote(s, 9, 300, 40, 100, 10);
        s.endTime = 1000;
        const std::vector<uint8_t> bytes = songwrite::writeSong(s);
        write("s.song", bytes);
    }
};

}  // namespace

TEST_F(Sync, EventRowsMatchThePacketsOfEvents) {
    // Every message of every packet, decoded here from `songtool events`: frame, channel, kind.
    const Result events = run(tool + " events " + shellQuote(song));
    ASSERT_EQ(events.status, 0);
    std::vector<std::string> expected;
    std::vector<uint64_t> tempoFrames;
    std::istringstream lines(events.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        uint64_t frame;
        uint32_t tick;
        words >> frame >> tick;
        // Packets carry no tempo, so the frames of the tempo rows are taken from the packets at
        // the ticks where SetUp placed the changes. Should a tick have more than one packet, the
        // count check after the loop fails.
        if (tick == 0 && tempoFrames.empty()) tempoFrames.push_back(frame);
        if (tick == 288 || tick == 576) tempoFrames.push_back(frame);
        std::vector<int> bytes;
        for (std::string hex; words >> hex;) bytes.push_back(std::stoi(hex, nullptr, 16));
        int status = 0;
        for (size_t i = 0; i < bytes.size() && bytes[i] != 0xFD;) {
            // Running status: a byte with the high bit set starts a new kind of message, otherwise
            // the previous status still holds. From 92 3C 5A 40 5A come two note-ons, both on
            // channel 3.
            if (bytes[i] & 0x80) status = bytes[i++];
            const int kind = status >> 4, data = kind == 0xC ? 1 : 2;
            // A note-on with velocity 0 counts as a note-off, which is how the rows are expected
            // to name it.
            const std::string what = kind == 0x9 ? (bytes[i + 1] ? "note-on" : "note-off")
                                   : kind == 0xB ? "controller" : kind == 0xC ? "program" : "pitch-bend";
            expected.push_back(std::to_string(frame) + " " + std::to_string((status & 15) + 1) + " " + what);
            i += data;
        }
    }
    ASSERT_EQ(tempoFrames.size(), 3u);

    ASSERT_EQ(run(tool + " sync " + shellQuote(song) + " " + shellQuote(dir + "e.csv")).status, 0);
    const auto rows = readCsv(dir + "e.csv");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frame", "seconds", "bar", "beat", "channel", "event", "value1", "value2"}));
    std::vector<std::string> got;
    std::vector<uint64_t> tempos;
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        ASSERT_EQ(r.size(), 8u) << i;
        const uint64_t frame = std::stoull(r[0]);
        EXPECT_NEAR(std::stod(r[1]), frame / 44100.0, 1e-6) << i;
        // Tempo rows have no counterpart among the packets, so they are set apart and compared by
        // frame.
        if (r[5] == "tempo") tempos.push_back(frame);
        else got.push_back(r[0] + " " + r[4] + " " + r[5]);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(tempos, tempoFrames);

    // Times in bars of 3/4: tick 288 is bar 2, tick 400 is bar 2 beat 1 + 112/96, tick 500 bar 2.
    struct Case { std::string event, bar, beat, value1, value2; };
    // Beats count from 1 within the bar: tick 400 is 112 ticks into bar 2, so 1 + 112/96 = 2.167,
    // and tick 500 gives 1 + 212/96 = 3.208. The second tempo value is 60000000 divided by the
    // first.
    const Case cases[] = {
        {"tempo", "2", "1.000", "1000000", "60.000"},
        {"tempo", "3", "1.000", "500000", "120.000"},  // at the running tick, not the record's delta
        {"program", "2", "2.167", "0", ""},
        {"pitch-bend", "2", "3.208", "-4096", ""},
    };
    for (const Case& c : cases) {
        bool found = false;
        // Any row with this event and bar must match, so a case works only where the bar holds a
        // single such event.
        for (const auto& r : rows)
            if (r.size() == 8 && r[5] == c.event && r[2] == c.bar) {
                found = true;
                EXPECT_EQ((std::vector<std::string>{r[3], r[6], r[7]}),
                          (std::vector<std::string>{c.beat, c.value1, c.value2})) << c.event;
            }
        EXPECT_TRUE(found) << c.event;
    }
}

TEST_F(Sync, AnOutputThatCannotBeWrittenFailsInOneLine) {
    for (const char* flag : {"", " --levels"}) {
        // The output path lies below a regular file, so it cannot be opened whatever rights the
        // user running the tests has.
        const Result r = run(tool + " sync" + flag + " " + shellQuote(song) + " " + shellQuote(song + "/e.csv") + " 2>&1");
        EXPECT_EQ(r.status, 1) << flag;
        EXPECT_EQ(r.out.rfind("songtool: " + song + "/e.csv: cannot write: ", 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
}

TEST_F(Sync, LevelRowsFollowTheBlocks) {
    ASSERT_EQ(run(tool + " sync --levels " + shellQuote(song) + " " + shellQuote(dir + "l.csv")).status, 0);
    const auto rows = readCsv(dir + "l.csv");
    ASSERT_GT(rows.size(), 2u);
    // Four leading columns, then left and right for 16 channels and the master: 17 pairs make 34.
    ASSERT_EQ(rows[0].size(), 4u + 34u);
    EXPECT_EQ(rows[0][4], "ch1_left");
    EXPECT_EQ(rows[0][37], "master_right");
    const uint64_t length = std::stoull(run(tool + " events " + shellQuote(song) + " | tail -n 1 | cut -d' ' -f1").out);
    // Rounds up, so a last block that is only partly filled still has its row: 129 frames need 2
    // rows.
    EXPECT_EQ(rows.size() - 1, (length + 127) / 128);
    // Channel 3 and the master sound from the first block on; channel 1 never does.
    EXPECT_GT(std::stod(rows[1][4 + 2 * 2]), 0.01);
    // Column 36 is the master's left side: 4 + 2 * 16.
    EXPECT_GT(std::stod(rows[1][36]), 0.01);
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 38u);
        EXPECT_EQ(std::stoull(rows[i][0]), (i - 1) * 128);
        EXPECT_EQ(std::stod(rows[i][4]), 0.0) << i;
    }
}
