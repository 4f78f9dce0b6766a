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

void renderDcBlockers(StereoDcBlocker* const* blockers, float* const* buffers, int count,
                      int frames) {
    if (count == 1) {
        blockers[0]->render(buffers[0], buffers[0], frames);
        return;
    }
    // Lanes 2k and 2k + 1 are blocker k's left and right; lanes without a blocker repeat the
    // first and are never stored.
    const float* in[kDcBlockersSideBySide];
    FloatX8 lastIn, lastOut;
    for (int k = 0; k < kDcBlockersSideBySide; ++k) {
        const int b = k < count ? k : 0;
        in[k] = buffers[b];
        lastIn[2 * k] = blockers[b]->left.lastInput;
        lastIn[2 * k + 1] = blockers[b]->right.lastInput;
        lastOut[2 * k] = blockers[b]->left.lastOutput;
        lastOut[2 * k + 1] = blockers[b]->right.lastOutput;
    }
    const float pole = rate.dcPole;
    for (int i = 0; i < frames; ++i) {
        const FloatX8 x = {in[0][2 * i], in[0][2 * i + 1], in[1][2 * i], in[1][2 * i + 1],
                           in[2][2 * i], in[2][2 * i + 1], in[3][2 * i], in[3][2 * i + 1]};
        const FloatX8 y = dcStep(pole, x, lastIn, lastOut);
        for (int k = 0; k < count; ++k) {
            buffers[k][2 * i] = y[2 * k];
            buffers[k][2 * i + 1] = y[2 * k + 1];
        }
    }
    for (int k = 0; k < count; ++k) {
        StereoDcBlocker& b = *blockers[k];
        b.left.lastInput = lastIn[2 * k];
        b.right.lastInput = lastIn[2 * k + 1];
        b.left.lastOutput = lastOut[2 * k];
        b.right.lastOutput = lastOut[2 * k + 1];
    }
}

}  // namespace vesperine
