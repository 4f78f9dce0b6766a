// songtool player: the window program with a song and its names attached, and every request it
// refuses, in one line, before anything is written.
#include "tests/test_songs.h"
#include "tests/tools/temp_dir_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

class SongtoolPlayer : public TempDirTest {
protected:
    void SetUp() override {
#ifndef VESPERINE_WINDOW_PROGRAM
        // Leaves SetUp at once, before the base class has set up its folder, and the test body is
        // not run.
        GTEST_SKIP() << "a build without the window program";
#endif
        TempDirTest::SetUp();
    }
#ifndef VESPERINE_WINDOW_PROGRAM
// Must stay below SetUp, which tests whether the name is defined: placed above it, this line would
// turn the skip off. The name is still needed for the members and tests that follow to compile.
#define VESPERINE_WINDOW_PROGRAM ""
#endif
    const std::string stub = shellQuote(VESPERINE_WINDOW_PROGRAM);

    // Reads in binary, since programs and WAV files are compared byte by byte. A file that cannot
    // be opened reads as empty.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Error output is joined to the normal output, so tests find refusals in Result::out.
    Result player(const std::string& args) { return run(tool + " player " + args + " --stub " + stub + " 2>&1"); }
};

// A song with one patch and one note. It must come out the same length on each call, because a
// test calls it again to work out the expected file size.
std::vector<uint8_t> shortSong() {
    Song s = baseSong();
    s.patches = {songwrite::patchBody(steadyParams(), 8, {})};
    s.globals = neutralGlobals();
    addNote(s, 0, 0, 69, 100, 96);
    s.endTime = 96;
    return songwrite::writeSong(s);
}

}  // namespace

// From a source (its names), an image (names given) and another player (its song replaced):
// what the player carries renders as the song itself does.
TEST_F(SongtoolPlayer, PlayersOfSourcesImagesAndPlayers) {
    std::string text = read(VESPERINE_SOURCE_DIR "/docs/song-example.yaml");
    // 14 is the length of "title: Example". The example song must contain that text, or replace
    // throws because find gave no position.
    text.replace(text.find("title: Example"), 14, "title: Night Drive\nauthor: Ana");
    const std::string source = write("night.yaml", text);
    const std::string image = write("short.song", shortSong());
    const std::string first = dir + "first", second = dir + "second";

    ASSERT_EQ(player(shellQuote(source) + " " + shellQuote(first)).status, 0);
    Result info = run(tool + " info " + shellQuote(first));
    EXPECT_EQ(info.status, 0);
    // The names must come first in the output, which shows that the player carries those of its
    // source.
    EXPECT_EQ(info.out.rfind("title: Night Drive\nauthor: Ana\nticks per quarter", 0), 0u) << info.out;
    struct stat status {};
    // An assertion, so that the mode is not read from a status that stat never filled.
    ASSERT_EQ(stat(first.c_str(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IXUSR);
    ASSERT_EQ(run(tool + " render " + shellQuote(first) + " " + shellQuote(dir + "a.wav") + " 2>&1").status, 0);
    ASSERT_EQ(run(tool + " render " + shellQuote(source) + " " + shellQuote(dir + "b.wav") + " 2>&1").status, 0);
    // Equal bytes mean that the song inside the player renders exactly like its source.
    EXPECT_EQ(read(dir + "a.wav"), read(dir + "b.wav"));

    // A player for a stub: the first player's song goes, the short one comes.
    const Result made = run(tool + " player " + shellQuote(image) + " " + shellQuote(second) +
                            " --title 'One Second' --stub " + shellQuote(first) + " --author 'Test Bench' 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    info = run(tool + " info " + shellQuote(second));
    EXPECT_NE(info.out.find("title: One Second\nauthor: Test Bench\n"), std::string::npos) << info.out;
    // Window program, song, two names of 10 characters each and 32 bytes more. The first player
    // served as the stub, so anything left of its song or names would make the file larger.
    EXPECT_EQ(read(second).size(), read(VESPERINE_WINDOW_PROGRAM).size() + shortSong().size() + 10 + 10 + 32);

    // The options override the source's names.
    ASSERT_EQ(player(shellQuote(source) + " " + shellQuote(first) + " --author Ben").status, 0);
    // The title still comes from the source; the option replaces just the author. OUT was an
    // earlier player here and has been overwritten.
    info = run(tool + " info " + shellQuote(first));
    EXPECT_NE(info.out.find("title: Night Drive\nauthor: Ben\n"), std::string::npos) << info.out;
}

// Each refusal is one line and a status of 2 (1 for a file that cannot be read), and leaves an
// existing OUT as it was.
TEST_F(SongtoolPlayer, RefusalsAreOneLineAndWriteNothing) {
    const std::string image = write("short.song", shortSong());
    Song slow = baseSong();  // 4000 s a quarter: seven quarters outlast a WAV file
    slow.ticksPerQuarter = 1;
    // One tick is a quarter of 4000 s, so seven ticks last 28000 s. At 44100 stereo frames of 16
    // bits a second that is about 4.9 billion bytes, more than the 32-bit sizes in a WAV header
    // can state.
    slow.timing = {{0, 4000000000u}};
    slow.patches = {songwrite::patchBody(steadyParams(), 8, {})};
    addNote(slow, 0, 0, 69, 100, 7);
    slow.endTime = 7;
    const std::string tooLong = write("long.song", songwrite::writeSong(slow));
    // Serves twice: as the song it is not a valid image, and as the stub it is not a window
    // program.
    const std::string notAProgram = write("text", std::string(4000, 'x'));
    const std::string damaged = write("damaged", read(VESPERINE_WINDOW_PROGRAM) + "trailing bytes");
    const std::string names = " --title Good --author Fine";
    struct Case {
        std::string args;
        int status;
        const char* says;
    };
    // Apart from the cases about names, each one adds a valid title and author, so the refusal
    // comes from the fault being tested. The title of 65 letters is one over the limit.
    const Case cases[] = {
        {shellQuote(image), 2, "names no title or author"},
        {shellQuote(image) + " --title Good", 2, "names no author"},
        {shellQuote(image) + " --title 'a/b' --author Fine", 2, "the title 'a/b' holds '/'"},
        {shellQuote(image) + " --title Good --author 'trailing.'", 2, "the author 'trailing.' begins or ends"},
        {shellQuote(image) + " --title CON --author Fine", 2, "device name"},
        {shellQuote(image) + " --title " + std::string(65, 'x') + " --author Fine", 2, "longer than 64"},
        {shellQuote(tooLong) + names, 2, "a WAV file holds at most"},
        {shellQuote(notAProgram) + names, 2, "not a valid song image"},
        {shellQuote(damaged) + names, 1, "damaged"},
        {shellQuote(dir + "missing.song") + names, 1, "missing.song"},
        {shellQuote(image) + names + " --stub " + shellQuote(notAProgram), 2, "not a Vesperine window program"},
        {shellQuote(image) + names + " --stub /bin/sh", 2, "not a Vesperine window program"},
        {shellQuote(image) + names + " --stub " + shellQuote(dir + "none"), 1, "none"},
    };
    // Written once, before the loop, so a request that touched it is caught by the comparison
    // after that case.
    const std::string out = write("out", std::string("an older file"));
    for (const Case& c : cases) {
        // The real window program is added as the stub unless the case brings its own.
        const Result refused = run(tool + " player " + c.args + " " + shellQuote(out) +
                                   (c.args.find("--stub") == std::string::npos ? " --stub " + stub : "") + " 2>&1");
        EXPECT_EQ(refused.status, c.status) << c.args << ": " << refused.out;
        EXPECT_NE(refused.out.find(c.says), std::string::npos) << c.args << ": " << refused.out;
        // Counting line ends catches both a missing message and one that runs over several lines.
        EXPECT_EQ(std::count(refused.out.begin(), refused.out.end(), '\n'), 1) << c.args << ": " << refused.out;
        EXPECT_EQ(read(out), "an older file") << c.args;
        // A refusal must not leave a half-made file beside OUT either.
        EXPECT_FALSE(std::filesystem::exists(out + ".partial")) << c.args;
    }
}
