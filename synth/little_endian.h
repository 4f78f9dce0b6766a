// Unaligned little-endian integers, as song images, patch maps and WAV files store them.
#pragma once

#include <cstdint>

namespace vesperine {

inline uint32_t readU16Le(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }

inline uint32_t readU32Le(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void writeU32Le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace vesperine
