// Sixteen-mode distortion: arctangent shaper, clipper, bit crusher, sample and hold, filter modes.
#include "synth/units/distortion.h"

#include <cstring>

#include "synth/units/portable_math.h"
#include "synth/units/synth_math.h"

namespace vesperine {

void Distortion::reset() {
    holdPhase = 0;
    heldLeft = 0;
    heldRight = 0;
    filterA.reset();
    filterB.reset();
}

void Distortion::setParams(ParamSpan<kDistortionParamCount> p, const RateConstants& rate) {
    if (setup.unchanged(p, rate.sampleRate)) return;
    mode = roundToInt(p[kDistortionMode]);
    drive = pow2((p[kDistortionDrive] - 32.0f) * 0.0625f);
    const float valueA = p[kDistortionValueA], valueB = p[kDistortionValueB];
    switch (mode & 15) {
        case 0:
            break;
        case 1:
        case 2: {
            // The shaper's gain divides by the true arctangent of the drive, so an input of
            // 1.0 leaves it near valueA / 128 while the drive stays below 2.
            const float level = valueA * (1.0f / 128.0f);
            outGain = (mode & 15) == 1
                          ? level / static_cast<float>(atanDouble(drive))
                          : level;
            bias = (valueB - 64.0f) * (1.0f / 128.0f) * 2.0f * drive;
            break;
        }
        case 3: {
            const float t = valueA * 256.0f + 1.0f;
            crushScale = (32768.0f / t) * drive;
            crushStep = roundToInt(t);
            crushMask = roundToInt(valueB) << 9;
            break;
        }
        case 4:
            // The same hold rate in Hz at every sample rate.
            holdStep = doubledPhase(pow2Span10(valueA * (1.0f / 128.0f)) * 2147483648.0f * rate.rateRatio);
            break;
        default: {
            float f[kFilterParamCount];
            f[kFilterMode] = static_cast<float>(mode - 4);
            f[kFilterCutoff] = valueA;
            f[kFilterResonance] = valueB;
            filterA.setParams(f, rate);
            filterB.setParams(f, rate);
            break;
        }
    }
}

void Distortion::render(const float* in, float* out, int n) {
    if ((mode & 15) == 0) {
        if (in != out && n > 0) std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    if ((mode & 15) >= 5) {
        filterA.render(in, out, n);  // at its stride, which the stereo form may have set
        return;
    }
    if (in != out && n > 0) std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
    DistortionLanes<float> lanes;
    lanes.move(*this, 0, true);
    lanes.render(mode, out, n, 1);
    lanes.move(*this, 0, false);
}

void Distortion::renderStereo(float* buffer, int frames) {
    switch (mode & 15) {
        case 0:
        case 1:
        case 2:
        case 3:
            // Stateless: the mono rule over both sides as one stream.
            render(buffer, buffer, 2 * frames);
            break;
        case 4: {
            const uint32_t step = holdStep;
            uint32_t ph = holdPhase;
            float left = heldLeft, right = heldRight;
            for (int i = 0; i < frames; ++i) {
                const bool wraps = holdClockWraps(ph, step);
                left = select(wraps, buffer[2 * i], left);
                right = select(wraps, buffer[2 * i + 1], right);
                buffer[2 * i] = left;
                buffer[2 * i + 1] = right;
            }
            holdPhase = ph;
            heldLeft = left;
            heldRight = right;
            break;
        }
        default:
            // Every filter mode, 10..15 included, runs one filter per side.
            filterA.stride = 8;
            filterB.stride = 8;
            filterA.render(buffer, buffer, frames);
            filterB.render(buffer + 1, buffer + 1, frames);
            break;
    }
}

}  // namespace vesperine
