// Random patches and notes from a seed, the same on every platform: renders that must agree to
// the bit (voices in lanes or one by one, one thread or several) are compared on them.
#pragma once

#include "synth/param_layout.h"
#include "synth/units/lfo.h"
#include "tools/songwrite/song_writer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesperine::testing {

// The random LFO shape draws its seeds from a clock: renders to be compared seed it alike.
inline SeedSource fixedLfoSeeds() { return SeedSource::fixed(0x1234567u); }

// xorshift32: a fixed sequence for a seed, unlike the standard distributions.
struct RandomSource {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    uint8_t byte(int lowest, int highest) { return static_cast<uint8_t>(lowest + below(highest - lowest + 1)); }
};

// Every parameter drawn from its whole range (modes, routings and waveforms included), except
// that envelope 1 starts soon and holds, so that most voices sound, and that half the patches
// neither receive nor read the aux buses; up to four modulation entries with any source and
// destination; polyphony 1..8.
inline std::vector<uint8_t> randomPatch(RandomSource& r) {
    std::array<uint8_t, kPatchParamCount> p{};
    for (uint8_t& b : p) b = r.byte(0, 127);
    for (const ParamSlice& o : kOscillatorParams) {
        p[o[kOscWaveform]] = r.byte(0, 7);
        if (p[o[kOscWaveform]] >= 6 && r.below(2)) p[o[kOscWaveform]] = r.byte(0, 5);  // fewer aux readers
        p[o[kOscRingMod]] = r.byte(0, 1);
        p[o[kOscCoarse]] = r.byte(40, 88);
    }
    p[kFilter1Params[kFilterMode]] = r.byte(0, 7);
    p[kFilter2Params[kFilterMode]] = r.byte(0, 7);
    p[kVoiceFilterRouting] = r.byte(0, 2);
    p[kVoiceDistortionParams[kDistortionMode]] = r.byte(0, 15);
    p[kVoiceRetriggerMode] = r.byte(0, 2);
    p[kEnvelope1Params[kEnvAttack]] = r.byte(0, 60);
    p[kEnvelope1Params[kEnvSustain]] = r.byte(60, 127);
    p[kEnvelope1Params[kEnvAmount]] = r.byte(40, 127);
    for (const ParamSlice& l : {kLfo1Params, kLfo2Params}) p[l[kLfoShape]] = r.byte(0, 7);
    p[patchByteOfChannelParam(kChannelFxOrder)] = r.byte(0, 1);
    if (r.below(2)) {  // half the channels receive nothing: their chains need no lower channel
        p[patchByteOfChannelParam(kChannelAux1Receive)] = 0;
        p[patchByteOfChannelParam(kChannelAux2Receive)] = 0;
    }
    p[patchByteOfChannelParam(kChannelDistortionParams[kDistortionMode])] = r.byte(0, 15);
    p[patchByteOfChannelParam(kChannelCompressorParams[kCompMode])] = r.byte(0, 8);
    p[patchByteOfChannelParam(kChannelCompressorParams[kCompStereo])] = r.byte(0, 1);
    std::vector<songwrite::ModEntry> mods(static_cast<size_t>(r.below(5)));
    for (songwrite::ModEntry& m : mods) m = {r.byte(0, 12), r.byte(0, 127), r.byte(0, 90)};
    return songwrite::patchBody(p, r.byte(1, 8), mods);
}

inline std::vector<std::vector<uint8_t>> randomPatches(RandomSource& r, int count) {
    std::vector<std::vector<uint8_t>> patches;
    for (int i = 0; i < count; ++i) patches.push_back(randomPatch(r));
    return patches;
}

// One packet of channel messages for a block: now and then a note (often several on one
// channel, so that voices with equal settings render side by side), a note-off, a program
// change or a controller. Without the end byte.
inline std::vector<uint8_t> randomEvents(RandomSource& r, int programs) {
    std::vector<uint8_t> bytes;
    if (r.below(3) == 0) {  // a chord on one channel
        const uint8_t channel = r.byte(0, 15);
        const int notes = 1 + r.below(4);
        for (int k = 0; k < notes; ++k) {
            bytes.push_back(static_cast<uint8_t>(0x90 | channel));
            bytes.push_back(r.byte(30, 90));
            bytes.push_back(r.byte(1, 127));
        }
    }
    if (r.below(4) == 0) {
        bytes.push_back(static_cast<uint8_t>(0x80 | r.byte(0, 15)));
        bytes.push_back(r.byte(30, 90));
        bytes.push_back(0);
    }
    if (r.below(40) == 0) {
        bytes.push_back(static_cast<uint8_t>(0xC0 | r.byte(0, 15)));
        bytes.push_back(r.byte(0, static_cast<int>(programs - 1)));
    }
    if (r.below(10) == 0) {
        bytes.push_back(static_cast<uint8_t>(0xB0 | r.byte(0, 15)));
        bytes.push_back(r.byte(1, 7));
        bytes.push_back(r.byte(0, 127));
    }
    return bytes;
}

}  // namespace vesperine::testing
