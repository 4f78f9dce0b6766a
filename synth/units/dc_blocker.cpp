// First-order DC-blocking high-pass, corner near 20 Hz at any sample rate, in mono and stereo form.
#include "synth/units/dc_blocker.h"

#include "synth/units/synth_math.h"

namespace vesperine {

// Removes the constant offset from a signal by carrying each side's last input and output from one
// call to the next, so successive blocks join without a step until reset. Mono, stereo and
// side-by-side forms share the dcStep recursion; renderDcBlockers loads the records into lanes,
// steps the frames and stores them back.
void DcBlocker::reset() {
    lastInput = 0;
    lastOutput = 0;
}

void DcBlocker::render(const float* in, float* out, int n, float pole) {
    dcBlock(pole, lastInput, lastOutput, in, out, n);
}

void StereoDcBlocker::reset() {
    left.reset();
    right.reset();
}

void StereoDcBlocker::render(const float* in, float* out, int frames, float pole) {
    float inL = left.lastInput, outL = left.lastOutput;
    float inR = right.lastInput, outR = right.lastOutput;
    for (int i = 0; i < frames; ++i) {
        // dcStep takes the sample by value before its slot is overwritten, which makes in-place
        // use work.
        out[2 * i] = dcStep(pole, in[2 * i], inL, outL);
        out[2 * i + 1] = dcStep(pole, in[2 * i + 1], inR, outR);
    }
    left.lastInput = inL;
    left.lastOutput = outL;
    right.lastInput = inR;
    right.lastOutput = outR;
}

void renderDcBlockers(StereoDcBlocker* const* blockers, float* const* buffers, int count,
                      int frames, float pole) {
    if (count == 1) {
        blockers[0]->render(buffers[0], buffers[0], frames, pole);
        return;
    }
    DcBlockerLanes lanes;
    lanes.load(blockers, count);
    DcBlockerLanes::Register p = lanes.r[0], q = lanes.r[1];  // held in registers by the loop
    stepFramesSideBySide(buffers, count, frames, [&](FloatX4& low, FloatX4& high) {
        low = p.step(pole, low);
        high = q.step(pole, high);
    });
    // The loop advanced only the copies; without this, store would write back the old history.
    lanes.r[0] = p;
    lanes.r[1] = q;
    lanes.store(blockers, count);
}

void DcBlockerLanes::load(StereoDcBlocker* const* blockers, int count) {
    // With count 3, k = 3 loads blocker 0 again, so count must be at least 1.
    for (int k = 0; k < kDcBlockersSideBySide; ++k) move(*blockers[k < count ? k : 0], k, true);
}

void DcBlockerLanes::store(StereoDcBlocker* const* blockers, int count) {
    // Stops at count because the repeated lanes have no record of their own.
    for (int k = 0; k < count; ++k) move(*blockers[k], k, false);
}

}  // namespace vesperine
