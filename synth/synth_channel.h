// One of the synthesizer's 16 channels: its effect chain and its sends into the buses.
#pragma once

#include <cstdint>

namespace vesperine {

struct SynthChannel {
    void reset();
    void setParams(const float* p);

    float volumeGain;
    float reverbSendGain;
    float delaySendGain;
    float aux1SendGain;
    float aux2SendGain;
    float aux1ReceiveGain;
    float aux2ReceiveGain;
    int32_t fxOrder;
};

}  // namespace vesperine
