// The names a song source gives the patch and global parameters, with their defaults and
// symbolic values, placed by the synthesizer's parameter layout.
#pragma once

#include "synth/param_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine::songsource {

// Symbolic values: the n-th word stands for n.
inline constexpr char kWaveformSymbols[] = "off triangle pulse sine noise phaseMod aux1 aux2";
inline constexpr char kOnOffSymbols[] = "off on";
inline constexpr char kFilterModeSymbols[] =
    "off lowpass bandpass highpass notch peak ladderLowpass ladderHighpass";
inline constexpr char kRoutingSymbols[] = "single serial parallel";
inline constexpr char kDistortionModeSymbols[] =
    "off shaper clip crush hold lowpass bandpass highpass notch peak ladderLowpass ladderHighpass";
inline constexpr char kShapeSymbols[] = "saw triangle square sine random";
inline constexpr char kPolaritySymbols[] = "positive negative centred";
inline constexpr char kRetriggerSymbols[] = "free phases full";
inline constexpr char kFxOrderSymbols[] = "distortionFirst chorusFirst";
inline constexpr char kCompModeSymbols[] = "bypass peak rms";
inline constexpr char kCompStereoSymbols[] = "linked perSide";

// One named parameter: its byte in the patch body (or the global block) and its symbolic values.
struct ParamInfo {
    std::string name;  // "pan", "osc1.waveform", "chorus.wet", "reverbDecay", ...
    int index;         // patch byte 0..87, or global byte 0..21
    uint8_t defaultValue;
    const char* symbols;  // "off triangle pulse ..." where the n-th word means n; null if none
};

// Every patch parameter in byte order, and the global parameters in body order.
const std::vector<ParamInfo>& patchParams();
const std::vector<ParamInfo>& globalParams();

}  // namespace vesperine::songsource
