// Rendering the whole song to a WAV file: header, sizes, blocks, progress and failures.
#include "player/pcm.h"
#include "player/song_player.h"
#include "synth/little_endian.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Renders small songs through SongPlayer::renderToWave and checks the file left on disk, the
// progress calls and the player's state afterwards, on success and on failure. Songs are built
// with addNote, serialized by writeSong and opened at 44100 Hz, so the expected frame counts
// follow from ticks and tempo. Sample conversion is tested separately, without a player. Paths
// carry the process id, which keeps test processes running at once from sharing a file.
std::string tempPath(const char* name) {
    return ::testing::TempDir() + "vesperine-" + std::to_string(::getpid()) + "-" + name;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return readU32Le(&b[at]); }

// Collects each reported fraction in order; record is static so that it fits a plain function
// pointer, and self brings the object back.
struct Progress {
    std::vector<float> fractions;
    static void record(float f, void* self) { static_cast<Progress*>(self)->fractions.push_back(f); }
};

}  // namespace

TEST(WaveRender, SampleConversion) {
    struct Case { float in; int16_t out; };
    // Full scale is symmetric, so -1.0 gives -32767 and not -32768. 0.5 scales to 16383.5, a tie
    // that goes to the even 16384.
    const Case cases[] = {{1.0f, 32767}, {1.5f, 32767}, {-1.0f, -32767}, {-1.5f, -32767},
                          {0.5f, 16384}, {-0.5f, -16384}, {0.0f, 0}, {NAN, 0},
                          {1e30f, 32767}, {-1e30f, -32767}, {INFINITY, 32767}};
    for (const Case& c : cases) EXPECT_EQ(floatToPcm16(c.in, 32767.0f, 32767.0f), c.out) << c.in;

    // The buffer form, four at a time and the rest one by one, gives the same samples; ties
    // at half steps round to even, and the stream's limit stays below full scale.
    std::vector<float> in;
    for (const Case& c : cases) in.push_back(c.in);
    // Six ties after eleven cases make 17 values: four groups of four and one left over, so both
    // paths of the buffer form run.
    for (float tie : {0.5f, 1.5f, 2.5f, -0.5f, -2.5f, 32766.5f}) in.push_back(tie / 32767.0f);
    for (float limit : {32767.0f, 32600.0f}) {
        std::vector<int16_t> out(in.size());
        floatsToPcm16(in.data(), out.data(), in.size(), 32767.0f, limit);
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ(out[i], floatToPcm16(in[i], 32767.0f, limit)) << in[i] << " limit " << limit;
    }
}

TEST(WaveRender, FileHoldsExactlyTheFramesBetweenFirstAndLastEvent) {
    Song s = baseSong();
    addNote(s, 0, 960, 60, 90);  // the silence before the first event is never rendered
    // Velocity 0 ends the note. The 384 ticks between the two events last two seconds, hence the
    // 88200 frames below.
    addNote(s, 0, 960 + 384, 60, 0);
    const auto image = songwrite::writeSong(s);
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(image.data(), image.size(), 44100));
    const std::string path = tempPath("sizes.wav");
    {
        std::ofstream old(path, std::ios::binary);  // an existing, longer file is replaced
        // Longer than the 352844 bytes expected, so a file that was overwritten but not truncated
        // would fail the size check. The enclosing block closes the stream before the render
        // starts.
        old << std::string(500000, 'x');
    }
    Progress progress;
    ASSERT_TRUE(player->renderToWave(path.c_str(), Progress::record, &progress));
    EXPECT_TRUE(player->ready());
    EXPECT_EQ(player->state(), PlayerState::Ended);

    const std::vector<uint8_t> wav = readAll(path);
    const uint32_t frames = 88200;
    ASSERT_EQ(wav.size(), 44u + 4 * frames);
    const std::string riff(wav.begin(), wav.begin() + 4), wave(wav.begin() + 8, wav.begin() + 16),
        data(wav.begin() + 36, wav.begin() + 40);
    EXPECT_EQ(riff, "RIFF");
    EXPECT_EQ(wave, "WAVEfmt ");
    EXPECT_EQ(data, "data");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    EXPECT_EQ(u32(wav, 4), 4 * frames + 36);
    EXPECT_EQ(u32(wav, 16), 16u);
    // Two 16-bit fields are read as one word, the first in the low half; the same goes for the
    // frame size and bits per sample at 32.
    EXPECT_EQ(u32(wav, 20), 1u | 2u << 16);  // PCM, stereo
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 176400u);
    EXPECT_EQ(u32(wav, 32), 4u | 16u << 16);
    EXPECT_EQ(u32(wav, 40), 4 * frames);

    // Blocks of at most an eighth of a second, cut where the next event is due.
    ASSERT_EQ(progress.fractions.size(), 17u);
    uint32_t previous = 0;
    for (size_t i = 0; i < progress.fractions.size(); ++i) {
        // Fractions are cumulative, so each is turned back into a byte count of the 352800 data
        // bytes and the previous count subtracted. Rounding absorbs the float's error.
        const uint32_t bytes = static_cast<uint32_t>(std::lround(progress.fractions[i] * 352800.0));
        // An eighth of a second is 5512.5 frames, cut to 5512. Sixteen blocks make 88192 frames,
        // and the 17th holds the remaining 8.
        EXPECT_EQ(bytes - previous, i < 16 ? 5512u * 4 : 8u * 4) << i;
        previous = bytes;
    }
    EXPECT_FLOAT_EQ(progress.fractions.back(), 1.0f);
    std::remove(path.c_str());
}

TEST(WaveRender, ShortSongsReportFullProgressAndBlocksFollowEvents) {
    Song s = baseSong();
    s.ticksPerQuarter = 441;
    s.timing = {{0, 1000000}};  // one tick is exactly 100 frames
    // Notes start on even ticks and end on odd ones, so 101 events leave 100 gaps of 100 frames.
    // Each gap is far below the 5512-frame limit, so the events alone cut the blocks: 100 progress
    // calls and 10000 frames.
    for (uint32_t t = 0; t <= 100; ++t) addNote(s, 0, t, 60, t % 2 ? 0 : 90);
    const auto image = songwrite::writeSong(s);
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(image.data(), image.size(), 44100));
    EXPECT_EQ(player->lengthMs(), 0u);
    const std::string path = tempPath("short.wav");
    Progress progress;
    ASSERT_TRUE(player->renderToWave(path.c_str(), Progress::record, &progress));
    EXPECT_EQ(progress.fractions.size(), 100u);
    // With a length of 0 ms there is nothing to measure progress against, and even the first block
    // must report 1.0.
    for (float f : progress.fractions) EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(readAll(path).size(), 44u + 4 * 10000);
    std::remove(path.c_str());
}

TEST(WaveRender, UncreatableFileLeavesThePlayerReady) {
    Song s = baseSong();
    addNote(s, 0, 0, 60, 90);
    addNote(s, 0, 96, 60, 0);
    const auto image = songwrite::writeSong(s);
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(image.data(), image.size(), 44100));
    EXPECT_FALSE(player->renderToWave("/nonexistent-directory/x.wav"));
    EXPECT_TRUE(player->ready());
    // Stopped, not Ended as after a finished render; playback must still start from here.
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    player->playFrom(0);
    EXPECT_TRUE(player->isPlaying());
}

#ifndef _WIN32
// A file-size limit makes the writes fail; Windows has none to set.
TEST(WaveRender, FailedWriteRemovesThePartialFile) {
    Song s = baseSong();
    addNote(s, 0, 0, 60, 90);
    addNote(s, 0, 960, 60, 0);
    const auto image = songwrite::writeSong(s);
    // Built before the fork: tempPath uses the process id, so the child would otherwise write to a
    // name the parent never checks.
    const std::string path = tempPath("full.wav");
    // In a child whose files may not grow past 64 KiB, every write after that fails.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process at the limit. Ignored, it lets the write return
        // an error that renderToWave can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        // The limit holds for the whole process and the hard limit cannot simply be raised again,
        // hence the child. The song's five seconds need about 880 KB, well over 64 KiB.
        setrlimit(RLIMIT_FSIZE, &limit);
        auto player = std::make_unique<SongPlayer>();
        if (!player->open(image.data(), image.size(), 44100)) _exit(3);
        const bool written = player->renderToWave(path.c_str());
        // The exit code names the outcome: 0 for a reported failure with the player ready, 1 for a
        // claimed success, 2 for a player not ready, 3 for a song that did not open. _exit skips
        // the exit handlers and buffers inherited from the test process.
        _exit(written ? 1 : player->ready() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::ifstream(path).good()) << "the partial file is still there";
}
#endif
