// Builds song images from readable event lists: plane-by-plane lists, delta times, delta values.
#pragma once

#include "synth/param_layout.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesperine::songwrite {

// One record of a channel list at an absolute tick with absolute data values.
struct Event {
    uint32_t tick = 0;
    uint8_t a = 0;  // note, program, controller value or first pitch-bend byte
    uint8_t b = 0;  // velocity (0 is a note-off) or second pitch-bend byte
};

struct TimingEvent {
    uint32_t tick = 0;
    uint32_t tempo = 500000;  // microseconds per quarter note
    uint8_t numerator = 4, denominator = 2, third = 24;
};

struct ChannelEvents {
    std::vector<Event> notes;
    std::vector<Event> programs;
    std::vector<Event> pitchBends;
    std::array<std::vector<Event>, 7> controllers;  // controllers 1..7
};

// A patch's parameter bytes, voice parameters first, then channel parameters.
using PatchParams = std::array<uint8_t, kPatchParamCount>;

struct ModEntry {
    uint8_t source = 0, amount = 64, destination = 0;  // destination: a patch parameter's byte
};

struct Song {
    uint32_t ticksPerQuarter = 96;
    uint32_t endTime = 0;
    std::vector<TimingEvent> timing;
    std::array<ChannelEvents, 16> channels;
    std::vector<uint8_t> globals;               // GlobalParams body
    std::vector<std::vector<uint8_t>> patches;  // patch bodies, program 0 first
    std::vector<std::string> speech;            // texts; none gives an empty speech block
};

// Encodes the song. Lists are ordered by tick (stable); throws std::invalid_argument when a
// gap does not fit into 24 bits or a channel without notes carries other events.
std::vector<uint8_t> writeSong(const Song& song);

// A patch body: the parameter bytes, polyphony, modulation entries.
std::vector<uint8_t> patchBody(const PatchParams& params, uint8_t polyphony,
                               const std::vector<ModEntry>& mods);

// The PatchMap body for a list of patch bodies (offset table, then the bodies).
std::vector<uint8_t> patchMapBody(const std::vector<std::vector<uint8_t>>& patches);

// The SpeechBlock body for a list of texts.
std::vector<uint8_t> speechBody(const std::vector<std::string>& texts);

// Appends v as four little-endian bytes.
void putU32(std::vector<uint8_t>& out, uint32_t v);

}  // namespace vesperine::songwrite
