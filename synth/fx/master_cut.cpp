// Master low cut and high cut: two one-pole filters per side on the main mix.
#include "synth/fx/master_cut.h"

namespace vesperine {

// Squaring gives finer steps at the low end: byte 63 gives 0.5, squared 0.25, and byte 0 gives
// 1/16384 at 44100 Hz.
void MasterCut::setParams(float lowCutByte, float highCutByte, const RateConstants& rate) {
    const float low = (lowCutByte + 1.0f) * (1.0f / 128.0f);
    const float high = (highCutByte + 1.0f) * (1.0f / 128.0f);
    a = onePoleAtRate(low * low, rate);
    b = onePoleAtRate(high * high, rate);
}

void MasterCut::render(float* stereo, int n) {
    const float ka = a, kb = b;
    float h[2] = {lowLeft, lowRight};
    float l[2] = {highLeft, highRight};
    // At exactly 1 the high cut would just follow its input, so this loop leaves it out.
    if (kb == 1.0f) {
        for (int i = 0; i < n; ++i) {
            for (int side = 0; side < 2; ++side) {
                // The low-pass state is subtracted before it takes in this sample, so the output
                // uses the state of the previous frame.
                const float u = stereo[2 * i + side] - h[side];
                h[side] = h[side] + ka * u;
                stereo[2 * i + side] = u;
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            for (int side = 0; side < 2; ++side) {
                const float u = stereo[2 * i + side] - h[side];
                h[side] = h[side] + ka * u;
                l[side] = l[side] + kb * (u - l[side]);
                stereo[2 * i + side] = l[side];
            }
        }
    }
    lowLeft = h[0];
    lowRight = h[1];
    highLeft = l[0];
    highRight = l[1];
}

}  // namespace vesperine
