// Where every parameter lives: each unit's slice of a patch's parameters and of the song's
// global parameters. The voice, the channel, the synthesizer, the song compiler's name table,
// the tests and the benchmarks all read positions from here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace vesperine {

// A run of consecutive parameters that one unit reads, in the unit's own order.
struct ParamSlice {
    int offset;
    int size;
    // Position of the slice's i-th parameter in the block the slice lies in.
    constexpr int operator[](int i) const { return offset + i; }
    constexpr int end() const { return offset + size; }
};

// A unit's parameters as its setParams takes them: floats in 0..128, in the unit's order.
template <int N>
using ParamSpan = std::span<const float, static_cast<size_t>(N)>;

// The slice of a parameter block that a unit takes, with its size in the type.
template <ParamSlice S, size_t N>
ParamSpan<S.size> paramsOf(const std::array<float, N>& block) {
    static_assert(S.offset >= 0 && S.end() <= static_cast<int>(N));
    return ParamSpan<S.size>(block.data() + S.offset, static_cast<size_t>(S.size));
}

// ---------------------------------------------------------------------------------------------
// Each unit's parameters, in the order its setParams reads them.

enum OscillatorParam : int {
    kOscWaveform, kOscRingMod, kOscCoarse, kOscFine, kOscColor, kOscLevel, kOscParamCount
};
enum FilterParam : int { kFilterMode, kFilterCutoff, kFilterResonance, kFilterParamCount };
enum DistortionParam : int {
    kDistortionMode, kDistortionDrive, kDistortionValueA, kDistortionValueB,
    kDistortionParamCount
};
enum EnvelopeParam : int {
    kEnvAttack, kEnvDecay, kEnvSustain, kEnvSustainSlope, kEnvRelease, kEnvAmount,
    kEnvParamCount
};
enum LfoParam : int {
    kLfoShape, kLfoKeySync, kLfoOneShot, kLfoRate, kLfoStartPhase, kLfoPolarity, kLfoAmount,
    kLfoParamCount
};
enum BassBoostParam : int { kBassBoostAmount, kBassBoostParamCount };
enum ModDelayParam : int {
    kDelayWet, kDelayFeedback, kDelayTimeLeft, kDelayTimeRight, kDelayLfoRate, kDelayLfoDepth,
    kDelayLfoPhase, kModDelayParamCount
};
enum CompressorParam : int {
    kCompMode, kCompStereo, kCompAutoGain, kCompLookahead, kCompThreshold, kCompRatio,
    kCompAttack, kCompRelease, kCompOutput, kCompressorParamCount
};
enum ReverbParam : int {
    kReverbDecay, kReverbDamping, kReverbLowCut, kReverbInput, kReverbParamCount
};

// ---------------------------------------------------------------------------------------------
// VoiceParams: patch bytes 0..58, rebuilt per voice every block.

inline constexpr int kVoiceParamCount = 59;

inline constexpr int kVoicePan = 0;
inline constexpr int kVoiceTranspose = 1;
inline constexpr ParamSlice kOscillatorParams[3] = {
    {2, kOscParamCount}, {8, kOscParamCount}, {14, kOscParamCount}};
inline constexpr ParamSlice kFilter1Params{20, kFilterParamCount};
inline constexpr ParamSlice kFilter2Params{23, kFilterParamCount};
inline constexpr int kVoiceFilterRouting = 26;
inline constexpr int kVoiceFilterBalance = 27;
inline constexpr ParamSlice kVoiceDistortionParams{28, kDistortionParamCount};
inline constexpr ParamSlice kEnvelope1Params{32, kEnvParamCount};
inline constexpr ParamSlice kEnvelope2Params{38, kEnvParamCount};
inline constexpr ParamSlice kLfo1Params{44, kLfoParamCount};
inline constexpr ParamSlice kLfo2Params{51, kLfoParamCount};
inline constexpr int kVoiceRetriggerMode = 58;

using VoiceParams = std::array<float, kVoiceParamCount>;

static_assert(kOscillatorParams[1].offset == kOscillatorParams[0].end());
static_assert(kOscillatorParams[2].offset == kOscillatorParams[1].end());
static_assert(kFilter1Params.offset == kOscillatorParams[2].end());
static_assert(kFilter2Params.offset == kFilter1Params.end());
static_assert(kVoiceFilterRouting == kFilter2Params.end());
static_assert(kVoiceDistortionParams.offset == kVoiceFilterBalance + 1);
static_assert(kEnvelope1Params.offset == kVoiceDistortionParams.end());
static_assert(kEnvelope2Params.offset == kEnvelope1Params.end());
static_assert(kLfo1Params.offset == kEnvelope2Params.end());
static_assert(kLfo2Params.offset == kLfo1Params.end());
static_assert(kVoiceRetriggerMode == kLfo2Params.end());
static_assert(kVoiceParamCount == kVoiceRetriggerMode + 1);

// ---------------------------------------------------------------------------------------------
// ChannelParams: patch bytes 59..87, rebuilt per channel every block.

inline constexpr int kChannelParamCount = 29;

inline constexpr int kChannelVolume = 0;
inline constexpr int kChannelAux1Receive = 1;
inline constexpr int kChannelAux2Receive = 2;
inline constexpr int kChannelAux1Send = 3;
inline constexpr int kChannelAux2Send = 4;
inline constexpr int kChannelReverbSend = 5;
inline constexpr int kChannelDelaySend = 6;
inline constexpr int kChannelFxOrder = 7;
inline constexpr ParamSlice kBassBoostParams{8, kBassBoostParamCount};
inline constexpr ParamSlice kChannelDistortionParams{9, kDistortionParamCount};
inline constexpr ParamSlice kChorusParams{13, kModDelayParamCount};
inline constexpr ParamSlice kChannelCompressorParams{20, kCompressorParamCount};

using ChannelParams = std::array<float, kChannelParamCount>;

static_assert(kBassBoostParams.offset == kChannelFxOrder + 1);
static_assert(kChannelDistortionParams.offset == kBassBoostParams.end());
static_assert(kChorusParams.offset == kChannelDistortionParams.end());
static_assert(kChannelCompressorParams.offset == kChorusParams.end());
static_assert(kChannelParamCount == kChannelCompressorParams.end());

// ---------------------------------------------------------------------------------------------
// The patch body: voice parameters, then channel parameters, then polyphony and modulation.

inline constexpr int kPatchParamCount = kVoiceParamCount + kChannelParamCount;  // 88
// Patch byte of a channel parameter; modulation destinations use the same numbering.
constexpr int patchByteOfChannelParam(int channelParam) { return kVoiceParamCount + channelParam; }

enum PatchByte : int {
    kPatchPolyphony = kPatchParamCount,
    kPatchModCount,
    kPatchModEntries,
};
inline constexpr int kPatchHeaderSize = kPatchModEntries;  // a body without modulation entries

// A modulation entry's bytes. Destinations number the patch's parameters: below
// kVoiceParamCount a voice parameter, then the channel parameters, kPatchParamCount and above
// nothing.
enum ModEntryByte : int { kModSource, kModAmount, kModDestination, kModEntrySize };

// ---------------------------------------------------------------------------------------------
// GlobalParams: the first 22 bytes of the song's global block.

inline constexpr int kGlobalParamCount = 22;

inline constexpr ParamSlice kReverbParams{0, kReverbParamCount};
inline constexpr ParamSlice kGlobalDelayParams{4, kModDelayParamCount};
inline constexpr int kGlobalMasterLowCut = 11;
inline constexpr int kGlobalMasterHighCut = 12;
inline constexpr ParamSlice kMasterCompressorParams{13, kCompressorParamCount};

// The global block's bytes as floats, without scaling.
using GlobalParamValues = std::array<float, kGlobalParamCount>;

static_assert(kGlobalDelayParams.offset == kReverbParams.end());
static_assert(kGlobalMasterLowCut == kGlobalDelayParams.end());
static_assert(kMasterCompressorParams.offset == kGlobalMasterHighCut + 1);
static_assert(kGlobalParamCount == kMasterCompressorParams.end());

}  // namespace vesperine
