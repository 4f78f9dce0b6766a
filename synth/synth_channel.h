// One of the synthesizer's 16 channels: its effect chain and its sends into the buses.
#pragma once

#include "synth/fx/bass_boost.h"
#include "synth/fx/compressor.h"
#include "synth/fx/mod_delay.h"
#include "synth/param_layout.h"
#include "synth/units/dc_blocker.h"
#include "synth/units/distortion.h"

#include <cstdint>

namespace vesperine {

// The instance's block buses a channel reads and feeds.
struct ChannelBuses {
    float* mainMix;     // interleaved stereo
    float* reverbSend;  // mono
    float* delaySend;   // mono
    float* aux1;        // interleaved stereo
    float* aux2;
};

inline constexpr int kChannelDelayLength = 2048;  // the chorus lines at 44100 Hz
inline constexpr uint32_t kChannelDelayCapacity = ModDelay::lineCapacity(kChannelDelayLength);

struct SynthChannel {
    // At set-up, before reset: the units that hold times learn the rate, and the chorus its two
    // lines of kChannelDelayCapacity floats, which the owner keeps.
    void setRate(const RateConstants& rate, float* chorusLeft, float* chorusRight);
    // The chain starts afresh: every unit's state cleared, the compressor set up anew.
    void reset();
    // From the channel's ChannelParams, every block.
    void setParams(const ChannelParams& p, const RateConstants& rate);
    // Runs the chain on the channel's mix (interleaved stereo, in place) and distributes it.
    // scratch: 2 n floats for the compressor's detector.
    void render(float* mix, int n, const ChannelBuses& buses, float* scratch) {
        if (process(mix, n, buses.aux1, buses.aux2, scratch)) send(mix, n, buses);
    }
    // The first half of render: the aux receives and the chain, in place. False when a unit
    // diverged: the chain started afresh, the block is silent and sends nothing.
    bool process(float* mix, int n, const float* aux1, const float* aux2, float* scratch);
    // The chain after the second DC blocker.
    bool processEnd(float* x, int n);
    // The second half: the chain's output into the buses.
    void send(const float* mix, int n, const ChannelBuses& buses) const;
    // True when the chain reads the aux buses, and so must wait for the lower channels' sends.
    bool receivesAux() const { return aux1ReceiveGain != 0.0f || aux2ReceiveGain != 0.0f; }
    // The same for the chain that setParams would set up from `p`.
    static bool receivesAux(const ChannelParams& p) {
        return receiveGain(p[kChannelAux1Receive]) != 0.0f || receiveGain(p[kChannelAux2Receive]) != 0.0f;
    }
    // An aux receive's gain from its parameter, 0..128.
    static float receiveGain(float param) { return param * (1.0f / 128.0f); }

    // The chain for up to kDcBlockersSideBySide channels that receive nothing, each on its own
    // mix, their DC blockers and bass boosts side by side; sounds[k] is what process returns
    // for channel k.
    static void processSideBySide(SynthChannel* const* channels, float* const* mixes, int count,
                                  int n, float* scratch, bool* sounds);

    float volumeGain;
    float reverbSendGain;
    float delaySendGain;
    float aux1SendGain;
    float aux2SendGain;
    float aux1ReceiveGain;
    float aux2ReceiveGain;
    int32_t fxOrder;  // 0: distortion before chorus
    float dcPole;     // the rate's, for both DC blockers (setRate)
    StereoDcBlocker inputDcBlocker;
    BassBoost bassBoost;
    Distortion distortion;
    StereoDcBlocker secondDcBlocker;
    ModDelay chorus;
    Compressor compressor;
};

}  // namespace vesperine
