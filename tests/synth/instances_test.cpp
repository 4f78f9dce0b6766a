// Synthesizer instances share nothing: each keeps its own rate, speech rate and seeds.
#include "data/builtin_song.h"
#include "player/song_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace vesperine;

namespace {

constexpr int32_t kFromMs = 55000;  // the speech generator, the reverb and the echoes all sound
constexpr uint32_t kFrames = 3 * 44100;

struct Player {
    explicit Player(uint32_t rate) : player(std::make_unique<SongPlayer>()) {
        player->setSeedSource(SeedSource::fixed(7u));
        EXPECT_TRUE(player->open(kBuiltinSong, kBuiltinSongSize, rate));
        player->setRenderThreads(1);
        player->playFrom(kFromMs);
    }
    void render(std::vector<float>& out, uint32_t at, uint32_t frames) {
        player->render(out.data() + 2 * at, frames, false);
    }
    std::unique_ptr<SongPlayer> player;
};

}  // namespace

// Two instances at two rates, their calls interleaved in slices that cut across blocks, sound as
// each alone does.
TEST(Instances, TwoRatesInterleavedSoundAsEachAlone) {
    std::vector<float> alone44(2 * kFrames), alone96(2 * kFrames);
    {
        Player a(44100);
        a.render(alone44, 0, kFrames);
        Player b(96000);
        b.render(alone96, 0, kFrames);
    }
    std::vector<float> mixed44(2 * kFrames), mixed96(2 * kFrames);
    Player a(44100), b(96000);
    for (uint32_t at = 0, slice = 1; at < kFrames; at += slice, slice = slice * 7 % 997 + 1) {
        const uint32_t n = std::min(slice, kFrames - at);
        a.render(mixed44, at, n);
        b.render(mixed96, at, n);
    }
    bool sound = false;
    for (float x : alone96) sound |= x != 0.0f;
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::memcmp(alone44.data(), mixed44.data(), alone44.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(alone96.data(), mixed96.data(), alone96.size() * sizeof(float)), 0);
}
