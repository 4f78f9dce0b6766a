// The built-in song as a listener gets it: its length, a mix that never clips, loudness where
// released music sits, no DC, a real stereo image, and every note ended before the last event.
#include "data/builtin_song.h"
#include "player/pcm.h"
#include "player/song_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vesperine;

TEST(BuiltinSong, FinishedMix) {
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(kBuiltinSong, kBuiltinSongSize, 44100));
    EXPECT_LT(kBuiltinSongSize, 64u * 1024);
    EXPECT_GE(player->lengthMs(), 210000u);
    EXPECT_LE(player->lengthMs(), 270000u);

    // The song as the WAV file holds it: every frame from the first event to the last.
    player->playFrom(0);
    std::vector<float> block(2 * 4096);
    double sumMid = 0, sumSide = 0, sumLeft = 0, sumRight = 0;
    int peak = 0;
    uint64_t frames = 0;
    std::vector<double> secondEnergy;  // per second, to find the tail
    double currentSecond = 0;
    while (player->isPlaying()) {
        player->render(block.data(), 4096, false);
        for (int i = 0; i < 4096 && player->isPlaying(); ++i) {
            const int l = floatToPcm16(block[2 * i], 32767.0f, 32767.0f);
            const int r = floatToPcm16(block[2 * i + 1], 32767.0f, 32767.0f);
            peak = std::max({peak, std::abs(l), std::abs(r)});
            sumLeft += l;
            sumRight += r;
            const double mid = (l + r) / 2.0, side = (l - r) / 2.0;
            sumMid += mid * mid;
            sumSide += side * side;
            currentSecond += static_cast<double>(l) * l + static_cast<double>(r) * r;
            if (++frames % 44100 == 0) {
                secondEnergy.push_back(currentSecond / (2 * 44100.0));
                currentSecond = 0;
            }
        }
    }
    ASSERT_GT(frames, 44100u * 200);
    const double full = 32768.0;
    const double peakDb = 20 * std::log10(peak / full);
    const double rmsDb = 10 * std::log10((sumMid + sumSide) / frames / (full * full));
    EXPECT_LE(peakDb, -0.5);
    EXPECT_GE(rmsDb, -18.0);
    EXPECT_LE(rmsDb, -10.0);
    EXPECT_LT(std::fabs(sumLeft / frames), 0.001 * full);
    EXPECT_LT(std::fabs(sumRight / frames), 0.001 * full);
    EXPECT_GT(sumSide / sumMid, 0.05) << "a real stereo image";
    // The last second before the final event is silence: the tails have died away.
    ASSERT_FALSE(secondEnergy.empty());
    EXPECT_LT(10 * std::log10(secondEnergy.back() / (full * full) + 1e-30), -60.0);
    int voices[17];
    player->synth().countVoices(voices);
    EXPECT_EQ(voices[16], 0) << "every note has ended by the final event";
    for (int c = 0; c < 16; ++c) if (voices[c]) std::printf("channel %d: %d voices\n", c, voices[c]);
    std::printf("built-in song: %.1f s, peak %.2f dBFS, RMS %.2f dBFS, side/mid %.2f\n",
                frames / 44100.0, peakDb, rmsDb, std::sqrt(sumSide / sumMid));
}
