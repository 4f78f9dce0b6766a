// Small song images built from readable code, shared by the player, synth and tool tests.
#pragma once

#include "tools/songwrite/song_writer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesperine::testing {

using songwrite::Event;
using songwrite::Song;

// A patch that sounds nothing (no oscillator, envelope amount 0) and holds every note at full
// sustain until it is released; release 0 frees the voice one block after the note-off.
inline std::vector<uint8_t> silentPatch(uint8_t polyphony = 8,
                                        std::vector<songwrite::ModEntry> mods = {}) {
    std::array<uint8_t, 88> p{};
    p[34] = 127;  // envelope 1 sustain
    p[35] = 64;   // flat sustain
    return songwrite::patchBody(p, polyphony, mods);
}

// A song with one silent patch, default tempo, 96 ticks per quarter.
inline Song baseSong() {
    Song s;
    s.ticksPerQuarter = 96;
    s.endTime = 100000;
    s.patches = {silentPatch()};
    s.globals.assign(22, 0);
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
    return {63, 0, 0, 0, 64, 64, 0, 0, 0, 0, 64, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 64};
}

// A steady voice: one oscillator at full level, envelope 1 at the top while held, volume 127,
// centred pan, filters and distortion off, chorus dry, compressor bypassed.
inline std::array<uint8_t, 88> steadyParams(uint8_t waveform = 3) {
    std::array<uint8_t, 88> p{};
    p[0] = 64;                       // pan
    p[1] = 64;                       // transpose
    for (int o = 0; o < 3; ++o) p[2 + 6 * o + 2] = p[2 + 6 * o + 3] = 64;  // coarse, fine
    p[2] = waveform;
    p[7] = 127;                      // oscillator 1 level
    p[21] = p[24] = 127;             // filter cutoffs
    p[27] = 64;                      // filter balance
    p[29] = 32;                      // distortion drive 1
    p[32] = 0; p[33] = 0; p[34] = 127; p[35] = 64; p[36] = 0; p[37] = 127;  // envelope 1
    p[59] = 127;                     // volume
    p[72] = 64;                      // chorus wet: dry only
    return p;
}

}  // namespace vesperine::testing
