// One of the synthesizer's 64 voices: three oscillators, two filters, distortion, DC blocker,
// two envelopes and two LFOs, rendered with a gain ramp and equal-power pan.
#include "synth/voice.h"

#include "synth/lane_key.h"
#include "synth/units/synth_math.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

namespace vesperine {

namespace {
constexpr float kInv128 = 1.0f / 128.0f;
}

void Voice::init(const SeedSource& seeds) {
    for (int i = 0; i < 3; ++i) oscillators[i].init(i);
    reset(seeds);
}

void Voice::reset(const SeedSource& seeds) {
    for (Oscillator& o : oscillators) o.reset();
    envelope1.reset();
    envelope2.reset();
    filter1.reset();
    filter2.reset();
    lfo1.reset(seeds());
    lfo2.reset(seeds());
    distortion.reset();
    dcBlocker.reset();
}

void Voice::setParams(const VoiceParams& p, const RateConstants& rate) {
    dcPole = rate.dcPole;
    blockLengthInv = rate.blockLengthInv;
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
    oscillators[0].setParams(paramsOf<kOscillatorParams[0]>(p), rate);
    oscillators[1].setParams(paramsOf<kOscillatorParams[1]>(p), rate);
    oscillators[2].setParams(paramsOf<kOscillatorParams[2]>(p), rate);
    envelope1.setParams(paramsOf<kEnvelope1Params>(p));
    envelope2.setParams(paramsOf<kEnvelope2Params>(p));
    filter1.setParams(paramsOf<kFilter1Params>(p), rate);
    filter2.setParams(paramsOf<kFilter2Params>(p), rate);
    lfo1.setParams(paramsOf<kLfo1Params>(p));
    lfo2.setParams(paramsOf<kLfo2Params>(p));
    distortion.setParams(paramsOf<kVoiceDistortionParams>(p), rate);
}

void Voice::noteOn(int newNote, int newVelocity, const RateConstants& rate) {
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
    for (Oscillator& o : oscillators) o.updatePitch(rate);
    lfo1.noteOn();
    lfo2.noteOn();
    dcBlocker.reset();
}

void Voice::tick() {
    envelope1.tick(gate != 0);
    envelope2.tick(gate != 0);
    lfo1.tick();
    lfo2.tick();
    gainStep = (envelope1.output * kInv128 - gain) * blockLengthInv;
}

void Voice::restartSignalChain() {
    for (Oscillator& o : oscillators) o.reset();
    filter1.reset();
    filter2.reset();
    distortion.reset();
    dcBlocker.reset();
}

bool Voice::readsAux() const {
    for (const Oscillator& o : oscillators)
        if ((o.waveform & 7) >= 6) return true;
    return false;
}

uint32_t Voice::laneKey() const {
    static_assert(sizeof(oscillators) / sizeof(oscillators[0]) == kLaneKeyOscillators);
    uint32_t key = 0;
    for (const Oscillator& o : oscillators) {
        key = appendLaneKeyField(key, static_cast<uint32_t>(o.ringMod), kLaneKeyRingBits);
        key = appendLaneKeyField(key, static_cast<uint32_t>(o.waveform), kLaneKeyWaveformBits);
    }
    const uint32_t routing = filterRouting == 0 ? 0u : filterRouting == 2 ? 1u : 2u;
    key = appendLaneKeyField(key, routing, kLaneKeyRoutingBits);
    key = appendLaneKeyField(key, static_cast<uint32_t>(filter1.mode), kLaneKeyFilterModeBits);
    key = appendLaneKeyField(key, routing != 0 ? static_cast<uint32_t>(filter2.mode) : 0u, kLaneKeyFilterModeBits);
    const uint32_t distortionMode = static_cast<uint32_t>(distortion.mode & 15);
    key = appendLaneKeyField(key, distortionMode, kLaneKeyDistortionModeBits);
    const uint32_t distortionFilter = distortionMode >= 5 ? static_cast<uint32_t>(distortion.filterA.mode) : 0u;
    return appendLaneKeyField(key, distortionFilter, kLaneKeyDistortionFilterBits);
}

namespace {

// Frame i of every voice of a group: lane k's left and right into outputs[k]. Lanes at or past
// the count belong to no voice. Four lanes at a time: two shuffles pair each voice's left and
// right, and each voice's frame is one 8-byte store.
inline void writeFrame(float l, float r, int, float* const* outputs, int i) {
    outputs[0][2 * i] = l;
    outputs[0][2 * i + 1] = r;
}

template <LaneVector F>
inline void writeFrame(F l, F r, int count, float* const* outputs, int i) {
    constexpr int kParts = Lane<F>::width / 4;
    FloatX4 left[kParts], right[kParts];
    std::memcpy(left, &l, sizeof l);
    std::memcpy(right, &r, sizeof r);
    for (int p = 0; p < kParts; ++p) {
        const FramePair low = std::bit_cast<FramePair>(__builtin_shufflevector(left[p], right[p], 0, 4, 1, 5));
        const FramePair high = std::bit_cast<FramePair>(__builtin_shufflevector(left[p], right[p], 2, 6, 3, 7));
        const double frames[4] = {low[0], low[1], high[0], high[1]};
        for (int k = 0; k < 4 && 4 * p + k < count; ++k)
            std::memcpy(outputs[4 * p + k] + 2 * i, &frames[k], sizeof(double));
    }
}

// The voice's own values that the lane render reads, one voice per lane.
template <class F>
struct VoiceLevels {
    // Each lane value with the voice field it holds.
    template <class Visit>
    void fields(Voice& v, Visit visit) {
        visit(filter1Gain, v.filter1Gain);
        visit(filter2Gain, v.filter2Gain);
        visit(gain, v.gain);
        visit(gainStep, v.gainStep);
        visit(leftGain, v.leftGain);
        visit(rightGain, v.rightGain);
    }
    // Lane i from (in) or back to (!in) a voice.
    void move(Voice& v, int i, bool in) { moveFields(*this, v, i, in); }

    F filter1Gain, filter2Gain, gain, gainStep, leftGain, rightGain;
};

// The stages with conditions run on kHalves parts of the lanes, each a vector of type H.
template <class F, class H>
inline void renderLanes(Voice* const* voices, int count, int n, VoiceScratch<F>& scratch,
                        const float* aux1, const float* aux2, float* const* outputs) {
    constexpr int kHalves = Lane<F>::width / Lane<H>::width;
    constexpr int kHalfWidth = Lane<H>::width;
    constexpr int kWidth = Lane<F>::width;
    const Voice& lead = *voices[0];
    OscillatorLanes<H> oscillators[kHalves][3];
    DistortionLanes<H> distortion[kHalves];
    FilterLanes<F> filter1, filter2, distortionFilter;
    DcPost<F> dc;
    dc.pole = lead.dcPole;
    VoiceLevels<F> levels;
    // Lanes without a voice compute a copy of the first one and are never stored. The levels
    // go back to the voices after the gain ramp.
    auto moveUnits = [&](bool in) {
        for (int k = 0; k < kWidth; ++k) {
            if (!in && k >= count) break;
            Voice& v = *voices[k < count ? k : 0];
            const int h = k / kHalfWidth, lane = k % kHalfWidth;
            for (int o = 0; o < 3; ++o) oscillators[h][o].move(v.oscillators[o], lane, in);
            distortion[h].move(v.distortion, lane, in);
            filter1.move(v.filter1, k, in);
            filter2.move(v.filter2, k, in);
            distortionFilter.move(v.distortion.filterA, k, in);
            dc.move(v.dcBlocker, k, in);
            if (in) levels.move(v, k, in);
        }
    };
    moveUnits(true);

    // The stages with conditions run on each half; a half's samples are every kHalves-th
    // element of the buffer seen as halves.
    F* a = scratch.a;
    H* halves = reinterpret_cast<H*>(a);
    std::fill(a, a + n, splat<F>(0.0f));
    for (int h = 0; h < kHalves; ++h)
        for (int o = 0; o < 3; ++o)
            oscillators[h][o].render(lead.oscillators[o].waveform,
                                     (lead.oscillators[o].ringMod & 1) != 0, halves + h, n,
                                     kHalves, aux1, aux2);
    // The last stage that changes the signal runs the DC blocker as its post-step, so that the
    // two recursions overlap; when none does, the blocker runs alone.
    const int distortionMode = lead.distortion.mode & 15;
    const bool distortionFilters = distortionMode >= 5;
    const bool distortionPasses =
        distortionMode == 0 || (distortionFilters && (lead.distortion.filterA.mode & 7) == 0);
    bool blocked = false;
    auto runFilter = [&](FilterLanes<F>& f, int mode, const F* in, F* out, bool last) {
        if ((mode & 7) == 0) {
            if (in != out) std::copy(in, in + n, out);
        } else if (last) {
            dc = f.render(mode, in, out, n, 1, dc);
            blocked = true;
        } else {
            f.render(mode, in, out, n, 1);
        }
    };
    if (lead.filterRouting == 0) {
        runFilter(filter1, lead.filter1.mode, a, a, distortionPasses);
    } else if (lead.filterRouting == 2) {
        F* b = scratch.b;
        runFilter(filter2, lead.filter2.mode, a, b, false);
        runFilter(filter1, lead.filter1.mode, a, a, false);
        const F g1 = levels.filter1Gain, g2 = levels.filter2Gain;
        auto mix = [&](auto post) {
            for (int i = 0; i < n; ++i) a[i] = post(a[i] * g1 + b[i] * g2);
            return post;
        };
        if (distortionPasses) {
            dc = mix(dc);
            blocked = true;
        } else {
            mix(NoPost{});
        }
    } else {
        const bool secondPasses = (lead.filter2.mode & 7) == 0;
        runFilter(filter1, lead.filter1.mode, a, a, distortionPasses && secondPasses);
        runFilter(filter2, lead.filter2.mode, a, a, distortionPasses);
    }
    if (distortionFilters) {
        runFilter(distortionFilter, lead.distortion.filterA.mode, a, a, true);
    } else if constexpr (kHalves == 1) {
        if (distortionMode != 0) {
            dc = distortion[0].render(distortionMode, a, n, 1, dc);
            blocked = true;
        }
    } else {
        for (int h = 0; h < kHalves; ++h) distortion[h].render(distortionMode, halves + h, n, kHalves);
    }
    if (!blocked) dcBlock(lead.dcPole, dc.lastIn, dc.lastOut, a, a, n);
    moveUnits(false);

    // A diverged unit: start the voice's signal chain afresh and sound nothing this block; the
    // envelopes and LFOs run on, so the note continues and ends as it would.
    const F probe = finiteProbe(a, n);
    for (int k = 0; k < count; ++k) {
        if (getLane(probe, k) == 0.0f) continue;
        voices[k]->restartSignalChain();
        for (int i = 0; i < n; ++i) setLane(a[i], k, 0.0f);
    }

    F g = levels.gain;
    const F step = levels.gainStep, left = levels.leftGain, right = levels.rightGain;
    for (int i = 0; i < n; ++i) {
        const F y = a[i] * g;
        g = g + step;
        writeFrame(y * left + denormGuard, y * right + denormGuard, count, outputs, i);
    }
    levels.gain = g;
    for (int k = 0; k < count; ++k) levels.move(*voices[k], k, false);
}

}  // namespace

template <class F>
void renderVoiceLanes(Voice* const* voices, int count, int n, VoiceScratch<F>& scratch,
                      const float* aux1, const float* aux2, float* const* outputs) {
    renderLanes<F, typename VoiceHalves<F>::Half>(voices, count, n, scratch, aux1, aux2, outputs);
}

#if VESPERINE_AVX2_LANES
// The whole chain is inlined into these functions, so all of it is compiled for AVX2 (FMA stays
// off, as everywhere); eight lanes run every stage in one register.
#define VESPERINE_AVX2_RENDER(F)                                                               \
    [[gnu::target("avx2"), gnu::flatten]] void renderVoiceLanesAvx2(                          \
            Voice* const* voices, int count, int n, VoiceScratch<F>& scratch, const float* aux1, \
            const float* aux2, float* const* outputs) {                                          \
        renderLanes<F, F>(voices, count, n, scratch, aux1, aux2, outputs);                       \
    }
VESPERINE_AVX2_RENDER(float)
VESPERINE_AVX2_RENDER(FloatX4)
VESPERINE_AVX2_RENDER(FloatX8)
#undef VESPERINE_AVX2_RENDER
#endif

template void renderVoiceLanes<float>(Voice* const*, int, int, VoiceScratch<float>&, const float*,
                                      const float*, float* const*);
template void renderVoiceLanes<FloatX4>(Voice* const*, int, int, VoiceScratch<FloatX4>&,
                                        const float*, const float*, float* const*);
template void renderVoiceLanes<FloatX8>(Voice* const*, int, int, VoiceScratch<FloatX8>&,
                                        const float*, const float*, float* const*);

}  // namespace vesperine
