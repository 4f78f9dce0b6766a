// AudioStream with the song player: real-time playback equals the offline render; the transport takes the lock.
#include "audio/audio_stream.h"
#include "audio/simulated_device.h"
#include "data/builtin_song.h"
#include "player/song_player.h"
#include "tests/temp_path.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vesperine {
namespace {

using namespace std::chrono_literals;

// The stream's conversion, computed on its own: by 32768, round half to even, clamp, NaN -> 0.
int16_t streamSample(float x) {
    double v = double(x) * 32768.0;
    // NaN has to leave here: both comparisons in the clamp are false for it, so it would reach the
    // integer cast, where its result is undefined.
    if (std::isnan(v)) return 0;
    v = std::nearbyint(v);
    // The clamp comes before the cast, so large values never overflow 16 bits: 1.0 scales to 32768
    // and becomes 32600.
    return int16_t(v > 32600 ? 32600 : v < -32600 ? -32600 : v);
}

TEST(AudioStreamSong, PlaysAsTheOfflineRenderOneRingLaterUntilStopped) {
    const uint32_t kFrames = 2 * 44100;
    SongPlayer offline;
    ASSERT_TRUE(offline.open(kBuiltinSong, kBuiltinSongSize, 44100));
    offline.playFrom(0);
    std::vector<float> render(2 * size_t(kFrames));
    // 88200 frames make 88 blocks of 1000 and a last one of 200, which the min keeps inside the
    // buffer.
    for (uint32_t at = 0; at < kFrames; at += 1000)
        offline.render(render.data() + 2 * at, std::min(1000u, kFrames - at), false);
    std::vector<int16_t> expected(render.size());
    for (size_t i = 0; i < render.size(); ++i) expected[i] = streamSample(render[i]);
    size_t firstSound = 0;
    while (firstSound < expected.size() && expected[firstSound] == 0) ++firstSound;
    if (firstSound == expected.size()) GTEST_SKIP() << "the synthesizer makes no sound yet";
    // Samples are interleaved, so sample 7 belongs to frame 3, on its right side.
    uint32_t firstFrame = uint32_t(firstSound / 2);

    SimulatedDevice device(SimulatedDevice::Pace::Clock);
    // 3.9 s, or 171990 frames. The sleeps below add up to 4 s, so the recording is full before the
    // stream closes.
    const uint32_t kRecord = 39 * 44100 / 10;
    device.startRecording(kRecord);
    AudioStream stream;
    ASSERT_TRUE(stream.open(kBuiltinSong, kBuiltinSongSize, 0, device));
    std::this_thread::sleep_for(200ms);
    stream.playFrom(0);
    std::this_thread::sleep_for(2500ms);
    stream.stop(0);
    std::this_thread::sleep_for(1300ms);
    stream.close();
    ASSERT_EQ(device.recordedFrames(), kRecord);

    // The song starts where the stream's first fill after playFrom lands, a ring after it.
    const std::vector<int16_t>& rec = device.recording();
    uint32_t heardFirst = 0;
    while (heardFirst < kRecord && rec[2 * heardFirst] == 0 && rec[2 * heardFirst + 1] == 0) ++heardFirst;
    ASSERT_GE(heardFirst, kRingFrames + firstFrame);
    // Takes off the song's own leading silence, so start is where offline frame 0 was heard. The
    // assertion above keeps this unsigned subtraction from wrapping.
    uint32_t start = heardFirst - firstFrame;
    ASSERT_LT(start + kFrames, kRecord);
    for (uint32_t f = 0; f < kFrames; ++f) {
        ASSERT_EQ(rec[2 * f + 2 * size_t(start)], expected[2 * f]) << "frame " << f;
        ASSERT_EQ(rec[2 * f + 2 * size_t(start) + 1], expected[2 * f + 1]) << "frame " << f;
    }
    // Stopped about 2.5 s in: what the ring held plays out, then silence to the end.
    for (uint32_t f = start + 2800 * 44100 / 1000; f < kRecord; ++f)
        ASSERT_EQ(rec[2 * f], 0) << "frame " << f;
}

TEST(AudioStreamSong, PlayAndRenderWaitForTheFillUnderWay) {
    SimulatedDevice device(SimulatedDevice::Pace::Clock);
    AudioStream stream;
    ASSERT_TRUE(stream.open(kBuiltinSong, kBuiltinSongSize, 0, device));
    const std::string wav = test::tempPath("audio_stream_song_test", ".wav");
    // Both passes share one stream: the second begins while the song plays, so its last check also
    // shows that renderToWave leaves playback stopped.
    for (int call = 0; call < 2; ++call) {  // playFrom, renderToWave
        std::atomic<bool> returned{false};
        // Needs no atomic, unlike returned: it is read only after join, which orders the write
        // before the read.
        bool rendered = false;
        stream.lock();  // as the worker holds it during a fill
        std::thread control([&] {
            if (call == 0)
                stream.playFrom(0);
            else
                rendered = stream.renderToWave(wav.c_str());
            returned = true;
        });
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(returned) << call;
        // Must come before join, as the control thread is waiting for this lock and would never
        // finish.
        stream.unlock();
        control.join();
        if (call == 0) {
            EXPECT_TRUE(stream.isPlaying());
        } else {
            EXPECT_TRUE(rendered);
            EXPECT_FALSE(stream.isPlaying());
        }
    }
    std::remove(wav.c_str());
}

TEST(AudioStreamSong, WithoutADeviceThePlayerStillRendersFiles) {
    SimulatedDevice missing(SimulatedDevice::Pace::Clock);
    missing.failOpen(true);
    AudioStream stream;
    EXPECT_FALSE(stream.open(kBuiltinSong, kBuiltinSongSize, 0, missing));
    // A failed open still leaves the player loaded, and renderToWave needs only that, not a
    // device.
    ASSERT_NE(stream.player(), nullptr);
    EXPECT_TRUE(stream.player()->ready());
    const std::string wav = test::tempPath("audio_stream_song_nodevice", ".wav");
    EXPECT_TRUE(stream.renderToWave(wav.c_str()));
    std::remove(wav.c_str());
}

}  // namespace
}  // namespace vesperine
