// The lane key's fields: what decides a voice's path through its units, packed into the low
// kLaneKeyBits bits of a word (Voice::laneKey). Voices with equal keys render side by side.
#pragma once

#include <cstdint>

namespace vesperine {

// Field widths, from the highest field down. Each field holds what its unit decodes: per
// oscillator the ring flag (bit 0) and the waveform (& 7); the filter routing (filter 1 only,
// parallel, serial); each filter's mode (& 7); the distortion's mode (& 15) and its filter's.
inline constexpr int kLaneKeyOscillators = 3;
inline constexpr int kLaneKeyRingBits = 1;
inline constexpr int kLaneKeyWaveformBits = 3;
inline constexpr int kLaneKeyRoutingBits = 2;
inline constexpr int kLaneKeyFilterModeBits = 3;  // each of the two filters
inline constexpr int kLaneKeyDistortionModeBits = 4;
inline constexpr int kLaneKeyDistortionFilterBits = 3;
inline constexpr int kLaneKeyBits = kLaneKeyOscillators * (kLaneKeyRingBits + kLaneKeyWaveformBits) +
                                    kLaneKeyRoutingBits + 2 * kLaneKeyFilterModeBits +
                                    kLaneKeyDistortionModeBits + kLaneKeyDistortionFilterBits;
static_assert(kLaneKeyBits <= 32);

// The key with a field of `bits` bits appended below its fields; the value is cut to the field.
constexpr uint32_t appendLaneKeyField(uint32_t key, uint32_t value, int bits) {
    return (key << bits) | (value & ((1u << bits) - 1u));
}

}  // namespace vesperine
