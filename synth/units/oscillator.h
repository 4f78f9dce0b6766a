// Voice oscillator: anti-aliased triangle/saw and pulse, sine, coloured noise, PM sine, aux input.
#pragma once

#include "synth/param_layout.h"

#include <cstdint>

namespace vesperine {

// Initial noise generator state of slots 0, 1 and 2.
inline constexpr uint32_t noiseSeeds[3] = {0xDEADBEEF, 0xBAADF00D, 0xD3ADC0DE};

struct Oscillator {
    // Everything for slot 0..2, which picks the noise seed; then reset.
    void init(int slot);
    // Phase and noise back to their start; parameters are kept.
    void reset();
    // p: waveform, ringMod, coarse, fine, color, level, each 0..128.
    // `note` (semitones, voice note plus transpose) must be written beforehand.
    void setParams(ParamSpan<kOscParamCount> p);
    // Phase step from `note` and `pitchOffset`; noise colour from `pitchOffset` only.
    void updatePitch();
    // Processes n samples of the mono buffer in place. aux1/aux2: the current block's aux
    // buses, interleaved stereo (left, right per frame); read only by waveforms 6 and 7.
    void render(float* buffer, int n, const float* aux1, const float* aux2);

    int32_t waveform = 0;      // generator mode; only the low three bits count
    int32_t ringMod = 0;       // bit 0 set: multiply the buffer instead of adding/replacing
    uint32_t phase = 0;        // 2^32 is one cycle
    int32_t phaseStep = 0;     // per sample, added as unsigned
    uint32_t splitPoint = 0;   // phase of the triangle's peak and the pulse's fall
    float noiseCutoff = 0;     // colouring filter frequency coefficient
    float noiseDamping = 0;    // colouring filter damping, 1 at color 0
    uint32_t noiseState = 0;
    float gain = 0;            // level / 128
    float noiseLow = 0;        // colouring filter low-pass state
    float noiseBand = 0;       // colouring filter band-pass state
    float note = 0;            // voice note plus transpose, in semitones
    float pitchOffset = 0;     // coarse and fine, in semitones
    uint32_t noiseSeed = 0;    // the slot's start of the noise generator

private:
    void renderTriangle(float* buffer, int n, bool ring);
    void renderPulse(float* buffer, int n, bool ring);
    void renderSine(float* buffer, int n, bool ring);
    void renderNoise(float* buffer, int n, bool ring);
    void renderPhaseMod(float* buffer, int n, bool ring);
    void renderAux(float* buffer, int n, bool ring, const float* aux);
};

}  // namespace vesperine
