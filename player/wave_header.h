// The 44-byte RIFF header of the WAV files the player renders: 16-bit stereo PCM at the render's
// rate. Shared by the file writer and the shells that assemble the bytes themselves (a web page).
#pragma once

#include "synth/little_endian.h"

#include <cstdint>

namespace vesperine {

inline constexpr uint32_t kWaveHeaderSize = 44;

// `dataBytes` of samples (4 per frame) at `sampleRate` frames per second.
inline void writeWaveHeader(uint8_t* out, uint32_t sampleRate, uint32_t dataBytes) {
    const uint8_t header[kWaveHeaderSize] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                             'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                                             'd', 'a', 't', 'a', 0, 0, 0, 0};
    for (uint32_t i = 0; i < kWaveHeaderSize; ++i) out[i] = header[i];
    writeU32Le(out + 4, dataBytes + 36);
    writeU32Le(out + 24, sampleRate);
    writeU32Le(out + 28, 4 * sampleRate);  // bytes per second
    writeU32Le(out + 40, dataBytes);
}

}  // namespace vesperine
