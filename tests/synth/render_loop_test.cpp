// The render loop: blocks, slices, output layouts and the floating-point mode.
#include "synth/synth.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <memory>

using namespace vesperine;
using namespace vesperine::testing;

TEST(RenderLoop, BlocksAreComputedOnlyWhenAFrameIsWanted) {
    auto synth = std::make_unique<Synth>();
    const auto map = songwrite::patchMapBody({silentPatch()});
    synth->init(PatchMap{map.data(), 1}, 44100);
    float out[2 * 256];
    synth->render(out, 0, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 0);
    synth->render(out, 100, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 28);
    synth->render(out, 28, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 0);
    synth->render(out, 1, nullptr, 0);
    EXPECT_EQ(synth->framesLeft, 127);

    synth->init(PatchMap{map.data(), 1}, 22050);
    EXPECT_EQ(synth->blockLength(), 64);
    synth->init(PatchMap{map.data(), 1}, 1000000);  // too fast for the buffers: clamped
    EXPECT_EQ(synth->blockLength(), kMaxBlockLength);
    synth->render(out, 256, nullptr, 0);
}

TEST(RenderLoop, CallerFloatingPointModeIsRestored) {
    auto synth = std::make_unique<Synth>();
    const auto map = songwrite::patchMapBody({silentPatch()});
    synth->init(PatchMap{map.data(), 1}, 44100);
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    float out[2 * 64];
    synth->render(out, 64, nullptr, 0);
    const uint8_t packet[] = {0x90, 60, 100, 0xFD};
    synth->processEvents(packet, sizeof packet);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}
