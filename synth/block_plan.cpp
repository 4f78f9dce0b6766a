// The plan of a block: lane groups in sort-key order, each channel's voices and the channels
// that may run apart from the others.
#include "synth/block_plan.h"

#include <algorithm>

namespace vesperine {

namespace {

// The sort key of an owned voice: its lane key and, for a voice that reads an aux bus, its
// owner above that and a flag above everything, which puts it after every voice that does not.
constexpr int kOwnerShift = kLaneKeyBits;
constexpr int kOwnerBits = 4;
constexpr int kAuxShift = kOwnerShift + kOwnerBits;
static_assert(kChannelCount <= 1 << kOwnerBits);

constexpr uint64_t kLaneKeyMask = (1ull << kLaneKeyBits) - 1;
constexpr uint64_t kOwnerMask = ((1ull << kOwnerBits) - 1) << kOwnerShift;
constexpr uint64_t kAuxMask = 1ull << kAuxShift;
static_assert((kLaneKeyMask & kOwnerMask) == 0 && ((kLaneKeyMask | kOwnerMask) & kAuxMask) == 0,
              "the lane key, the owner and the aux flag must not overlap");
static_assert(((kLaneKeyMask | kOwnerMask | kAuxMask) >> 32) == 0, "the sort key must fit 32 bits");

uint32_t sortKey(uint32_t laneKey, int owner, bool readsAux) {
    if (!readsAux) return laneKey;
    return static_cast<uint32_t>(kAuxMask) | (static_cast<uint32_t>(owner) << kOwnerShift) | laneKey;
}

}  // namespace

void planBlock(const BlockPlanInputs& in, BlockPlan& plan) {
    uint32_t keys[kVoiceCount];
    bool hasAuxReader[kChannelCount] = {};
    int count = 0;
    std::fill(plan.channelVoiceCount, plan.channelVoiceCount + kChannelCount, 0);
    for (int v = 0; v < kVoiceCount; ++v) {
        const int owner = in.owner[v];
        if (owner < 0) continue;
        plan.channelVoices[owner][plan.channelVoiceCount[owner]++] = static_cast<uint8_t>(v);
        hasAuxReader[owner] = hasAuxReader[owner] || in.readsAux[v];
        const uint32_t key = sortKey(in.laneKey[v], owner, in.readsAux[v]);
        // Insertion, after the equal keys: voices of one key stay in voice order.
        int at = count++;
        for (; at > 0 && keys[at - 1] > key; --at) {
            keys[at] = keys[at - 1];
            plan.sortedVoices[at] = plan.sortedVoices[at - 1];
        }
        keys[at] = key;
        plan.sortedVoices[at] = static_cast<uint8_t>(v);
    }

    plan.voiceCount = count;
    plan.groupCount = 0;
    plan.earlyGroups = 0;
    for (int i = 0; i < count;) {
        int end = i + 1;
        while (end < count && end - i < in.laneWidth && keys[end] == keys[i]) ++end;
        const bool late = (keys[i] & kAuxMask) != 0;
        plan.groups[plan.groupCount++] = {i, end - i, late ? in.owner[plan.sortedVoices[i]] : -1};
        if (!late) plan.earlyGroups = plan.groupCount;
        i = end;
    }

    plan.independentCount = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        if (plan.channelVoiceCount[c] == 0 || in.receivesAux[c] || hasAuxReader[c]) continue;
        plan.independentChannels[plan.independentCount++] = static_cast<uint8_t>(c);
    }
}

}  // namespace vesperine
