// Which channel owns each of the 64 voices, in what order they were taken, and the choice of a
// voice for a new note.
#include "synth/voice_allocator.h"

#include <algorithm>

namespace vesperine {

void VoiceAllocator::init() {
    std::fill(owner, owner + kVoiceCount, -1);
    std::fill(stamp, stamp + kVoiceCount, 0u);
    std::fill(lastVoice, lastVoice + kChannelCount, 0);
    counter = 0;
}

int VoiceAllocator::choose(int channel, int polyphony, const Voice (&voices)[kVoiceCount]) const {
    int owned = 0;
    for (int v = 0; v < kVoiceCount; ++v) owned += owner[v] == channel;
    // The oldest voice (smallest stamp) among the candidates, released ones first.
    auto oldest = [&](bool onlyChannel) {
        int released = -1, any = -1;
        for (int v = 0; v < kVoiceCount; ++v) {
            if (onlyChannel && owner[v] != channel) continue;
            if (any < 0 || stamp[v] < stamp[any]) any = v;
            if (!voices[v].gate && (released < 0 || stamp[v] < stamp[released])) released = v;
        }
        return released >= 0 ? released : any;
    };
    if (owned < polyphony) {
        for (int v = 0; v < kVoiceCount; ++v)
            if (owner[v] < 0) return v;
        return oldest(false);
    }
    return oldest(true);
}

void VoiceAllocator::take(int voice, int channel) {
    owner[voice] = channel;
    lastVoice[channel] = voice;
    stamp[voice] = counter++;
}

bool VoiceAllocator::ownsAny(int channel) const {
    for (int v = 0; v < kVoiceCount; ++v)
        if (owner[v] == channel) return true;
    return false;
}

void VoiceAllocator::count(int counts[kChannelCount + 1]) const {
    std::fill(counts, counts + kChannelCount + 1, 0);
    for (int v = 0; v < kVoiceCount; ++v) {
        if (owner[v] < 0) continue;
        ++counts[owner[v]];
        ++counts[kChannelCount];
    }
}

}  // namespace vesperine
