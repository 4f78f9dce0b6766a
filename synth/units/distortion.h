// Sixteen-mode distortion: arctangent shaper, clipper, bit crusher, sample and hold, filter modes.
#pragma once

#include "synth/param_layout.h"

#include <cstdint>

#include "synth/units/filter.h"

namespace vesperine {

// Modes (`mode` AND 15 chooses, in setParams and both renders):
//   0 off, 1 arctangent shaper, 2 hard clipper, 3 bit crusher with XOR pattern,
//   4 sample and hold, 5..15 filter modes 1..11 (`mode` - 4) through the embedded filters.
// The mono form uses filterA and heldLeft; the stereo form runs filterA on the left side
// and filterB on the right (both at stride 8) and holds both sides at the same instants.
struct Distortion {
    void reset();  // clears hold and filter state; mode and coefficients stay
    // p[0] mode, p[1] drive: 0..128 -> 2^((v - 32) / 16), 1.0 at 32,
    // p[2] valueA: output level (1, 2), crush depth (3), hold rate (4), cutoff (5+),
    // p[3] valueB: bias around 64 (1, 2), XOR pattern (3), resonance (5+). Once per block.
    void setParams(ParamSpan<kDistortionParamCount> p);
    // n samples; in and out may be the same buffer. The filter modes use filterA at its
    // current stride, 4 after reset: one record serves either the mono or the stereo form.
    void render(const float* in, float* out, int n);
    // n interleaved frames, in place.
    void renderStereo(float* buffer, int frames);

    int32_t mode = 0;
    float drive = 0;
    float outGain = 0;     // modes 1 and 2
    float bias = 0;        // modes 1 and 2, added after the drive
    float crushScale = 0;  // mode 3, before quantisation
    int32_t crushStep = 0; // mode 3 quantisation step
    int32_t crushMask = 0; // mode 3, XORed into each quantised sample
    uint32_t holdPhase = 0;
    uint32_t holdStep = 0; // per sample (per frame in stereo)
    float heldLeft = 0;    // mono form, or left side
    float heldRight = 0;
    Filter filterA;        // mono form and left side
    Filter filterB;        // right side
};

}  // namespace vesperine
