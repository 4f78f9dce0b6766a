// The block plan: voices grouped by lane key, aux readers last by channel, each channel's
// voices in voice order, and the channels whose chains depend on no other.
#include "synth/block_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace vesperine;

namespace {

// Each test lists a few voices by hand, runs planBlock on them and compares the plan with a
// hand-written one. planOf spreads the list over the flat arrays the planner reads, and groupsOf
// turns the plan's first and count pairs back into lists that can be compared and printed. The
// first test covers how voices share lanes and the order of the groups, the second the voice list
// of each channel and the independent channels.
struct OwnedVoice {
    int voice;
    int owner;  // negative: the voice is free
    uint32_t laneKey;
    bool readsAux = false;
};

// A group as a list: its voices in lane order and the channel whose turn it waits for.
struct Group {
    std::vector<int> voices;
    int channel = -1;
    // Lane order counts: {1, 3} and {3, 1} are different groups, so the right voices in the wrong
    // order still fail.
    bool operator==(const Group&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Group.
void PrintTo(const Group& g, std::ostream* os) {
    *os << "{";
    for (int v : g.voices) *os << " " << v;
    *os << " } on " << g.channel;
}

// The plan of the listed voices (every other voice free), made in a record full of stale bytes.
BlockPlan planOf(const std::vector<OwnedVoice>& voices, int laneWidth, const std::vector<int>& receivers = {}) {
    int32_t owner[kVoiceCount];
    uint32_t laneKey[kVoiceCount];
    bool readsAux[kVoiceCount];
    bool receivesAux[kChannelCount] = {};
    for (int v = 0; v < kVoiceCount; ++v) {
        owner[v] = -1;
        laneKey[v] = 0xFFFFFFFFu;  // read for owned voices only
        // A free voice is marked as an aux reader too, so one that slipped into the plan would
        // disturb the groups and counts.
        readsAux[v] = true;
    }
    for (const OwnedVoice& v : voices) {
        owner[v.voice] = v.owner;
        laneKey[v.voice] = v.laneKey;
        readsAux[v.voice] = v.readsAux;
    }
    for (int c : receivers) receivesAux[c] = true;
    BlockPlan plan;
    // A field that planBlock leaves unset keeps this pattern instead of a lucky zero, so a
    // forgotten count can't pass as 0.
    std::memset(static_cast<void*>(&plan), 0xA5, sizeof plan);
    planBlock({owner, laneKey, readsAux, receivesAux, laneWidth}, plan);
    return plan;
}

std::vector<Group> groupsOf(const BlockPlan& plan) {
    std::vector<Group> groups;
    for (int g = 0; g < plan.groupCount; ++g) {
        Group group{{}, plan.groups[g].channel};
        for (int k = 0; k < plan.groups[g].count; ++k)
            group.voices.push_back(plan.sortedVoices[plan.groups[g].first + k]);
        groups.push_back(group);
    }
    return groups;
}

// Voices first .. first + count - 1, all of one channel and key.
std::vector<OwnedVoice> alike(int first, int count, int owner = 0, uint32_t key = 5) {
    std::vector<OwnedVoice> voices;
    for (int v = first; v < first + count; ++v) voices.push_back({v, owner, key});
    return voices;
}

std::vector<int> range(int first, int count) {
    std::vector<int> r;
    for (int v = first; v < first + count; ++v) r.push_back(v);
    return r;
}

constexpr uint32_t kWidestKey = (1u << kLaneKeyBits) - 1;

}  // namespace

TEST(BlockPlan, GroupsEqualKeysUpToTheLaneWidthAuxReadersLastByChannel) {
    struct Case {
        const char* name;
        int laneWidth;
        std::vector<OwnedVoice> voices;
        std::vector<Group> groups;  // in order; channel -1 for the early ones
    };
    // In the case with aux readers after the others, voices 5 and 2 come first, by keys 2 and 9.
    // Channel 1 follows with key 1 (voice 4) before key 7 (voice 1), and channel 3 comes last
    // although its key is 1: among aux readers the channel outranks the key.
    const Case kCases[] = {
        {"no voices", 8, {}, {}},
        {"one by one", 1, alike(0, 3), {{{0}}, {{1}}, {{2}}}},
        {"four lanes", 4, alike(0, 6), {{{0, 1, 2, 3}}, {{4, 5}}}},
        {"eight lanes", 8, alike(0, 10), {{range(0, 8)}, {{8, 9}}}},
        {"all voices alike", 8, alike(0, 64),
         {{range(0, 8)}, {range(8, 8)}, {range(16, 8)}, {range(24, 8)},
          {range(32, 8)}, {range(40, 8)}, {range(48, 8)}, {range(56, 8)}}},
        {"keys ascending, equal keys in voice order", 8,
         {{0, 0, 9}, {1, 0, 3}, {2, 0, 9}, {3, 0, 3}, {4, 0, 4}},
         {{{1, 3}}, {{4}}, {{0, 2}}}},
        {"voices of different channels share a group", 4,
         {{0, 2, 1}, {1, 5, 1}, {2, 0, 1}},
         {{{0, 1, 2}}}},
        {"free voices are left out", 4,
         {{0, 0, 5}, {1, -1, 5, true}, {2, 0, 5}, {63, 15, 5}},
         {{{0, 2, 63}}}},
        {"aux readers after the others, by channel, then by key", 8,
         {{0, 3, 1, true}, {1, 1, 7, true}, {2, 0, 9}, {3, 3, 1, true}, {4, 1, 1, true}, {5, 0, 2}},
         {{{5}}, {{2}}, {{4}, 1}, {{1}, 1}, {{0, 3}, 3}}},
        {"aux readers of different channels never share a group", 8,
         {{0, 4, 2, true}, {1, 2, 2, true}},
         {{{1}, 2}, {{0}, 4}}},
        {"aux readers of one channel fill lanes", 4,
         {{0, 6, 2, true}, {1, 6, 2, true}, {2, 6, 2, true}, {3, 6, 2, true}, {4, 6, 2, true}},
         {{{0, 1, 2, 3}, 6}, {{4}, 6}}},
        // The owner and the aux flag lie above every bit of a lane key.
        {"the widest lane key below the owner and the aux flag", 4,
         {{0, 0, kWidestKey}, {1, 0, 0, true}, {2, 15, 0, true}, {3, 1, kWidestKey, true}, {4, 2, 0, true},
          {5, 14, kWidestKey, true}},
         {{{0}}, {{1}, 0}, {{3}, 1}, {{4}, 2}, {{5}, 14}, {{2}, 15}}},
    };
    for (const Case& c : kCases) {
        const BlockPlan plan = planOf(c.voices, c.laneWidth);
        EXPECT_EQ(groupsOf(plan), c.groups) << c.name;
        int early = 0, owned = 0;
        // The expected counts come from the table itself: a negative channel marks an early group,
        // a non-negative owner a voice that must be counted.
        for (const Group& g : c.groups) early += g.channel < 0;
        for (const OwnedVoice& v : c.voices) owned += v.owner >= 0;
        EXPECT_EQ(plan.earlyGroups, early) << c.name;
        EXPECT_EQ(plan.hasLateGroups(), early < static_cast<int>(c.groups.size())) << c.name;
        EXPECT_EQ(plan.voiceCount, owned) << c.name;
    }
}

TEST(BlockPlan, ChannelsListTheirVoicesAndTheChainsThatWaitForNoOther) {
    struct Case {
        const char* name;
        std::vector<OwnedVoice> voices;
        std::vector<int> receivers;                 // channels whose chains add an aux bus
        std::map<int, std::vector<int>> channelVoices;  // the channels that own voices
        std::vector<int> independent;
    };
    std::vector<OwnedVoice> onePerChannel;
    std::map<int, std::vector<int>> onePerChannelVoices;
    for (int c = 0; c < kChannelCount; ++c) {
        // Voice numbers fall as channels rise (channel 0 owns 63, channel 1 owns 59), so an
        // independent list in voice order would come out reversed. Keys repeat every three
        // channels, and sharing a key must not make a chain wait.
        onePerChannel.push_back({63 - 4 * c, c, static_cast<uint32_t>(c % 3)});
        onePerChannelVoices[c] = {63 - 4 * c};
    }
    // By key, channel 2's voices in the second case would run 7, 10, 3, yet its list must read 3,
    // 7, 10. In the third, channel 1 waits as a receiver and channel 2 because of voice 2 alone;
    // channel 6 owns no voice and is in neither list, which leaves 0 and 4.
    const Case kCases[] = {
        {"no voices, no chains", {}, {0, 3}, {}, {}},
        {"voice order, whatever the keys", {{10, 2, 5}, {3, 2, 9}, {7, 2, 1}, {1, 0, 9}, {2, -1, 1}}, {},
         {{0, {1}}, {2, {3, 7, 10}}}, {0, 2}},
        {"aux receivers and channels with an aux-reading voice wait",
         {{0, 0, 1}, {1, 1, 1}, {2, 2, 1, true}, {3, 2, 1}, {4, 4, 1}}, {1, 6},
         {{0, {0}}, {1, {1}}, {2, {2, 3}}, {4, {4}}}, {0, 4}},
        {"every channel on its own", onePerChannel, {}, onePerChannelVoices, range(0, kChannelCount)},
    };
    for (const Case& c : kCases) {
        const BlockPlan plan = planOf(c.voices, 8, c.receivers);
        std::map<int, std::vector<int>> channelVoices;
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (plan.channelVoiceCount[ch] > 0)
                channelVoices[ch].assign(plan.channelVoices[ch], plan.channelVoices[ch] + plan.channelVoiceCount[ch]);
        EXPECT_EQ(channelVoices, c.channelVoices) << c.name;
        const std::vector<int> independent(plan.independentChannels, plan.independentChannels + plan.independentCount);
        EXPECT_EQ(independent, c.independent) << c.name;
    }
}
