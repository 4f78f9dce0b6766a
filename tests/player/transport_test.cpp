// The player's transport: open, length, playFrom, render slicing, fade stop and silence rules.
#include "player/song_player.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

struct Fixture {
    std::vector<uint8_t> image;
    std::unique_ptr<SongPlayer> player = std::make_unique<SongPlayer>();

    explicit Fixture(const Song& song) : image(songwrite::writeSong(song)) {
        EXPECT_TRUE(player->open(image.data(), image.size(), 44100));
    }
    int voices() const {
        int counts[17];
        player->synth().countVoices(counts);
        return counts[16];
    }
    std::vector<float> render(uint32_t frames, bool mix = false, float fill = 0.0f) {
        std::vector<float> buffer(2 * frames, fill);
        player->render(buffer.data(), frames, mix);
        return buffer;
    }
};

// Held notes at ticks 0, 96, 192: one every 22050 frames at the default tempo.
Song threeNotes() {
    Song s = baseSong();
    addNote(s, 0, 0, 60, 90);
    addNote(s, 0, 96, 62, 90);
    addNote(s, 0, 192, 64, 90);
    return s;
}

// A song that plays but is silent: its channel's program has no patch.
Song silentPlayingSong() {
    Song s = baseSong();
    s.patches.clear();
    addNote(s, 0, 0, 60, 90);
    addNote(s, 0, 96 * 20, 60, 0);  // ten seconds
    return s;
}

}  // namespace

TEST(Transport, OpenMeasuresLengthInWholeSeconds) {
    struct Case { uint32_t tpq; uint32_t lastTick; uint32_t lengthMs; };
    const Case cases[] = {{1000, 472600, 236000},  // 236.3 s
                          {96, 95, 0}, {96, 192, 1000}, {96, 0, 0}};
    for (const Case& c : cases) {
        Song s = baseSong();
        s.ticksPerQuarter = c.tpq;
        s.endTime = 0xFFFFFF00;
        addNote(s, 0, 0, 60, 90);
        addNote(s, 0, c.lastTick, 60, 0);
        Fixture f(s);
        EXPECT_EQ(f.player->lengthMs(), c.lengthMs) << c.lastTick;
        EXPECT_TRUE(f.player->ready());
        EXPECT_EQ(f.player->state(), PlayerState::Stopped);
        EXPECT_FALSE(f.player->isPlaying());
    }
}

TEST(Transport, RejectedSongLeavesThePlayerClosed) {
    Fixture f(threeNotes());
    std::vector<uint8_t> bad = f.image;
    bad[0] = bad[1] = bad[2] = bad[3] = 0;  // ticks per quarter 0
    EXPECT_FALSE(f.player->open(bad.data(), bad.size(), 44100));
    EXPECT_FALSE(f.player->ready());
    f.player->playFrom(0);
    EXPECT_FALSE(f.player->isPlaying());
    EXPECT_FALSE(f.player->renderToWave("/tmp/vesperine-never-written.wav"));
    EXPECT_EQ(f.render(16, false, 3.0f), std::vector<float>(32, 0.0f));
}

TEST(Transport, PlayFromDeliversEarlierEventsAndSlicesTheRest) {
    Fixture f(threeNotes());
    f.player->playFrom(0);
    EXPECT_TRUE(f.player->isPlaying());
    EXPECT_EQ(f.voices(), 0);
    f.render(0);  // zero frames: no step, even though an event is due now
    EXPECT_EQ(f.voices(), 0);
    f.render(1);
    EXPECT_EQ(f.voices(), 1);

    f.player->playFrom(750);  // frame 33075: between the second and third note
    EXPECT_EQ(f.voices(), 2);
    f.render(44100 - 33075 - 1);
    EXPECT_EQ(f.voices(), 2);
    f.render(1);
    EXPECT_EQ(f.voices(), 3);
    EXPECT_FALSE(f.player->isPlaying());  // the last event ended the song...
    EXPECT_EQ(f.player->state(), PlayerState::Ended);

    f.player->playFrom(60000);  // beyond the end
    EXPECT_EQ(f.player->state(), PlayerState::Ended);
    EXPECT_EQ(f.voices(), 3);
}

TEST(Transport, SilenceRules) {
    Fixture f(silentPlayingSong());
    // Stopped: zeros, or the buffer untouched when mixing.
    EXPECT_EQ(f.render(8, false, 2.0f), std::vector<float>(16, 0.0f));
    EXPECT_EQ(f.render(8, true, 2.0f), std::vector<float>(16, 2.0f));
    f.player->playFrom(0);
    EXPECT_EQ(f.render(8, true, 2.0f), std::vector<float>(16, 2.0f));  // adds silence
    f.player->render(nullptr, 8, false);  // an absent buffer is ignored
    f.player->stop(0);
    EXPECT_EQ(f.player->state(), PlayerState::Stopped);
    EXPECT_EQ(f.render(8, false, 2.0f), std::vector<float>(16, 0.0f));
}

TEST(Transport, FadeLowersTheGainLinearlyAndStops) {
    Fixture f(silentPlayingSong());
    f.player->playFrom(0);
    f.player->stop(1000);  // fadeStep = 1/44100
    EXPECT_TRUE(f.player->isPlaying());
    const std::vector<float> out = f.render(50000, true, 1.0f);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[2 * 22050], 0.5f, 1e-3f);
    EXPECT_EQ(out[2 * 49999], 0.0f);
    size_t firstZero = 0;
    while (out[2 * firstZero] != 0.0f) ++firstZero;
    EXPECT_NEAR(static_cast<double>(firstZero), 44100.0, 50.0);  // float steps drift a little
    EXPECT_EQ(f.player->state(), PlayerState::Stopped);
}

TEST(Transport, FadeEndingAcrossCallsStopsAtTheEndOfTheCall) {
    Fixture f(silentPlayingSong());
    f.player->playFrom(0);
    f.player->stop(10);  // 441 frames
    f.render(400, true, 1.0f);
    EXPECT_TRUE(f.player->isPlaying());
    f.render(100, true, 1.0f);
    EXPECT_FALSE(f.player->isPlaying());
    EXPECT_EQ(f.player->state(), PlayerState::Stopped);
}

TEST(Transport, EndedKeepsRenderingUntilStopped) {
    Fixture f(threeNotes());
    f.player->playFrom(0);
    f.render(44101);
    EXPECT_EQ(f.player->state(), PlayerState::Ended);
    EXPECT_FALSE(f.player->isPlaying());
    f.render(128);  // still renders the synthesizer
    EXPECT_EQ(f.voices(), 3);
    f.player->close();
    EXPECT_FALSE(f.player->ready());
    EXPECT_EQ(f.render(4, false, 1.0f), std::vector<float>(8, 0.0f));
}
