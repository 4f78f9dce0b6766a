// The song's instruments: an offset table of patch bodies, each 90 + 3 x modCount bytes.
#pragma once

#include "synth/little_endian.h"
#include "synth/param_layout.h"

#include <cstdint>

namespace vesperine {

// A checked view of a PatchMap body: every patch below `count` lies wholly inside the body.
struct PatchMap {
    const uint8_t* body = nullptr;
    uint32_t count = 0;

    // Patch body of a program, or null when the map holds no patch for it.
    const uint8_t* patch(uint32_t program) const {
        if (program >= count) return nullptr;
        return body + readU32Le(body + 4 * program);
    }
};

}  // namespace vesperine
