// Small song images built from readable code, shared by the player, synth and tool tests.
#pragma once

#include "synth/param_layout.h"
#include "tools/songwrite/song_writer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesperine::testing {

using songwrite::Event;
using songwrite::PatchParams;
using songwrite::Song;

// A patch that sounds nothing (no oscillator, envelope amount 0) and holds every note at full
// sustain until it is released; release 0 frees the voice one block after the note-off.
inline std::vector<uint8_t> silentPatch(uint8_t polyphony = 8,
                                        std::vector<songwrite::ModEntry> mods = {}) {
    PatchParams p{};
    p[kEnvelope1Params[kEnvSustain]] = 127;
    p[kEnvelope1Params[kEnvSustainSlope]] = 64;  // flat sustain
    return songwrite::patchBody(p, polyphony, mods);
}

// A song with one silent patch, default tempo, 96 ticks per quarter.
inline Song baseSong() {
    Song s;
    s.ticksPerQuarter = 96;
    s.endTime = 100000;
    s.patches = {silentPatch()};
    s.globals.assign(kGlobalParamCount, 0);
    return s;
}

inline void addNote(Song& s, int channel, uint32_t tick, uint8_t note, uint8_t velocity,
                    uint32_t length = 0) {
    s.channels[channel].notes.push_back({tick, note, velocity});
    if (length) s.channels[channel].notes.push_back({tick + length, note, 0});
}

}  // namespace vesperine::testing

namespace vesperine::testing {

// Global effects that leave the main mix as the channels made it: reverb silent (damping 0),
// delay dry (wet 64), master cut almost open, master compressor bypassed at unity.
inline std::vector<uint8_t> neutralGlobals() {
    std::array<uint8_t, kGlobalParamCount> g{};
    g[kReverbParams[kReverbDecay]] = 63;
    g[kGlobalDelayParams[kDelayWet]] = 64;
    g[kGlobalDelayParams[kDelayFeedback]] = 64;
    g[kGlobalDelayParams[kDelayLfoPhase]] = 64;
    g[kGlobalMasterHighCut] = 127;
    g[kMasterCompressorParams[kCompOutput]] = 64;
    return {g.begin(), g.end()};
}

// A steady voice: one oscillator at full level, envelope 1 at the top while held, volume 127,
// centred pan, filters and distortion off, chorus dry, compressor bypassed.
inline PatchParams steadyParams(uint8_t waveform = 3) {
    PatchParams p{};
    p[kVoicePan] = 64;
    p[kVoiceTranspose] = 64;
    for (const ParamSlice o : kOscillatorParams) p[o[kOscCoarse]] = p[o[kOscFine]] = 64;
    p[kOscillatorParams[0][kOscWaveform]] = waveform;
    p[kOscillatorParams[0][kOscLevel]] = 127;
    p[kFilter1Params[kFilterCutoff]] = p[kFilter2Params[kFilterCutoff]] = 127;
    p[kVoiceFilterBalance] = 64;
    p[kVoiceDistortionParams[kDistortionDrive]] = 32;
    const ParamSlice e = kEnvelope1Params;
    p[e[kEnvAttack]] = 0; p[e[kEnvDecay]] = 0; p[e[kEnvSustain]] = 127;
    p[e[kEnvSustainSlope]] = 64; p[e[kEnvRelease]] = 0; p[e[kEnvAmount]] = 127;
    p[patchByteOfChannelParam(kChannelVolume)] = 127;
    p[patchByteOfChannelParam(kChorusParams[kDelayWet])] = 64;  // dry only
    return p;
}

}  // namespace vesperine::testing
