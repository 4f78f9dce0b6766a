// Master low cut and high cut: two one-pole filters per side on the main mix.
#pragma once

#include "synth/units/synth_math.h"

namespace vesperine {

struct MasterCut {
    // Bytes 0..255 -> a, b = ((byte + 1) / 128)^2 at 44100 Hz, the same poles at other rates;
    // 127 gives exactly 1.
    void setParams(float lowCutByte, float highCutByte, const RateConstants& rate);
    // Interleaved stereo, in place. b == 1 skips the high cut and leaves its states alone.
    void render(float* stereo, int n);
    // Zeroes the four filter states; the coefficients stay.
    void reset() { lowLeft = lowRight = highLeft = highRight = 0.0f; }

    float a = 0, lowLeft = 0, lowRight = 0;    // low cut: output is x minus a one-pole low-pass of x
    float b = 0, highLeft = 0, highRight = 0;  // high cut: one-pole low-pass of the low cut's output
};

}  // namespace vesperine
