// songtool compile, import-midi and export-midi end to end: files in, files out, clear messages.
#include "tests/tools/smf_bytes.h"
#include "tests/tools/temp_dir_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using vesperine::testing::Track;
using vesperine::testing::Result;
using vesperine::testing::run;
using vesperine::testing::shellQuote;
using vesperine::testing::smf;
using vesperine::testing::TempDirTest;

namespace {

class SongtoolAuthoring : public TempDirTest {
protected:
    // `songtool events` of a song file.
    std::string events(const std::string& song) { return run(tool + " events " + shellQuote(song)).out; }
};

// One quarter of music at 96 ticks per quarter. The tempo bytes 07 A1 20 are 500000 microseconds,
// so the step of 48 ticks lasts a quarter of a second. Controller 64 is there to provoke the
// import warning, and the note on channel 10 (status 99) to bring in the drum kit.
std::vector<uint8_t> smallMidi() {
    Track t;
    t.at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}).at(0, {0xC0, 3}).at(0, {0x90, 60, 100});
    t.at(0, {0xB0, 64, 127}).at(48, {0x80, 60, 0}).at(0, {0x99, 42, 90}).at(48, {0x89, 42, 0}).end();
    return smf(0, 96, {t});
}

}  // namespace

TEST_F(SongtoolAuthoring, CompileTheExampleAndTheBuiltinSource) {
    const std::string out = dir + "example.song";
    // Standard error is joined to the output, so the empty text expected below also rules out
    // warnings.
    const Result r = run(tool + " compile " + shellQuote(VESPERINE_SOURCE_DIR "/docs/song-example.yaml") + " " + shellQuote(out) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    // The first 58 characters are the whole first line. The notes 40 50 and 43 50 follow 90 3C 50
    // without a status byte of their own, as in MIDI running status.
    EXPECT_EQ(events(out).substr(0, 58), "0 0 C0 00 B0 07 64 90 3C 50 40 50 43 50 C1 01 91 3C 64 FD\n");

    // The built-in song is compiled from its source during the build: the same image.
    const std::string compiled = dir + "vesperine.song", builtin = dir + "builtin.song";
    ASSERT_EQ(run(tool + " compile " + shellQuote(VESPERINE_SOURCE_DIR "/data/vesperine.yaml") + " " + shellQuote(compiled)).status, 0);
    ASSERT_EQ(run(tool + " builtin " + shellQuote(builtin)).status, 0);
    // cmp exits with 0 only when both files are the same byte for byte.
    EXPECT_EQ(run("cmp " + shellQuote(compiled) + " " + shellQuote(builtin)).status, 0);
}

TEST_F(SongtoolAuthoring, ImportWarnsAndExportRoundTrips) {
    const std::string midi = write("in.mid", smallMidi());
    const std::string song = dir + "in.song";
    const Result r = run(tool + " import-midi " + shellQuote(midi) + " " + shellQuote(song) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("songtool: warning: " + midi + ": not carried by a song image: 1 controller 64"),
              std::string::npos) << r.out;
    // The drum channel plays the default bank's kit (program 127) from the start.
    EXPECT_EQ(events(song).substr(0, 58), "0 0 C0 03 90 3C 64 C9 7F FD\n11025 48 90 3C 00 99 2A 5A FD\n");

    const std::string back = dir + "back.mid", again = dir + "again.song";
    ASSERT_EQ(run(tool + " export-midi " + shellQuote(song) + " " + shellQuote(back)).status, 0);
    ASSERT_EQ(run(tool + " import-midi " + shellQuote(back) + " " + shellQuote(again)).status, 0);
    // Compares the event listings, not the image bytes, after a trip through export and a second
    // import.
    EXPECT_EQ(events(again), events(song));

    // With patches from a source: its patches, and no drum kit of the default bank.
    const std::string own = dir + "own.song";
    ASSERT_EQ(run(tool + " import-midi " + shellQuote(midi) + " --patches " +
                  shellQuote(VESPERINE_SOURCE_DIR "/docs/song-example.yaml") + " " + shellQuote(own) + " 2>&1").status, 0);
    const Result info = run(tool + " info " + shellQuote(own));
    // The count of 2 is that of the example source, where the default bank would give 128.
    EXPECT_NE(info.out.find("patches: 2"), std::string::npos) << info.out;
}

TEST_F(SongtoolAuthoring, SourcesCanTakeTheirNotesFromAMidiFile) {
    write("notes.mid", smallMidi());
    // The patch covers programs 0 to 3 because the MIDI file selects program 3 on channel 1. The
    // track adds its own note on channel 2, next to the imported ones.
    const std::string source = write("withmidi.yaml",
                                     "midi: notes.mid\n"
                                     "patches:\n  - {name: a, programs: 0-3}\n"
                                     "tracks:\n  - {channel: 2, patch: a, play: \"c5/8\"}\n");
    const std::string song = dir + "withmidi.song";
    const Result r = run(tool + " compile " + shellQuote(source) + " " + shellQuote(song) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    // Both origins share the first line: C0 03 and note 3C from the MIDI file, C1 00 and note 48
    // (c5) from the track. No C9 7F appears, as the source's own patches replace the default bank
    // and its kit.
    EXPECT_EQ(events(song).substr(0, 37), "0 0 C0 03 90 3C 64 C1 00 91 48 64 FD\n");
}

TEST_F(SongtoolAuthoring, FaultsGiveOneLineNamingTheFile) {
    const std::string bad = write("bad.yaml", "patches:\n  - name: a\n    osc1: {level: 300}\n");
    const std::string notMidi = write("x.mid", std::string("hello"));
    const std::string notSong = write("x.song", std::string("hello"));
    struct Case { std::string args; std::string message; };
    const Case cases[] = {
        {"compile " + shellQuote(bad) + " " + shellQuote(dir + "o.song"), bad + ":3: osc1.level must be"},
        {"compile " + shellQuote(dir + "none.yaml") + " " + shellQuote(dir + "o.song"), dir + "none.yaml: No such file"},
        {"import-midi " + shellQuote(notMidi) + " " + shellQuote(dir + "o.song"), notMidi + ": not a Standard MIDI File"},
        {"import-midi " + shellQuote(notMidi) + " --patches " + shellQuote(bad) + " " + shellQuote(dir + "o.song"), bad + ":3:"},
        {"export-midi " + shellQuote(notSong) + " " + shellQuote(dir + "o.mid"), notSong + ": not a valid song image"},
        {"export-midi " + shellQuote(VESPERINE_SOURCE_DIR "/data/vesperine.yaml") + " " + shellQuote(dir + "o.mid"),
         "not a valid song image"},
        {"import-midi a b c", "usage"},
    };
    for (const Case& c : cases) {
        // The order of the redirections matters: standard error first takes over the pipe, then
        // standard output is thrown away. The other way round, both would be lost and r.out would
        // stay empty.
        const Result r = run(tool + " " + c.args + " 2>&1 >/dev/null");
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
        // The usage text is exempt from the rule of exactly one line per fault.
        if (c.message != "usage") {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        }
    }
}
