// One of the synthesizer's 16 channels: its effect chain and its sends into the buses.
#include "synth/synth_channel.h"

#include "synth/units/synth_math.h"

namespace vesperine {

void SynthChannel::reset() {}

void SynthChannel::setParams(const float* p) {
    constexpr float kSixTenths = 0.6f;
    constexpr float kInv128 = 1.0f / 128.0f;
    volumeGain = p[0] * kInv128 * kSixTenths;
    reverbSendGain = p[5] * kInv128 * kSixTenths * volumeGain;
    delaySendGain = p[6] * kInv128 * kSixTenths * volumeGain;
    aux1SendGain = p[3] * kInv128 * kSixTenths;
    aux2SendGain = p[4] * kInv128 * kSixTenths;
    aux1ReceiveGain = p[1] * kInv128;
    aux2ReceiveGain = p[2] * kInv128;
    fxOrder = roundToInt(p[7]);
}

}  // namespace vesperine
