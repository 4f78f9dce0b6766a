// The names a song source gives the patch and global parameters, placed by the synthesizer's
// parameter layout: each unit's field names once, each slice under its group's name.
#include "tools/songsource/param_names.h"

#include <array>
#include <string_view>

namespace vesperine::songsource {
namespace {

// A unit's field: its name in the source, its default and its symbols.
struct Field {
    std::string_view name;
    uint8_t defaultValue;
    const char* symbols;
};

// Rows follow the byte order of their slice, because Table::put pairs fields[i] with slice[i];
// swapping two rows swaps the names of two bytes. A row too many does not compile, while a row too
// few leaves a value-initialised Field with an empty name.
constexpr Field kOscillatorFields[kOscParamCount] = {
    {"waveform", 0, kWaveformSymbols}, {"ringMod", 0, kOnOffSymbols}, {"coarse", 64, nullptr},
    {"fine", 64, nullptr},       {"color", 64, nullptr}, {"level", 100, nullptr}};
constexpr Field kFilterFields[kFilterParamCount] = {
    {"mode", 0, kFilterModeSymbols}, {"cutoff", 127, nullptr}, {"resonance", 0, nullptr}};
// Serves both the "distortion" and the "channelDistortion" groups, so a changed default reaches
// both.
constexpr Field kDistortionFields[kDistortionParamCount] = {
    {"mode", 0, kDistortionModeSymbols}, {"drive", 32, nullptr}, {"valueA", 127, nullptr},
    {"valueB", 64, nullptr}};
constexpr Field kEnvelopeFields[kEnvParamCount] = {
    {"attack", 0, nullptr},       {"decay", 64, nullptr},   {"sustain", 127, nullptr},
    {"sustainSlope", 64, nullptr}, {"release", 40, nullptr}, {"amount", 127, nullptr}};
// The default of a symbolic field is a word position counted from 0: shape 3 is "sine" in "saw
// triangle square sine random".
constexpr Field kLfoFields[kLfoParamCount] = {
    {"shape", 3, kShapeSymbols},     {"keySync", 0, kOnOffSymbols},        {"oneShot", 0, kOnOffSymbols},
    {"rate", 64, nullptr},     {"startPhase", 0, nullptr},    {"polarity", 0, kPolaritySymbols},
    {"amount", 127, nullptr}};
constexpr Field kBassBoostFields[kBassBoostParamCount] = {{"boost", 0, nullptr}};
constexpr Field kChorusFields[kModDelayParamCount] = {
    {"wet", 64, nullptr},    {"feedback", 64, nullptr}, {"timeLeft", 0, nullptr},
    {"timeRight", 0, nullptr}, {"lfoRate", 64, nullptr},  {"lfoDepth", 0, nullptr},
    {"lfoPhase", 64, nullptr}};
// Capitalised because global names are joined without a separator: "delay" and "Wet" give
// "delayWet". The field order is that of the chorus but the defaults differ, for example TimeLeft
// 64 against 0 and LfoRate 0 against 64.
constexpr Field kGlobalDelayFields[kModDelayParamCount] = {
    {"Wet", 64, nullptr},     {"Feedback", 64, nullptr}, {"TimeLeft", 64, nullptr},
    {"TimeRight", 64, nullptr}, {"LfoRate", 0, nullptr},   {"LfoDepth", 0, nullptr},
    {"LfoPhase", 64, nullptr}};
constexpr Field kCompressorFields[kCompressorParamCount] = {
    {"mode", 0, kCompModeSymbols},      {"stereo", 0, kCompStereoSymbols}, {"autoGain", 0, kOnOffSymbols},
    {"lookahead", 0, nullptr},    {"threshold", 127, nullptr}, {"ratio", 0, nullptr},
    {"attack", 0, nullptr},       {"release", 64, nullptr},   {"output", 64, nullptr}};
constexpr Field kMasterCompressorFields[kCompressorParamCount] = {
    {"Mode", 0, kCompModeSymbols},      {"Stereo", 0, kCompStereoSymbols}, {"AutoGain", 0, kOnOffSymbols},
    {"Lookahead", 0, nullptr},    {"Threshold", 127, nullptr}, {"Ratio", 0, nullptr},
    {"Attack", 0, nullptr},       {"Release", 64, nullptr},   {"Output", 64, nullptr}};
constexpr Field kReverbFields[kReverbParamCount] = {
    {"Decay", 64, nullptr}, {"Damping", 90, nullptr}, {"LowCut", 20, nullptr}, {"Input", 64, nullptr}};

// A parameter's place: the group it belongs to (empty for a lone parameter) and its field.
// Patch parameters are named "group.field", global ones "groupField".
struct Entry {
    std::string_view group;
    Field field;
};

// Filled during constant evaluation, so a gap, an overlap or an index outside 0..N-1 stops the
// build instead of giving wrong names at run time. An entry's position is its parameter's byte.
template <size_t N>
struct Table {
    std::array<Entry, N> entries{};
    // Must start at zero. A second put to the same index overwrites the entry but still raises the
    // count, which keeps an overlap visible to complete().
    std::array<int, N> placed{};  // how many times each position was filled

    constexpr void put(int index, std::string_view group, Field field) {
        entries[static_cast<size_t>(index)] = {group, field};
        ++placed[static_cast<size_t>(index)];
    }
    // Places a unit's fields one by one through the single-position overload. The slice decides
    // how many: with M below slice.size the read past the array is rejected in constant
    // evaluation, and surplus fields would be left out.
    template <size_t M>
    constexpr void put(ParamSlice slice, std::string_view group, const Field (&fields)[M]) {
        for (int i = 0; i < slice.size; ++i) put(slice[i], group, fields[i]);
    }
    // Every position filled exactly once.
    constexpr bool complete() const {
        // 0 marks a byte without a name and 2 a byte claimed twice.
        for (int n : placed)
            if (n != 1) return false;
        return true;
    }
};

// The calls may stand in any order, since positions come from the layout constants. A parameter
// added to the layout needs a put here, or complete() fails.
constexpr Table<kPatchParamCount> makePatchTable() {
    Table<kPatchParamCount> t;
    t.put(kVoicePan, "", {"pan", 64, nullptr});
    t.put(kVoiceTranspose, "", {"transpose", 64, nullptr});
    t.put(kOscillatorParams[0], "osc1", kOscillatorFields);
    t.put(kOscillatorParams[1], "osc2", kOscillatorFields);
    t.put(kOscillatorParams[2], "osc3", kOscillatorFields);
    t.put(kFilter1Params, "filter1", kFilterFields);
    t.put(kFilter2Params, "filter2", kFilterFields);
    t.put(kVoiceFilterRouting, "", {"filterRouting", 0, kRoutingSymbols});
    t.put(kVoiceFilterBalance, "", {"filterBalance", 64, nullptr});
    t.put(kVoiceDistortionParams, "distortion", kDistortionFields);
    t.put(kEnvelope1Params, "env1", kEnvelopeFields);
    t.put(kEnvelope2Params, "env2", kEnvelopeFields);
    t.put(kLfo1Params, "lfo1", kLfoFields);
    t.put(kLfo2Params, "lfo2", kLfoFields);
    t.put(kVoiceRetriggerMode, "", {"retriggerMode", 1, kRetriggerSymbols});
    // Channel parameters are numbered in a layout of their own, so each index is mapped to its
    // patch byte before put.
    auto channel = [](int channelParam) { return patchByteOfChannelParam(channelParam); };
    // Only the offset is translated and the size is kept, which relies on a channel unit's bytes
    // lying side by side in the same order in the patch. The lfoPhase assertion below tests this
    // for the last chorus byte by translating it on its own.
    auto channelSlice = [](ParamSlice s) { return ParamSlice{patchByteOfChannelParam(s.offset), s.size}; };
    t.put(channel(kChannelVolume), "", {"volume", 100, nullptr});
    t.put(channel(kChannelAux1Receive), "", {"aux1Receive", 0, nullptr});
    t.put(channel(kChannelAux2Receive), "", {"aux2Receive", 0, nullptr});
    t.put(channel(kChannelAux1Send), "", {"aux1Send", 0, nullptr});
    t.put(channel(kChannelAux2Send), "", {"aux2Send", 0, nullptr});
    t.put(channel(kChannelReverbSend), "", {"reverbSend", 0, nullptr});
    t.put(channel(kChannelDelaySend), "", {"delaySend", 0, nullptr});
    t.put(channel(kChannelFxOrder), "", {"fxOrder", 0, kFxOrderSymbols});
    t.put(channelSlice(kBassBoostParams), "", kBassBoostFields);
    // The group has to differ from the voice's "distortion": the field names are the same, and one
    // shared group would give two bytes the same name, which complete() does not notice because it
    // counts positions only.
    t.put(channelSlice(kChannelDistortionParams), "channelDistortion", kDistortionFields);
    t.put(channelSlice(kChorusParams), "chorus", kChorusFields);
    t.put(channelSlice(kChannelCompressorParams), "compressor", kCompressorFields);
    return t;
}

constexpr Table<kGlobalParamCount> makeGlobalTable() {
    Table<kGlobalParamCount> t;
    t.put(kReverbParams, "reverb", kReverbFields);
    t.put(kGlobalDelayParams, "delay", kGlobalDelayFields);
    t.put(kGlobalMasterLowCut, "", {"masterLowCut", 0, nullptr});
    t.put(kGlobalMasterHighCut, "", {"masterHighCut", 127, nullptr});
    t.put(kMasterCompressorParams, "comp", kMasterCompressorFields);
    return t;
}

constexpr auto kPatchTable = makePatchTable();
constexpr auto kGlobalTable = makeGlobalTable();
static_assert(kPatchTable.complete(), "every patch parameter has exactly one name");
static_assert(kGlobalTable.complete(), "every global parameter has exactly one name");

// Each name sits at its index: the names that songs are written with.
constexpr bool named(const Entry& e, std::string_view group, std::string_view field) {
    return e.group == group && e.field.name == field;
}
// These samples guard what complete() cannot see, such as rows swapped inside a unit or two units
// placed in each other's slices.
static_assert(named(kPatchTable.entries[0], "", "pan"));
static_assert(named(kPatchTable.entries[kOscillatorParams[1][kOscColor]], "osc2", "color"));
static_assert(named(kPatchTable.entries[kFilter2Params[kFilterResonance]], "filter2", "resonance"));
static_assert(named(kPatchTable.entries[kEnvelope1Params[kEnvSustain]], "env1", "sustain"));
static_assert(named(kPatchTable.entries[kLfo2Params[kLfoAmount]], "lfo2", "amount"));
static_assert(named(kPatchTable.entries[kVoiceRetriggerMode], "", "retriggerMode"));
static_assert(named(kPatchTable.entries[patchByteOfChannelParam(kChannelVolume)], "", "volume"));
static_assert(named(kPatchTable.entries[patchByteOfChannelParam(kChorusParams[kDelayLfoPhase])],
                    "chorus", "lfoPhase"));
// Pins the end of the block: a parameter appended to the layout after the compressor's output
// requires a change here.
static_assert(named(kPatchTable.entries[kPatchParamCount - 1], "compressor", "output"));
static_assert(named(kGlobalTable.entries[kGlobalDelayParams[kDelayWet]], "delay", "Wet"));
static_assert(named(kGlobalTable.entries[kMasterCompressorParams[kCompThreshold]], "comp", "Threshold"));

template <size_t N>
std::vector<ParamInfo> expand(const Table<N>& table, const char* separator) {
    std::vector<ParamInfo> out;
    for (size_t i = 0; i < N; ++i) {
        const Entry& e = table.entries[i];
        // A lone parameter gets no separator: "pan", not ".pan". With "." the pair "osc1" and
        // "waveform" becomes "osc1.waveform"; with "" the pair "reverb" and "Decay" becomes
        // "reverbDecay".
        std::string name = e.group.empty() ? std::string(e.field.name)
                                           : std::string(e.group) + separator + std::string(e.field.name);
        out.push_back({std::move(name), static_cast<int>(i), e.field.defaultValue, e.field.symbols});
    }
    return out;
}

}  // namespace

// Built once, on the first call, with the thread-safe initialisation of a local static; later
// calls return the same vector, so callers may keep the reference.
const std::vector<ParamInfo>& patchParams() {
    static const std::vector<ParamInfo> table = expand(kPatchTable, ".");
    return table;
}

const std::vector<ParamInfo>& globalParams() {
    static const std::vector<ParamInfo> table = expand(kGlobalTable, "");
    return table;
}

}  // namespace vesperine::songsource
