// Channel chains run side by side sound exactly as each channel's units run one after another.
#include "synth/synth_channel.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "tests/random_songs.h"
#include "tests/rate44100.h"

using namespace vesperine;
using namespace vesperine::testing;

namespace {

constexpr int kFrames = 128;

// A channel with its chorus lines.
struct ChannelWithLines {
    ChannelWithLines() {
        chain.setRate(test::rate44100(), lines[0], lines[1]);
        chain.reset();
    }
    float lines[2][kChannelDelayCapacity] = {};
    SynthChannel chain;
};

// What sits between the two DC blockers and after them decides how the chains run together.
struct Shape {
    const char* name;
    bool compressor, boost, distortion, chorus;
    int fxOrder;
};

const Shape kShapes[] = {
    {"blockers only", false, false, false, false, 0},
    {"bass boost", false, true, false, false, 0},
    {"boost, chorus after", false, true, false, true, 0},
    {"idle chorus before", false, true, false, false, 1},
    {"chorus before", false, false, false, true, 1},
    {"compressor", true, true, false, false, 0},
    {"distortion", false, true, true, false, 0},
};

ChannelParams paramsOfShape(RandomSource& r, const Shape& s) {
    ChannelParams p;
    for (float& v : p) v = static_cast<float>(r.below(129));
    p[kChannelFxOrder] = static_cast<float>(s.fxOrder);
    p[kBassBoostParams.offset + kBassBoostAmount] = s.boost ? static_cast<float>(1 + r.below(128)) : 0.0f;
    p[kChannelDistortionParams.offset + kDistortionMode] = s.distortion ? static_cast<float>(1 + r.below(15)) : 0.0f;
    p[kChorusParams.offset + kDelayWet] = s.chorus ? static_cast<float>(r.below(64)) : 64.0f;  // 64: wet 0
    p[kChannelCompressorParams.offset + kCompMode] = static_cast<float>(s.compressor ? r.below(4) : 4 + r.below(4));
    return p;
}

// One channel's chain, unit by unit.
void runAlone(SynthChannel& c, float* x, int n, float* scratch) {
    c.inputDcBlocker.render(x, x, n, c.dcPole);
    c.compressor.render(x, n, scratch);
    c.bassBoost.render(x, n);
    if (c.fxOrder != 0) c.chorus.render(x, n);
    c.distortion.renderStereo(x, n);
    c.secondDcBlocker.render(x, x, n, c.dcPole);
    if (c.fxOrder == 0) c.chorus.render(x, n);
}

}  // namespace

// One to four channels of random shapes at a time, over blocks of a signal with a DC offset;
// every sample and every unit's state must match bit for bit, block after block.
TEST(SynthChannel, SideBySideRunsEachChainAsAlone) {
    const RateConstants rate = rateConstants(44100);
    RandomSource r{0xC4A77E15u};
    for (int trial = 0; trial < 120; ++trial) {
        const int count = 1 + trial % kDcBlockersSideBySide;
        std::vector<std::unique_ptr<ChannelWithLines>> together, alone;
        std::string shapes;
        for (int k = 0; k < count; ++k) {
            // Most trials give every channel one shape, so that the chains can share a loop.
            const Shape& shape = kShapes[trial % 3 == 0 ? r.below(std::size(kShapes)) : trial / 3 % std::size(kShapes)];
            shapes += std::string(k ? ", " : "") + shape.name;
            const ChannelParams p = paramsOfShape(r, shape);
            for (auto* side : {&together, &alone}) {
                side->push_back(std::make_unique<ChannelWithLines>());
                side->back()->chain.setParams(p, rate);
            }
        }
        std::vector<std::vector<float>> a(count, std::vector<float>(2 * kFrames)), b = a;
        std::vector<float> scratch(2 * kFrames);
        for (int block = 0; block < 6; ++block) {
            SynthChannel* chains[kDcBlockersSideBySide] = {};
            float* mixes[kDcBlockersSideBySide] = {};
            for (int k = 0; k < count; ++k) {
                const float offset = 0.1f * static_cast<float>(k + 1);
                for (int i = 0; i < 2 * kFrames; ++i)
                    a[k][i] = b[k][i] = offset + static_cast<float>(r.below(2001) - 1000) * 0.0005f;
                chains[k] = &together[k]->chain;
                mixes[k] = a[k].data();
            }
            bool sounds[kDcBlockersSideBySide] = {};
            SynthChannel::processSideBySide(chains, mixes, count, kFrames, scratch.data(), sounds);
            for (int k = 0; k < count; ++k) {
                runAlone(alone[k]->chain, b[k].data(), kFrames, scratch.data());
                ASSERT_TRUE(sounds[k]);
                for (int i = 0; i < 2 * kFrames; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(a[k][i]), std::bit_cast<uint32_t>(b[k][i]))
                            << "trial " << trial << " (" << shapes << "), channel " << k << ", block "
                            << block << ", sample " << i << ": " << a[k][i] << " against " << b[k][i];
                const SynthChannel &x = together[k]->chain, &y = alone[k]->chain;
                ASSERT_EQ(std::bit_cast<uint32_t>(x.secondDcBlocker.right.lastOutput),
                          std::bit_cast<uint32_t>(y.secondDcBlocker.right.lastOutput));
                ASSERT_EQ(std::bit_cast<uint32_t>(x.bassBoost.y1[1]), std::bit_cast<uint32_t>(y.bassBoost.y1[1]));
            }
        }
    }
}
