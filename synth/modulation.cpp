// A patch's modulation entries in the form the block loop applies them.
#include "synth/modulation.h"

namespace vesperine {

namespace {

constexpr float kInv128 = 1.0f / 128.0f;

float clampParam(float x) {
    // Written as a negated test so that NaN also becomes 0.
    if (!(x > 0.0f)) return 0.0f;  // negative results, -0 included, become 0
    return x > 128.0f ? 128.0f : x;
}

}  // namespace

template <size_t N>
void ParamModulation<N>::load(const uint8_t* patch, int first) {
    count = 0;
    if (!patch) {
        base.fill(0.0f);
        return;
    }
    for (size_t i = 0; i < N; ++i) base[i] = patch[first + static_cast<int>(i)];
    const uint8_t* entry = patch + kPatchModEntries;
    for (int m = 0; m < patch[kPatchModCount]; ++m, entry += kModEntrySize) {
        // With first = 59, destination byte 64 becomes index 5, while bytes below 59 turn negative
        // and are skipped.
        const int destination = entry[kModDestination] - first;
        if (destination < 0 || destination >= static_cast<int>(N)) continue;
        const int source = entry[kModSource];
        // The patch's entry count is one byte, so count stays within the 255 slots.
        ModRoute& e = entries[count++];
        e.destination = static_cast<uint8_t>(destination);
        e.source = static_cast<uint8_t>(source < kSourceNote ? source : kSourceNote);
        // Amount 64 gives depth 0, 96 gives 0.5 and 0 gives -1.
        e.depth = static_cast<float>(entry[kModAmount] - 64) * kInv128 * 2.0f;
    }
}

template <size_t N>
void ParamModulation<N>::apply(const ModSourceValues& sources, std::array<float, N>& params) const {
    // Starting from base keeps modulation from accumulating across calls.
    params = base;
    for (int m = 0; m < count; ++m) {
        const ModRoute& e = entries[m];
        // Entry order matters: 100 + 50 clamps to 128, then - 50 gives 78, not 100.
        params[e.destination] = clampParam(params[e.destination] + sources[e.source] * e.depth);
    }
}

template struct ParamModulation<kVoiceParamCount>;
template struct ParamModulation<kChannelParamCount>;

}  // namespace vesperine
