// A patch's modulation entries read once and applied per block.
#include "synth/modulation.h"
#include "tools/songwrite/song_writer.h"

#include <gtest/gtest.h>

using namespace vesperine;

TEST(Modulation, EntriesReachTheirBlockInOrderWithTheClampAfterEach) {
    songwrite::PatchParams params{};
    params[5] = 100;
    params[7] = 200;  // above the range: the clamp of an entry with no depth still applies
    params[kVoiceParamCount + 3] = 10;
    const uint8_t channel3 = static_cast<uint8_t>(kVoiceParamCount + 3);
    const std::vector<songwrite::ModEntry> mods = {
        {0, 127, 5},          // velocity x 63/64
        {200, 0, 5},          // a source byte past the slots reads the note; depth -1
        {10, 96, channel3},   // LFO 1 on a channel parameter
        {1, 64, 7},           // controller 1 at depth 0
        {9, 127, 88},         // a destination past the parameters reaches nothing
        {11, 0, 5},           // LFO 2, depth -1: below 0 after the note's entry
    };
    const std::vector<uint8_t> patch = songwrite::patchBody(params, 4, mods);

    ModSourceValues sources{};
    sources[kSourceVelocity] = 100.0f;
    sources[kSourceController1] = 30.0f;
    sources[kSourceLfo1] = 8.0f;
    sources[kSourceLfo2] = 5.0f;
    sources[kSourceNote] = 150.0f;

    ParamModulation<kVoiceParamCount> voice;
    voice.load(patch.data(), 0);
    ASSERT_EQ(voice.count, 4);
    EXPECT_EQ(voice.entries[1].source, kSourceNote);
    VoiceParams v{};
    voice.apply(sources, v);
    // 100 + 98.4375 clamps to 128; 128 - 150 to 0; 0 - 5 to 0 again.
    EXPECT_EQ(v[5], 0.0f);
    EXPECT_EQ(v[7], 128.0f);
    for (int i = 0; i < kVoiceParamCount; ++i) {
        if (i != 5 && i != 7) {
            EXPECT_EQ(v[i], params[i]) << i;
        }
    }

    ParamModulation<kChannelParamCount> channel;
    channel.load(patch.data(), kVoiceParamCount);
    ASSERT_EQ(channel.count, 1);
    ChannelParams c{};
    channel.apply(sources, c);
    EXPECT_EQ(c[3], 10.0f + 8.0f * 0.5f);
    EXPECT_EQ(c[0], 0.0f);

    // Without a patch, every parameter is 0 whatever the sources.
    channel.load(nullptr, kVoiceParamCount);
    channel.apply(sources, c);
    for (float x : c) EXPECT_EQ(x, 0.0f);
}
