// One of the synthesizer's 64 voices: plays one note through its oscillators, filters and envelopes.
#include "synth/voice.h"

namespace vesperine {

void Voice::reset() {}

void Voice::setParams(const float*) {}

void Voice::noteOn(int n, int v) {
    note = n;
    velocity = static_cast<float>(v);
    gate = 1;
    envelope1Stage = 1;
}

void Voice::release() { gate = 0; }

void Voice::tick() {}

void Voice::render(float*, int) {}

}  // namespace vesperine
