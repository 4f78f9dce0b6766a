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

}  // namespace

void SynthChannel::reset() {
    distortion.reset();
    chorus.reset();
    compressor.init();
    bassBoost.reset();
    inputDcBlocker.reset();
    secondDcBlocker.reset();
}

void SynthChannel::setParams(const ChannelParams& p) {
    volumeGain = p[kChannelVolume] * kInv128 * kSixTenths;
    reverbSendGain = p[kChannelReverbSend] * kInv128 * kSixTenths * volumeGain;
    delaySendGain = p[kChannelDelaySend] * kInv128 * kSixTenths * volumeGain;
    aux1SendGain = p[kChannelAux1Send] * kInv128 * kSixTenths;
    aux2SendGain = p[kChannelAux2Send] * kInv128 * kSixTenths;
    aux1ReceiveGain = p[kChannelAux1Receive] * kInv128;
    aux2ReceiveGain = p[kChannelAux2Receive] * kInv128;
    fxOrder = roundToInt(p[kChannelFxOrder]);
    distortion.setParams(paramsOf<kChannelDistortionParams>(p));
    chorus.setParams(paramsOf<kChorusParams>(p));
    compressor.setParams(paramsOf<kChannelCompressorParams>(p));
    bassBoost.setParams(paramsOf<kBassBoostParams>(p));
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

static_assert(kBassBoostsSideBySide >= kDcBlockersSideBySide);

void SynthChannel::processSideBySide(SynthChannel* const* channels, float* const* mixes,
                                     int count, int n, float* scratch, bool* sounds) {
    StereoDcBlocker* blockers[kDcBlockersSideBySide] = {};
    for (int k = 0; k < count; ++k) blockers[k] = &channels[k]->inputDcBlocker;
    renderDcBlockers(blockers, mixes, count, n);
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
    renderDcBlockers(blockers, mixes, count, n);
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
