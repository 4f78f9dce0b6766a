// One of the synthesizer's 16 channels: its effect chain and its sends into the buses.
#include "synth/synth_channel.h"

#include "synth/units/synth_math.h"

#include <algorithm>

namespace vesperine {

namespace {

constexpr float kSixTenths = 0.6f;
constexpr float kInv128 = 1.0f / 128.0f;

void addScaled(float* to, const float* from, float gain, int count) {
    for (int i = 0; i < count; ++i) to[i] += from[i] * gain;
}

// Left plus right, scaled, into a mono bus.
void sendMono(float* bus, const float* stereo, float gain, int n) {
    for (int i = 0; i < n; ++i) bus[i] += (stereo[2 * i] + stereo[2 * i + 1]) * gain;
}

// Between its two DC blockers only the bass boost can change the channel's signal: the
// compressor is off, and neither distortion nor chorus runs before the second blocker.
bool onlyBoostBetweenBlockers(const SynthChannel& c) {
    return (c.compressor.mode & 4) != 0 && (c.distortion.mode & 15) == 0 &&
           (c.fxOrder == 0 || c.chorus.idle());
}

// For channels that pass that test: both blockers and the bass boost, for up to four channels
// at once, in one loop, so that the three recursions overlap. Each lane performs what its unit
// alone would; a boost that is off passes its input. Blockers and boosts share one lane layout.
static_assert(kBassBoostsSideBySide == kDcBlockersSideBySide);
void renderBlockersAndBoosts(SynthChannel* const* channels, float* const* mixes, int count, int n) {
    StereoDcBlocker* first[kDcBlockersSideBySide] = {};
    StereoDcBlocker* second[kDcBlockersSideBySide] = {};
    BassBoost* boosts[kDcBlockersSideBySide] = {};
    for (int k = 0; k < count; ++k) {
        first[k] = &channels[k]->inputDcBlocker;
        second[k] = &channels[k]->secondDcBlocker;
        boosts[k] = &channels[k]->bassBoost;
    }
    DcBlockerLanes in, out;  // the input and the second blockers
    in.load(first, count);
    out.load(second, count);
    BassBoostLanes boost;
    boost.load(boosts, count);
    const float pole = channels[0]->dcPole;
    // Held in registers by the loop: the low and high register of each unit.
    DcBlockerLanes::Register inLow = in.r[0], inHigh = in.r[1], outLow = out.r[0], outHigh = out.r[1];
    BassBoostLanes::Register boostLow = boost.r[0], boostHigh = boost.r[1];
    auto run = [&]<bool AnyBoost>() {
        stepFramesSideBySide(mixes, count, n, [&](FloatX4& low, FloatX4& high) {
            low = inLow.step(pole, low);
            high = inHigh.step(pole, high);
            if constexpr (AnyBoost) {
                low = boostLow.stepWhereOn(low);
                high = boostHigh.stepWhereOn(high);
            }
            low = outLow.step(pole, low);
            high = outHigh.step(pole, high);
        });
    };
    if (std::any_of(boosts, boosts + count, [](const BassBoost* b) { return b->enabled != 0; }))
        run.template operator()<true>();
    else
        run.template operator()<false>();
    in.r[0] = inLow;
    in.r[1] = inHigh;
    out.r[0] = outLow;
    out.r[1] = outHigh;
    boost.r[0] = boostLow;
    boost.r[1] = boostHigh;
    in.store(first, count);
    out.store(second, count);
    boost.store(boosts, count);
}

}  // namespace

void SynthChannel::reset() {
    distortion.reset();
    chorus.reset();
    compressor.init();
    bassBoost.reset();
    inputDcBlocker.reset();
    secondDcBlocker.reset();
}

void SynthChannel::setRate(const RateConstants& rate, float* chorusLeft, float* chorusRight) {
    dcPole = rate.dcPole;
    chorus.setLines(chorusLeft, chorusRight, kChannelDelayLength, rate);
    compressor.setRate(rate);
}

void SynthChannel::setParams(const ChannelParams& p, const RateConstants& rate) {
    volumeGain = p[kChannelVolume] * kInv128 * kSixTenths;
    reverbSendGain = p[kChannelReverbSend] * kInv128 * kSixTenths * volumeGain;
    delaySendGain = p[kChannelDelaySend] * kInv128 * kSixTenths * volumeGain;
    aux1SendGain = p[kChannelAux1Send] * kInv128 * kSixTenths;
    aux2SendGain = p[kChannelAux2Send] * kInv128 * kSixTenths;
    aux1ReceiveGain = receiveGain(p[kChannelAux1Receive]);
    aux2ReceiveGain = receiveGain(p[kChannelAux2Receive]);
    fxOrder = roundToInt(p[kChannelFxOrder]);
    distortion.setParams(paramsOf<kChannelDistortionParams>(p), rate);
    chorus.setParams(paramsOf<kChorusParams>(p), rate);
    compressor.setParams(paramsOf<kChannelCompressorParams>(p), rate);
    bassBoost.setParams(paramsOf<kBassBoostParams>(p), rate);
}

bool SynthChannel::process(float* x, int n, const float* aux1, const float* aux2, float* scratch) {
    if (aux1ReceiveGain != 0.0f) addScaled(x, aux1, aux1ReceiveGain, 2 * n);
    if (aux2ReceiveGain != 0.0f) addScaled(x, aux2, aux2ReceiveGain, 2 * n);
    SynthChannel* self = this;
    bool sounds = false;
    processSideBySide(&self, &x, 1, n, scratch, &sounds);
    return sounds;
}

// The chorus after the second DC blocker when fx order is 0, and the check for a diverged unit.
bool SynthChannel::processEnd(float* x, int n) {
    if (fxOrder == 0) chorus.render(x, n);
    if (!allFinite(x, 2 * n)) {
        // A diverged unit: the chain starts afresh and the channel is silent for this block.
        reset();
        std::fill(x, x + 2 * n, 0.0f);
        return false;
    }
    return true;
}

void SynthChannel::processSideBySide(SynthChannel* const* channels, float* const* mixes,
                                     int count, int n, float* scratch, bool* sounds) {
    if (std::all_of(channels, channels + count,
                    [](const SynthChannel* c) { return onlyBoostBetweenBlockers(*c); })) {
        renderBlockersAndBoosts(channels, mixes, count, n);
        for (int k = 0; k < count; ++k) sounds[k] = channels[k]->processEnd(mixes[k], n);
        return;
    }
    StereoDcBlocker* blockers[kDcBlockersSideBySide] = {};
    for (int k = 0; k < count; ++k) blockers[k] = &channels[k]->inputDcBlocker;
    const float pole = channels[0]->dcPole;
    renderDcBlockers(blockers, mixes, count, n, pole);
    for (int k = 0; k < count; ++k) channels[k]->compressor.render(mixes[k], n, scratch);
    BassBoost* boosts[kBassBoostsSideBySide] = {};
    float* boosted[kBassBoostsSideBySide] = {};
    int boostCount = 0;
    for (int k = 0; k < count; ++k) {
        if (channels[k]->bassBoost.enabled == 0) continue;  // off: passes the mix unchanged
        boosts[boostCount] = &channels[k]->bassBoost;
        boosted[boostCount++] = mixes[k];
    }
    renderBassBoosts(boosts, boosted, boostCount, n);
    // The chorus before the distortion when fx order is not 0; after the second blocker if 0.
    for (int k = 0; k < count; ++k) {
        if (channels[k]->fxOrder != 0) channels[k]->chorus.render(mixes[k], n);
        channels[k]->distortion.renderStereo(mixes[k], n);
    }
    for (int k = 0; k < count; ++k) blockers[k] = &channels[k]->secondDcBlocker;
    renderDcBlockers(blockers, mixes, count, n, pole);
    for (int k = 0; k < count; ++k) sounds[k] = channels[k]->processEnd(mixes[k], n);
}

void SynthChannel::send(const float* x, int n, const ChannelBuses& buses) const {
    if (reverbSendGain != 0.0f) sendMono(buses.reverbSend, x, reverbSendGain, n);
    if (delaySendGain != 0.0f) sendMono(buses.delaySend, x, delaySendGain, n);
    if (aux1SendGain != 0.0f) addScaled(buses.aux1, x, aux1SendGain, 2 * n);
    if (aux2SendGain != 0.0f) addScaled(buses.aux2, x, aux2SendGain, 2 * n);
    addScaled(buses.mainMix, x, volumeGain, 2 * n);
}

}  // namespace vesperine
