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
    // Two registers of two blockers each, left and right side by side: lanes 2k and 2k + 1 of
    // register k / 2 are blocker k's. Blockers past the count repeat the first and are never
    // stored.
    float* buffer[kDcBlockersSideBySide];
    FloatX4 lastIn[2], lastOut[2];
    for (int k = 0; k < kDcBlockersSideBySide; ++k) {
        const int b = k < count ? k : 0;
        buffer[k] = buffers[b];
        const int r = k / 2, lane = 2 * (k % 2);
        lastIn[r][lane] = blockers[b]->left.lastInput;
        lastIn[r][lane + 1] = blockers[b]->right.lastInput;
        lastOut[r][lane] = blockers[b]->left.lastOutput;
        lastOut[r][lane + 1] = blockers[b]->right.lastOutput;
    }
    const float pole = rate.dcPole;
    FloatX4 in0 = lastIn[0], out0 = lastOut[0], in1 = lastIn[1], out1 = lastOut[1];
    for (int i = 0; i < frames; ++i) {
        const FloatX4 y0 = dcStep(pole, loadFrames(buffer[0] + 2 * i, buffer[1] + 2 * i), in0, out0);
        const FloatX4 y1 = dcStep(pole, loadFrames(buffer[2] + 2 * i, buffer[3] + 2 * i), in1, out1);
        storeFrame(buffer[0] + 2 * i, y0, 0);
        if (count > 1) storeFrame(buffer[1] + 2 * i, y0, 1);
        if (count > 2) storeFrame(buffer[2] + 2 * i, y1, 0);
        if (count > 3) storeFrame(buffer[3] + 2 * i, y1, 1);
    }
    lastIn[0] = in0;
    lastOut[0] = out0;
    lastIn[1] = in1;
    lastOut[1] = out1;
    for (int k = 0; k < count; ++k) {
        StereoDcBlocker& b = *blockers[k];
        const int r = k / 2, lane = 2 * (k % 2);
        b.left.lastInput = lastIn[r][lane];
        b.right.lastInput = lastIn[r][lane + 1];
        b.left.lastOutput = lastOut[r][lane];
        b.right.lastOutput = lastOut[r][lane + 1];
    }
}

}  // namespace vesperine
