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
    DcBlockerLanes lanes;
    lanes.load(blockers, count);
    const float pole = rate.dcPole;
    FloatX4 in0 = lanes.lastIn[0], out0 = lanes.lastOut[0];
    FloatX4 in1 = lanes.lastIn[1], out1 = lanes.lastOut[1];
    stepFramesSideBySide(buffers, count, frames, [&](FloatX4& low, FloatX4& high) {
        low = dcStep(pole, low, in0, out0);
        high = dcStep(pole, high, in1, out1);
    });
    lanes.lastIn[0] = in0;
    lanes.lastOut[0] = out0;
    lanes.lastIn[1] = in1;
    lanes.lastOut[1] = out1;
    lanes.store(blockers, count);
}

void DcBlockerLanes::load(StereoDcBlocker* const* blockers, int count) {
    for (int k = 0; k < kDcBlockersSideBySide; ++k) {
        const StereoDcBlocker& b = *blockers[k < count ? k : 0];
        const int r = k / 2, lane = 2 * (k % 2);
        lastIn[r][lane] = b.left.lastInput;
        lastIn[r][lane + 1] = b.right.lastInput;
        lastOut[r][lane] = b.left.lastOutput;
        lastOut[r][lane + 1] = b.right.lastOutput;
    }
}

void DcBlockerLanes::store(StereoDcBlocker* const* blockers, int count) const {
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
