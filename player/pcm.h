// Float samples to 16-bit PCM: scaled, limited, then rounded to nearest with ties to even.
#pragma once

#include "synth/units/synth_math.h"

#include <cstdint>

namespace vesperine {

// Limits before rounding, so a huge sample cannot wrap; NaN becomes 0.
inline int16_t floatToPcm16(float sample, float scale, float limit) {
    float v = sample * scale;
    if (v != v) return 0;
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
    return static_cast<int16_t>(roundToInt(v));
}

}  // namespace vesperine
