// One of the synthesizer's 64 voices: three oscillators, two filters, distortion, DC blocker,
// two envelopes and two LFOs, rendered with a gain ramp and equal-power pan.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/dc_blocker.h"
#include "synth/units/distortion.h"
#include "synth/units/envelope.h"
#include "synth/units/filter.h"
#include "synth/units/lanes.h"
#include "synth/units/lfo.h"
#include "synth/units/oscillator.h"
#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

struct Voice {
    // Everything at synthesizer set-up: the oscillators learn their slots; then reset.
    void init(const SeedSource& seeds);
    // Every unit's state back to its start (coefficients stay), the LFOs' random shapes seeded
    // from `seeds`; note, velocity, gate, gain and pan are kept.
    void reset(const SeedSource& seeds);
    // From the voice's VoiceParams, once per block and at allocation.
    void setParams(const VoiceParams& p, const RateConstants& rate);
    void noteOn(int note, int velocity, const RateConstants& rate);
    void release() { gate = 0; }
    void tick();
    // Rendering is renderVoiceLanes below, for one voice or several side by side.
    bool ended() const { return envelope1.stage == Envelope::kOff; }
    // Voices with equal keys take the same path through every unit (waveforms, ring flags,
    // filter modes and routing, distortion mode) and can render side by side in lanes.
    uint32_t laneKey() const;
    // True when an oscillator reads an aux bus: the voice must render at its channel's turn.
    bool readsAux() const;
    // A diverged unit: oscillators, filters, distortion and DC blocker start afresh.
    void restartSignalChain();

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
    float dcPole;           // the rate's, for the DC blocker
    float blockLengthInv;   // the rate's, for the gain ramp
    Oscillator oscillators[3];
    Filter filter1, filter2;
    Envelope envelope1, envelope2;
    Lfo lfo1, lfo2;
    Distortion distortion;
    DcBlocker dcBlocker;
};

// The two mono buffers of one voice render, one sample of every lane per element.
template <class F>
struct VoiceScratch {
    F a[kMaxBlockLength];
    F b[kMaxBlockLength];
};

// The lane type of the stages with conditions (oscillators, distortion modes 1..4): eight
// lanes run them as two halves of four.
template <class F>
struct VoiceHalves {
    using Half = F;
    static constexpr int count = 1;
};
template <>
struct VoiceHalves<FloatX8> {
    using Half = FloatX4;
    static constexpr int count = 2;
};

// Renders up to Lane<F>::width voices with equal lane keys side by side, one per lane, each
// exactly as it would render alone. outputs[k] receives voice k's n stereo frames, left and
// right each y x pan gain + denormGuard, for the caller to add into its channel's mix.
template <class F>
void renderVoiceLanes(Voice* const* voices, int count, int n, VoiceScratch<F>& scratch,
                      const float* aux1, const float* aux2, float* const* outputs);

extern template void renderVoiceLanes<float>(Voice* const*, int, int, VoiceScratch<float>&,
                                             const float*, const float*, float* const*);
extern template void renderVoiceLanes<FloatX4>(Voice* const*, int, int, VoiceScratch<FloatX4>&,
                                               const float*, const float*, float* const*);
extern template void renderVoiceLanes<FloatX8>(Voice* const*, int, int, VoiceScratch<FloatX8>&,
                                               const float*, const float*, float* const*);

// Whether renderVoiceLanesAvx2 exists in this build and the processor runs it.
#if !defined(VESPERINE_AVX2_LANES)
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VESPERINE_AVX2_LANES 1
#else
#define VESPERINE_AVX2_LANES 0
#endif
#endif
inline bool avx2LanesAvailable() {
#if VESPERINE_AVX2_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

#if VESPERINE_AVX2_LANES
// renderVoiceLanes compiled for AVX2, eight lanes in one register; the same bytes. Only where
// avx2LanesAvailable().
void renderVoiceLanesAvx2(Voice* const* voices, int count, int n, VoiceScratch<float>& scratch,
                          const float* aux1, const float* aux2, float* const* outputs);
void renderVoiceLanesAvx2(Voice* const* voices, int count, int n, VoiceScratch<FloatX4>& scratch,
                          const float* aux1, const float* aux2, float* const* outputs);
void renderVoiceLanesAvx2(Voice* const* voices, int count, int n, VoiceScratch<FloatX8>& scratch,
                          const float* aux1, const float* aux2, float* const* outputs);
#endif

}  // namespace vesperine
