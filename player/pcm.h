// Float samples to 16-bit PCM: scaled, limited, then rounded to nearest with ties to even.
#pragma once

#include "synth/units/lanes.h"
#include "synth/units/synth_math.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesperine {

// Limits before rounding, so a huge sample cannot wrap; NaN becomes 0.
inline int16_t floatToPcm16(float sample, float scale, float limit) {
    float v = sample * scale;
    if (v != v) return 0;
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
    return static_cast<int16_t>(roundToInt(v));
}

// floatToPcm16 over a buffer, four samples at a time: the same products, limits and
// conversion in each lane (the values already lie within 16 bits when they are narrowed).
inline void floatsToPcm16(const float* in, int16_t* out, size_t count, float scale, float limit) {
    using Int16X4 = int16_t __attribute__((vector_size(8)));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        FloatX4 v;
        std::memcpy(&v, in + i, sizeof v);
        v = v * scale;
        v = select(v > limit, splat<FloatX4>(limit), v);
        v = select(v < -limit, splat<FloatX4>(-limit), v);
        const IntX4 rounded = roundLanes(v) & (v == v);  // NaN becomes 0
        const Int16X4 narrow = __builtin_convertvector(rounded, Int16X4);
        std::memcpy(out + i, &narrow, sizeof narrow);
    }
    for (; i < count; ++i) out[i] = floatToPcm16(in[i], scale, limit);
}

}  // namespace vesperine
