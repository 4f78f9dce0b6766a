// The level meters: per channel and for the master, a peak that decays by kPeakDecay a frame
// (meter mode 0) or the mean square of the block.
#include "synth/synth.h"

namespace vesperine {

namespace {

constexpr float kPeakDecay = 0.9999f;

}  // namespace

void Synth::setMeters(bool on) {
    setup.meters = on;
    if (on) return;
    for (float* level : channelLevels) level[0] = level[1] = 0.0f;
    masterLevels[0] = masterLevels[1] = 0.0f;
}

void Synth::updateLevels(const float* stereo, int n, float* levels) const {
    updateLevels(&stereo, 1, n, &levels);
}

// Up to four meters side by side: two buffers' left and right per register, loaded a frame
// (8 bytes) at a time; each lane performs what one side of one meter would alone.
void Synth::updateLevels(const float* const* stereo, int count, int n, float* const* levels) const {
    if (!setup.meters) return;
    const float* from[4];
    for (int k = 0; k < 4; ++k) from[k] = stereo[k < count ? k : 0];
    auto frames = [&](int r, int i) { return loadFrames(from[2 * r] + 2 * i, from[2 * r + 1] + 2 * i); };
    FloatX4 level[2];
    if (meterMode == 0) {
        for (int k = 0; k < 4; ++k) {
            const float* at = levels[k < count ? k : 0];
            level[k / 2][2 * (k % 2)] = at[0];
            level[k / 2][2 * (k % 2) + 1] = at[1];
        }
        FloatX4 l0 = level[0], l1 = level[1];
        const auto magnitude = [](FloatX4 x) { return asFloat(asBits(x) & 0x7FFFFFFFu); };
        for (int i = 0; i < n; ++i) {
            const FloatX4 x0 = magnitude(frames(0, i)), x1 = magnitude(frames(1, i));
            l0 = select(l0 < x0, x0, l0) * kPeakDecay;  // std::max(level, |x|)
            l1 = select(l1 < x1, x1, l1) * kPeakDecay;
        }
        level[0] = l0;
        level[1] = l1;
    } else {
        FloatX4 s0 = splat<FloatX4>(0.0f), s1 = splat<FloatX4>(0.0f);
        for (int i = 0; i < n; ++i) {
            const FloatX4 x0 = frames(0, i), x1 = frames(1, i);
            s0 += x0 * x0;
            s1 += x1 * x1;
        }
        level[0] = s0 / static_cast<float>(n);
        level[1] = s1 / static_cast<float>(n);
    }
    for (int k = 0; k < count; ++k) {
        levels[k][0] = level[k / 2][2 * (k % 2)];
        levels[k][1] = level[k / 2][2 * (k % 2) + 1];
    }
}

void Synth::getChannelLevels(int channel, float* left, float* right) const {
    *left = channelLevels[channel][0];
    *right = channelLevels[channel][1];
}

void Synth::getMasterLevels(float* left, float* right) const {
    *left = masterLevels[0];
    *right = masterLevels[1];
}

}  // namespace vesperine
