// The plan of a block: which voices render together in lanes, which wait for their channel's
// turn, and which channel chains may run apart from the others. A pure function of the voices'
// owners, lane keys and aux use and of the channels' aux receives.
#pragma once

#include "synth/lane_key.h"
#include "synth/voice_allocator.h"

#include <cstdint>

namespace vesperine {

// Voices that render together: sortedVoices[first .. first + count - 1] of the plan.
struct VoiceGroup {
    int32_t first;
    int32_t count;
    int32_t channel;  // the channel whose turn it waits for (aux readers), or -1
};

// What a plan is made from. Arrays of kVoiceCount (per voice) and kChannelCount (per channel).
struct BlockPlanInputs {
    const int32_t* owner;      // the owning channel, or negative for a free voice
    const uint32_t* laneKey;   // kLaneKeyBits bits; read for owned voices only
    const bool* readsAux;      // an oscillator reads an aux bus; read for owned voices only
    const bool* receivesAux;   // the channel's chain adds an aux bus into its mix
    int laneWidth;             // most voices in one group: 1 to 8
};

struct BlockPlan {
    // The owned voices sorted by lane key, the aux readers last by channel, and cut into groups
    // of equal keys. groups[0 .. earlyGroups - 1] read no aux bus: they render first, in any
    // order. The others, in channel order, render at their channel's turn.
    uint8_t sortedVoices[kVoiceCount];
    int32_t voiceCount;  // owned voices: the sorted ones
    VoiceGroup groups[kVoiceCount];
    int32_t groupCount;
    int32_t earlyGroups;
    // Each channel's voices, in voice order: the order in which they are summed.
    uint8_t channelVoices[kChannelCount][kVoiceCount];
    int32_t channelVoiceCount[kChannelCount];
    // The channels with voices whose chains depend on no other channel (no aux receive and no
    // aux-reading voice), ascending: they may run at once, in any order.
    uint8_t independentChannels[kChannelCount];
    int32_t independentCount;

    // True when some voices wait for their channel's turn.
    bool hasLateGroups() const { return earlyGroups < groupCount; }
};

void planBlock(const BlockPlanInputs& in, BlockPlan& plan);

}  // namespace vesperine
