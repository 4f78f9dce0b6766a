// One of the synthesizer's 64 voices: plays one note through its oscillators, filters and envelopes.
#pragma once

#include <cstdint>

namespace vesperine {

struct Voice {
    void reset();
    void setParams(const float* p);
    void noteOn(int note, int velocity);
    void release();
    void tick();
    // Adds n frames into the channel's interleaved stereo mix.
    void render(float* channelMix, int n);
    bool ended() const { return envelope1Stage == 0; }

    // Modulation sources of the patch's entries.
    float envelope1Output() const { return envelope1Out; }
    float envelope2Output() const { return envelope2Out; }
    float lfo1Output() const { return lfo1Out; }
    float lfo2Output() const { return lfo2Out; }

    int32_t note;
    float velocity;
    int32_t gate;
    float gain;
    float gainStep;
    float transpose;
    int32_t filterRouting;
    float leftGain, rightGain;
    float filter1Gain, filter2Gain;
    int32_t retriggerMode;
    // Stand-ins for the units' state until they are wired in.
    int32_t envelope1Stage;
    float envelope1Out, envelope2Out, lfo1Out, lfo2Out;
};

}  // namespace vesperine
