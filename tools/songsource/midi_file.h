// Standard MIDI Files to and from song events: formats 0 and 1, read with every length checked.
#pragma once

#include "tools/songwrite/song_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesperine::songsource {

// The channel events and tempo map of a MIDI file, in song form (timing, channels,
// ticksPerQuarter, endTime; no patches, globals or speech).
struct MidiImport {
    songwrite::Song song;
    std::vector<std::string> warnings;  // what the file holds that a song image cannot carry
};

// Reads a Standard MIDI File. Throws SourceError("NAME: what is wrong") for files that cannot
// be read; anything it reads past is counted in the warnings.
MidiImport importMidi(const uint8_t* data, size_t size, const std::string& name);

// Writes a format-1 file: a tempo track, then one track per channel with notes, with running
// status. Only events at or before the song's end time are written (the others never play);
// a warning says how many were left out.
std::vector<uint8_t> exportMidi(const songwrite::Song& song, std::vector<std::string>& warnings);

}  // namespace vesperine::songsource
