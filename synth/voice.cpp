// One of the synthesizer's 64 voices: three oscillators, two filters, distortion, DC blocker,
// two envelopes and two LFOs, rendered with a gain ramp and equal-power pan.
#include "synth/voice.h"

#include "synth/units/synth_math.h"

#include <algorithm>
#include <cmath>

namespace vesperine {

namespace {
constexpr float kInv128 = 1.0f / 128.0f;
}

void Voice::init() {
    for (int i = 0; i < 3; ++i) oscillators[i].init(i);
    reset();
}

void Voice::reset() {
    for (Oscillator& o : oscillators) o.reset();
    envelope1.reset();
    envelope2.reset();
    filter1.reset();
    filter2.reset();
    lfo1.reset();
    lfo2.reset();
    distortion.reset();
    dcBlocker.reset();
}

void Voice::setParams(const VoiceParams& p) {
    transpose = p[kVoiceTranspose] - 64.0f;
    for (Oscillator& o : oscillators) o.note = static_cast<float>(note) + transpose;
    filterRouting = roundToInt(p[kVoiceFilterRouting]);
    retriggerMode = roundToInt(p[kVoiceRetriggerMode]);
    const float x = p[kVoicePan] * kInv128;
    leftGain = std::sqrt(1.0f - x);
    rightGain = std::sqrt(x);
    const float balance = p[kVoiceFilterBalance];
    const float m = (balance - 64.0f) * (1.0f / 64.0f);
    if (roundToInt(balance - 64.0f) >= 0) {
        filter1Gain = 1.0f - m;
        filter2Gain = 1.0f;
    } else {
        filter1Gain = 1.0f;
        filter2Gain = 1.0f + m;
    }
    oscillators[0].setParams(paramsOf<kOscillatorParams[0]>(p));
    oscillators[1].setParams(paramsOf<kOscillatorParams[1]>(p));
    oscillators[2].setParams(paramsOf<kOscillatorParams[2]>(p));
    envelope1.setParams(paramsOf<kEnvelope1Params>(p));
    envelope2.setParams(paramsOf<kEnvelope2Params>(p));
    filter1.setParams(paramsOf<kFilter1Params>(p));
    filter2.setParams(paramsOf<kFilter2Params>(p));
    lfo1.setParams(paramsOf<kLfo1Params>(p));
    lfo2.setParams(paramsOf<kLfo2Params>(p));
    distortion.setParams(paramsOf<kVoiceDistortionParams>(p));
}

void Voice::noteOn(int newNote, int newVelocity) {
    note = newNote;
    for (Oscillator& o : oscillators) o.note = static_cast<float>(note) + transpose;
    velocity = static_cast<float>(newVelocity);
    gate = 1;
    envelope1.stage = Envelope::kAttack;
    envelope2.stage = Envelope::kAttack;
    if (retriggerMode != 0)
        for (Oscillator& o : oscillators) o.phase = 0;
    if (retriggerMode == 2) {
        envelope1.level = 0.0f;
        envelope2.level = 0.0f;
        gain = 0.0f;
        for (Oscillator& o : oscillators) o.reset();
        filter1.reset();
        filter2.reset();
        distortion.reset();
    }
    for (Oscillator& o : oscillators) o.updatePitch();
    lfo1.noteOn();
    lfo2.noteOn();
    dcBlocker.reset();
}

void Voice::tick() {
    envelope1.tick(gate != 0);
    envelope2.tick(gate != 0);
    lfo1.tick();
    lfo2.tick();
    gainStep = (envelope1.output * kInv128 - gain) * rate.blockLengthInv;
}

void Voice::render(float* channelMix, int n, const VoiceBuses& buses) {
    float* a = buses.a;
    std::fill(a, a + n, 0.0f);
    for (Oscillator& o : oscillators) o.render(a, n, buses.aux1, buses.aux2);

    if (filterRouting == 0) {
        filter1.render(a, a, n);
    } else if (filterRouting == 2) {
        float* b = buses.b;
        filter2.render(a, b, n);
        filter1.render(a, a, n);
        const float g1 = filter1Gain, g2 = filter2Gain;
        for (int i = 0; i < n; ++i) a[i] = a[i] * g1 + b[i] * g2;
    } else {
        filter1.render(a, a, n);
        filter2.render(a, a, n);
    }
    distortion.render(a, a, n);
    dcBlocker.render(a, a, n);
    if (!allFinite(a, n)) {
        // A diverged unit: start the signal chain afresh and sound nothing this block; the
        // envelopes and LFOs run on, so the note continues and ends as it would.
        for (Oscillator& o : oscillators) o.reset();
        filter1.reset();
        filter2.reset();
        distortion.reset();
        dcBlocker.reset();
        std::fill(a, a + n, 0.0f);
    }

    float g = gain;
    const float step = gainStep, left = leftGain, right = rightGain;
    for (int i = 0; i < n; ++i) {
        const float y = a[i] * g;
        g = g + step;
        channelMix[2 * i] += y * left + denormGuard;
        channelMix[2 * i + 1] += y * right + denormGuard;
    }
    gain = g;
}

}  // namespace vesperine
