// The render loop under every shell: a song rendered through SongCursor in pieces of any size
// gives the WAV render's samples, and ends where the WAV file does.
#include "player/pcm.h"
#include "player/song_cursor.h"
#include "player/song_player.h"
#include "synth/little_endian.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Sounding notes whose events fall inside blocks and inside pieces: ticks 0, 7, 96, 97 and a
// release at 150 (one tick is 229.6875 frames at the default tempo).
Song fewNotes() {
    Song s = baseSong();
    s.patches = {songwrite::patchBody(steadyParams(), 8, {})};
    s.globals = neutralGlobals();
    addNote(s, 0, 0, 60, 90, 150);
    addNote(s, 0, 7, 67, 70, 143);
    addNote(s, 0, 96, 64, 100, 54);
    addNote(s, 0, 97, 72, 60, 53);
    return s;
}

// The 16-bit samples of the song's WAV render, after the 44-byte header.
std::vector<int16_t> waveSamples(const std::vector<uint8_t>& image) {
    auto player = std::make_unique<SongPlayer>();
    EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
    const std::string path = ::testing::TempDir() + "vesperine-" + std::to_string(::getpid()) + "-cursor.wav";
    EXPECT_TRUE(player->renderToWave(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    std::vector<int16_t> samples;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(static_cast<int16_t>(readU16Le(&bytes[at])));
    return samples;
}

}  // namespace

TEST(SongCursor, AnyPiecesGiveTheWaveRendersSamples) {
    const std::vector<uint8_t> image = songwrite::writeSong(fewNotes());
    const std::vector<int16_t> wave = waveSamples(image);
    ASSERT_NE(std::count(wave.begin(), wave.end(), 0), static_cast<std::ptrdiff_t>(wave.size()));  // it sounds

    auto parsed = std::make_unique<SongImage>();
    ASSERT_TRUE(parseSong(image.data(), image.size(), *parsed));
    const SoundSet sound = soundSetOf(*parsed);
    auto synth = std::make_unique<Synth>();
    Sequencer sequencer(*parsed, sound, *synth);
    sequencer.setSampleRate(44100);
    for (const uint32_t piece : {1u, 127u, 128u, 229u, 1000u, 44100u}) {
        sequencer.rewind();
        SongCursor cursor(*synth, sequencer);
        std::vector<float> buffer(2 * piece);
        std::vector<int16_t> samples;
        while (!cursor.ended()) {
            const uint32_t n = cursor.render(buffer.data(), piece);
            ASSERT_TRUE(n == piece || cursor.ended()) << piece;
            const size_t at = samples.size();
            samples.resize(at + 2 * n);
            floatsToPcm16(buffer.data(), samples.data() + at, 2 * n, 32767.0f, 32767.0f);
        }
        EXPECT_EQ(cursor.render(buffer.data(), piece), 0u) << piece;  // nothing after the end
        ASSERT_EQ(samples.size(), wave.size()) << piece;
        EXPECT_TRUE(samples == wave) << piece;
    }
}
