// songtool end to end: events listing, WAV output readable by standard tools, clear errors.
#include "tests/test_songs.h"
#include "tests/tools/temp_dir_test.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Runs the songtool executable through the shell on songs that the tests build in memory, and
// judges it by exit status, printed text and the files it leaves. A test usually fills a Song,
// turns it into bytes with songwrite::writeSong, stores them with write() and passes the quoted
// path to run(). The fixture adds nothing to TempDirTest, whose SetUp makes a fresh folder, so the
// tests share no files and can run in any order. Rendered sound is checked from the WAV samples
// themselves, by onset and by zero crossings.
class Songtool : public TempDirTest {};

}  // namespace

TEST_F(Songtool, EventsListEveryPacketWithFrameAndTick) {
    Song s = baseSong();
    s.endTime = 200;
    for (uint8_t n : {60, 64, 67}) addNote(s, 2, 0, n, 90);
    // Index 6 comes out as controller 7: the value 100 is listed as B2 07 64, ahead of the notes
    // of the same tick.
    s.channels[2].controllers[6].push_back({0, 100});
    // Two program changes on one tick cannot share a packet, so the second is expected in a packet
    // of its own at the same frame.
    s.channels[2].programs = {{96, 1}, {96, 2}};
    // Halves the quarter note from 0.5 s to 0.25 s at tick 48. The 48 ticks up to there take 0.25
    // s and the next 48 take 0.125 s, which gives 0.375 s at tick 96.
    s.timing = {{48, 250000}};
    addNote(s, 2, 96, 60, 0);
    addNote(s, 2, 300, 61, 90);  // after the end
    const std::string song = write("a.song", songwrite::writeSong(s));
    // Tick 48 at 0.25 s, tick 96 at 0.375 s, as frames of a render at each rate.
    struct Case { const char* options; const char* at48; const char* at96; };
    // Frames are rounded down: 0.375 s at 44100 Hz is 16537.5, listed as 16537. The two rate
    // options also cover both spellings, with a space and with an equals sign.
    const Case cases[] = {{"", "11025", "16537"}, {" --rate 48000", "12000", "18000"}, {" --rate=8000", "2000", "3000"}};
    for (const Case& c : cases) {
        const Result r = run(tool + " events " + shellQuote(song) + c.options);
        EXPECT_EQ(r.status, 0) << c.options;
        // The three notes at tick 0 share one status byte: 92 is followed by the pairs 3C 5A, 40
        // 5A and 43 5A. The list ends at tick 96, so the note at tick 300 must not appear.
        EXPECT_EQ(r.out, std::string("0 0 B2 07 64 92 3C 5A 40 5A 43 5A FD\n") +
                             c.at48 + " 48 FD\n" +
                             c.at96 + " 96 C2 01 92 3C 00 FD\n" +
                             c.at96 + " 96 C2 02 FD\n") << c.options;
    }
}

TEST_F(Songtool, InfoAndRenderOnTheBuiltinSong) {
    const std::string song = dir + "builtin.song";
    ASSERT_EQ(run(tool + " builtin " + shellQuote(song)).status, 0);
    const Result info = run(tool + " info " + shellQuote(song));
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("ticks per quarter:"), std::string::npos);
    EXPECT_NE(info.out.find("length:"), std::string::npos);

    const std::string wav = dir + "out.wav";
    ASSERT_EQ(run(tool + " render " + shellQuote(song) + " " + shellQuote(wav) + " 2>&1").status, 0);
    const Result py = run("/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                          "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
                          "w.getnframes())\" " + shellQuote(wav));
    ASSERT_EQ(py.status, 0);
    // Nine characters cover channels, bytes per sample and rate; the frame count after them is
    // left open.
    EXPECT_EQ(py.out.substr(0, 9), "2 2 44100");
    // sox prints its statistics on standard error, so that stream has to be merged to be searched.
    const Result sox = run("sox " + shellQuote(wav) + " -n stat 2>&1");
    EXPECT_EQ(sox.status, 0) << sox.out;
    EXPECT_NE(sox.out.find("Samples read"), std::string::npos) << sox.out;
}

TEST_F(Songtool, RendersAHandMadeSongInTimeAndTuneTheSameEveryTime) {
    // A sine, a pulse an octave down and a triangle, one note at a time with silent gaps.
    Song s = baseSong();
    s.globals = neutralGlobals();
    auto pulse = steadyParams(2);
    // 64 is the middle of the range, so 52 means 12 semitones down. It offsets the higher key: key
    // 81 here must sound at 220 Hz, as key 69 does on the first patch.
    pulse[kVoiceTranspose] = 52;  // an octave down
    pulse[kOscillatorParams[0][kOscColor]] = 64;  // square
    s.patches = {songwrite::patchBody(steadyParams(3), 8, {}),
                 songwrite::patchBody(pulse, 8, {}),
                 songwrite::patchBody(steadyParams(1), 8, {})};
    // Written straight into the finished body, which relies on the body keeping a parameter at its
    // own index.
    s.patches.back()[kOscillatorParams[0][kOscColor]] = 64;  // symmetric triangle
    struct Note { int channel; uint8_t key; double hz; };
    const Note notes[] = {{0, 69, 220.0}, {0, 76, 329.6276}, {1, 81, 220.0}, {2, 64, 164.8138}};
    s.channels[1].programs.push_back({0, 1});
    s.channels[2].programs.push_back({0, 2});
    // A note starts every 96 ticks, which is 0.5 s or 22050 frames, and lasts 80. The 16 ticks
    // left over are a gap of 3675 frames, wide enough for the onset search below.
    for (int i = 0; i < 4; ++i) addNote(s, notes[i].channel, 96 * i, notes[i].key, 100, 80);
    const std::string song = write("tune.song", songwrite::writeSong(s));
    const std::string a = dir + "a.wav", b = dir + "b.wav";
    ASSERT_EQ(run(tool + " render " + shellQuote(song) + " " + shellQuote(a)).status, 0);
    ASSERT_EQ(run(tool + " render " + shellQuote(song) + " " + shellQuote(b)).status, 0);
    EXPECT_EQ(run("cmp -s " + shellQuote(a) + " " + shellQuote(b)).status, 0);

    std::ifstream in(a, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Also keeps the subtraction of the 44 header bytes from wrapping around.
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> pcm((bytes.size() - 44) / 2);
    std::memcpy(pcm.data(), bytes.data() + 44, 2 * pcm.size());
    const size_t frames = pcm.size() / 2;
    // The last note ends at tick 288 + 80 = 368, so 66150 + 18375 = 84525 frames are expected.
    ASSERT_EQ(frames, 3u * 22050 + 80 * 22050 / 96);  // the last event is the last note-off

    for (int i = 0; i < 4; ++i) {
        const size_t start = static_cast<size_t>(i) * 22050;
        // Onset: silent before the note's block, loud within two blocks of it.
        size_t onset = start > 400 ? start - 400 : 0;
        while (onset < frames && std::abs(pcm[2 * onset]) < 300) ++onset;
        // Adding 1 to the onset allows it to be one frame early without an unsigned subtraction
        // that would wrap for the first note.
        EXPECT_GE(onset + 1, start) << i;
        EXPECT_LT(onset, start + 256) << i;
        // Pitch: zero crossings over 0.3 s in the middle of the note.
        int crossings = 0;
        double first = -1, last = -1;
        // The window ends 15230 frames into a note of 18375, so it stays clear of the release, and
        // reading frame f + 1 stays inside the data even for the last note.
        for (size_t f = start + 2000; f < start + 2000 + 13230; ++f) {
            const int x0 = pcm[2 * f], x1 = pcm[2 * (f + 1)];
            if (x0 < 0 && x1 >= 0) {
                // Places the crossing between two samples by a straight line: x0 = -100 and x1 =
                // 300 give f + 0.25. The divisor is never zero, because x0 is negative and x1 is
                // not.
                const double t = f + static_cast<double>(x0) / (x0 - x1);
                // The first crossing only opens the measurement, so the count is of whole periods
                // between first and last. Only rising crossings are taken, one for each period of
                // these simple waves.
                if (first < 0) first = t; else ++crossings;
                last = t;
            }
        }
        EXPECT_NEAR(crossings * 44100.0 / (last - first), notes[i].hz, notes[i].hz * 2e-4) << i;
    }
}

TEST_F(Songtool, BadInputGivesOneLineAndFailure) {
    std::vector<uint8_t> truncated = songwrite::writeSong(baseSong());
    // Three bytes short, so the file exists and opens but ends inside the song data.
    truncated.resize(truncated.size() - 3);
    const std::string cut = write("cut.song", truncated);
    const std::string good = write("good.song", songwrite::writeSong(baseSong()));
    struct Case { std::string args; std::string names; };
    const Case cases[] = {
        {"info " + shellQuote(dir + "missing.song"), "missing.song"},
        {"events " + shellQuote(cut), "cut.song"},
        {"events " + shellQuote(good) + " --rate 100", "--rate"},
        {"info " + shellQuote(dir), dir},  // a directory is unreadable as a file
        {"render " + shellQuote(good) + " " + shellQuote(dir + "no/such/dir.wav"), "dir.wav"},
        {"builtin " + shellQuote(dir + "no/such/dir.song"), "dir.song"},
        {"frobnicate x", "usage"},
    };
    for (const Case& c : cases) {
        // The order of the redirections matters: standard error goes to the captured pipe first,
        // then standard output is dropped, so r.out holds the error text alone.
        const Result r = run(tool + " " + c.args + " 2>&1 >/dev/null");
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.names), std::string::npos) << c.args << ": " << r.out;
        // The usage text is exempt from the one-line rule.
        if (c.names != "usage") {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        }
    }
}

TEST_F(Songtool, HelpAndVersionGoToStandardOutputAndSucceed) {
    // Every command's forms, or one command's with its options, whatever else stands there.
    struct Case { const char* args; const char* usage; const char* option; };
    const Case cases[] = {
        {"-h", "usage: songtool info FILE\n", "       songtool export-midi FILE.song OUT.mid\n"},
        {"--help", "usage: songtool info FILE\n", "       songtool -h | --help | --version\n"},
        {"render --help", "usage: songtool render FILE OUT.wav [--threads N]", "\n  --stems DIR "},
        {"render --solo 2 -h", "usage: songtool render FILE OUT.wav", "\n  --from TIME "},
        {"import-midi -h", "usage: songtool import-midi FILE.mid [--patches SOURCE] OUT.song\n", "\n  --patches SOURCE "},
    };
    for (const Case& c : cases) {
        const Result r = run(tool + " " + c.args + " 2>/dev/null");
        EXPECT_EQ(r.status, 0) << c.args;
        // rfind with position 0 tests for a prefix, so nothing may be printed before the usage
        // line.
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.option), std::string::npos) << c.args << ": " << r.out;
    }
    const Result version = run(tool + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "songtool (Vesperine) " VESPERINE_VERSION
                           "\nCopyright (c) 2026 The Vesperine developers. Released under the MIT licence.\n");
    const Result bare = run(tool + " 2>&1 >/dev/null");
    // Without a command the usage text is an error: it goes to standard error with status 2,
    // whereas asking for help gives 0.
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out.rfind("usage:", 0), 0u) << bare.out;
}
