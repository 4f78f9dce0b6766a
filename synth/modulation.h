// A patch's modulation entries in the form the block loop applies them: each entry's
// destination, source and depth, read from the patch bytes once per note (a voice's parameters)
// or once per program (a channel's), not in every block.
#pragma once

#include "synth/param_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesperine {

// The values the entries' sources read in a block. Source bytes 0..11 are the slots of the same
// number; every byte from 12 up reads the note.
enum ModSourceSlot : int {
    kSourceVelocity,
    kSourceController1,  // controllers 1..7 in slots 1..7
    kSourceEnvelope1 = 8,
    kSourceEnvelope2,
    kSourceLfo1,
    kSourceLfo2,
    kSourceNote,  // (note - 48) x 2
    kModSourceSlots
};
using ModSourceValues = std::array<float, kModSourceSlots>;

// A modulation entry's count is a byte.
inline constexpr int kMaxModEntries = 255;

struct ModRoute {
    uint8_t destination;  // index into the block of parameters
    uint8_t source;       // slot of ModSourceValues
    float depth;          // (amount - 64) / 128 x 2
};

// One block of a patch's parameters, patch bytes first .. first + N - 1: their values before
// modulation and the entries that reach them, in the patch's order.
template <size_t N>
struct ParamModulation {
    std::array<float, N> base;
    int32_t count;
    ModRoute entries[kMaxModEntries];

    // From a patch body (checked by the patch map); a null patch gives all zeros and no entries.
    void load(const uint8_t* patch, int first);
    // The block's parameters: each entry adds source x depth to its destination, and the sum
    // is clamped to 0..128 before the next entry reads it.
    void apply(const ModSourceValues& sources, std::array<float, N>& params) const;
};

extern template struct ParamModulation<kVoiceParamCount>;
extern template struct ParamModulation<kChannelParamCount>;

}  // namespace vesperine
