// Which channel owns each of the 64 voices, in what order they were taken, and the choice of a
// voice for a new note.
#pragma once

#include "synth/voice.h"

#include <cstdint>

namespace vesperine {

inline constexpr int kVoiceCount = 64;
inline constexpr int kChannelCount = 16;

struct VoiceAllocator {
    // Every voice free, the counter at 0, voice 0 the last voice of every channel.
    void init();
    // The voice for a new note on a channel that may own `polyphony` voices: below that, a free
    // voice or else the oldest of all; at it, the oldest of the channel's own. Released voices
    // (gate off) are taken before held ones; the oldest has the smallest stamp.
    int choose(int channel, int polyphony, const Voice (&voices)[kVoiceCount]) const;
    // The channel owns the voice from now on, and it becomes the channel's last voice.
    void take(int voice, int channel);
    void release(int voice) { owner[voice] = -1; }
    bool owns(int channel, int voice) const { return owner[voice] == channel; }
    bool isFree(int voice) const { return owner[voice] < 0; }
    bool ownsAny(int channel) const;
    // Voices owned per channel, and in all at index 16.
    void count(int counts[kChannelCount + 1]) const;

    int32_t owner[kVoiceCount];      // channel, or -1 when free
    uint32_t stamp[kVoiceCount];     // the counter's value when the voice was taken
    int32_t lastVoice[kChannelCount];
    uint32_t counter;
};

}  // namespace vesperine
