// First-order DC-blocking high-pass, corner near 20 Hz at any sample rate, in mono and stereo form.
#include "synth/units/dc_blocker.h"

#include "synth/units/synth_math.h"

namespace vesperine {

void DcBlocker::reset() {
    lastInput = 0;
    lastOutput = 0;
}

void DcBlocker::render(const float* in, float* out, int n) {
    dcBlock(rate.dcPole, lastInput, lastOutput, in, out, n);
}

void StereoDcBlocker::reset() {
    left.reset();
    right.reset();
}

void StereoDcBlocker::render(const float* in, float* out, int frames) {
    const float pole = rate.dcPole;
    float inL = left.lastInput, outL = left.lastOutput;
    float inR = right.lastInput, outR = right.lastOutput;
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = dcStep(pole, in[2 * i], inL, outL);
        out[2 * i + 1] = dcStep(pole, in[2 * i + 1], inR, outR);
    }
    left.lastInput = inL;
    left.lastOutput = outL;
    right.lastInput = inR;
    right.lastOutput = outR;
}

}  // namespace vesperine
