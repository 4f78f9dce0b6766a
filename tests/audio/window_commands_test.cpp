// The window's commands on the stream while its worker fills: play, fade, stop, render, reopen.
// Run under ThreadSanitizer too, where any unordered access between the two threads fails it.
#include "audio/audio_stream.h"
#include "audio/simulated_device.h"
#include "player/song_player.h"
#include "tests/test_songs.h"
#include "tests/temp_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vesperine {
namespace {

using namespace std::chrono_literals;

// Two seconds of sound on two channels, quick to render even under a sanitizer.
std::vector<uint8_t> shortSong() {
    testing::Song s = testing::baseSong();
    s.globals = testing::neutralGlobals();
    s.patches = {songwrite::patchBody(testing::steadyParams(2), 8, {})};
    s.endTime = 4 * 96;
    for (int c = 0; c < 2; ++c)
        for (uint32_t beat = 0; beat < 4; ++beat)
            testing::addNote(s, c, beat * 96, static_cast<uint8_t>(60 + 7 * c + beat), 100, 90);
    return songwrite::writeSong(s);
}

// Waits for the worker to bring the player to a state, for at most a few seconds.
bool waitUntil(const AudioStream& stream, bool playing) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        if (stream.isPlaying() == playing) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST(WindowCommands, PlayFadeStopAndRenderWhileTheWorkerFills) {
    const std::vector<uint8_t> song = shortSong();
    const std::string wav = test::tempPath("window_commands_test", ".wav");
    SimulatedDevice device(SimulatedDevice::Pace::Clock);
    AudioStream stream;
    ASSERT_TRUE(stream.open(song.data(), song.size(), 0, device));
    for (int round = 0; round < 3; ++round) {
        stream.playFrom(0);  // Play
        EXPECT_TRUE(stream.isPlaying()) << round;
        std::this_thread::sleep_for(30ms);
        stream.setVolume(0.5f);
        (void)stream.position();
        stream.stop(20);  // a fade the worker carries out
        EXPECT_TRUE(waitUntil(stream, false)) << round;

        stream.playFrom(500);
        std::this_thread::sleep_for(25ms);
        stream.stop(0);  // Stop
        EXPECT_FALSE(stream.isPlaying()) << round;

        EXPECT_TRUE(stream.renderToWave(wav.c_str())) << round;  // Render Wave
        stream.stop(0);
        EXPECT_FALSE(stream.isPlaying()) << round;
        EXPECT_EQ(stream.player()->state(), PlayerState::Stopped);
    }
    // The song plays to its end while the worker renders, and ends by itself.
    stream.playFrom(1500);
    EXPECT_TRUE(waitUntil(stream, false));
    EXPECT_EQ(stream.player()->state(), PlayerState::Ended);

    // A new song while the worker runs: the stream stops it, reopens, and starts it again.
    ASSERT_TRUE(stream.open(song.data(), song.size(), 0, device));
    stream.playFrom(0);
    std::this_thread::sleep_for(30ms);
    stream.close();
    EXPECT_FALSE(device.isOpen());
    std::remove(wav.c_str());
}

}  // namespace
}  // namespace vesperine
