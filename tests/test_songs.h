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
