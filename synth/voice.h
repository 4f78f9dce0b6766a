// One of the synthesizer's 64 voices: three oscillators, two filters, distortion, DC blocker,
// two envelopes and two LFOs, rendered with a gain ramp and equal-power pan.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/dc_blocker.h"
#include "synth/units/distortion.h"
#include "synth/units/envelope.h"
#include "synth/units/filter.h"
#include "synth/units/lfo.h"
#include "synth/units/oscillator.h"

#include <cstdint>

namespace vesperine {

// The instance's buffers a voice renders through, for one block.
struct VoiceBuses {
    float* a;            // mono scratch A
    float* b;            // mono scratch B (parallel filter routing)
    const float* aux1;   // aux buses as the lower channels left them, interleaved stereo
    const float* aux2;
};

struct Voice {
    // Everything at synthesizer set-up: the oscillators learn their slots; then reset.
    void init();
    // Every unit's state back to its start (coefficients stay); note, velocity, gate, gain
    // and pan are kept.
    void reset();
    // From the voice's VoiceParams, once per block and at allocation.
    void setParams(const VoiceParams& p);
    void noteOn(int note, int velocity);
    void release() { gate = 0; }
    void tick();
    // Adds n frames into the channel's interleaved stereo mix.
    void render(float* channelMix, int n, const VoiceBuses& buses);
    bool ended() const { return envelope1.stage == Envelope::kOff; }

    // Modulation sources of the patch's entries.
    float envelope1Output() const { return envelope1.output; }
    float envelope2Output() const { return envelope2.output; }
    float lfo1Output() const { return lfo1.output; }
    float lfo2Output() const { return lfo2.output; }

    int32_t note;
    float velocity;
    int32_t gate;
    float gain;             // ramps towards envelope 1's output / 128 within each block
    float gainStep;
    float transpose;        // semitones
    int32_t filterRouting;  // 0 filter 1 only, 2 parallel, otherwise serial
    float leftGain, rightGain;
    float filter1Gain, filter2Gain;
    int32_t retriggerMode;  // 0 nothing, 2 the whole voice, otherwise oscillator phases
    Oscillator oscillators[3];
    Filter filter1, filter2;
    Envelope envelope1, envelope2;
    Lfo lfo1, lfo2;
    Distortion distortion;
    DcBlocker dcBlocker;
};

}  // namespace vesperine
