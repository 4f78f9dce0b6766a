// Compiles readable song sources (YAML with a compact note notation) into song images.
#pragma once

#include "tools/songsource/param_names.h"
#include "tools/songwrite/song_writer.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesperine::songsource {

// A fault in a source, a MIDI file or a song image; the message names the file (and the line
// where there is one), as in "song.yaml:12: unknown patch parameter 'cutof'".
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CompiledSong {
    songwrite::Song song;
    std::vector<std::string> patchNames;  // by program number
    int drumProgram = -1;                 // the program pinned to MIDI channel 10, or -1
    std::vector<std::string> warnings;    // each names the file
};

// What of a source to take: everything, or only its sound (patches, globals, speech), as
// `import-midi --patches` does.
enum class SourcePart { Everything, SoundOnly };

// Compiles source text; `fileName` names it in messages and anchors relative paths (`midi:`).
// Throws SourceError.
CompiledSong compileSource(const std::string& text, const std::string& fileName,
                           SourcePart part = SourcePart::Everything);
CompiledSong compileSourceFile(const std::string& path, SourcePart part = SourcePart::Everything);

// The built-in General MIDI bank (sound only), compiled from its embedded source.
CompiledSong defaultBank();
const char* defaultBankSource();

// Puts the events of an imported MIDI file into a compiled song: its tick rate, tempo map and
// channel events; channel 10's program changes go to the drum program when there is one.
// `endTime` becomes the tick of the last event. Throws SourceError.
struct MidiImport;
void addMidi(CompiledSong& target, const MidiImport& midi);

// What a file read by the tools holds; each kind has its own size limit.
enum class FileKind { SongImage, Midi, Source };
inline constexpr size_t kMaxSongImageBytes = 32u << 20;  // 4,000,000 events take about 20 MiB
inline constexpr size_t kMaxMidiBytes = 16u << 20;
inline constexpr size_t kMaxSourceBytes = 4u << 20;

// Reads a whole regular file of at most the kind's size limit; anything else (a device, a FIFO,
// a folder, a larger file) is refused before it is read. Throws SourceError naming the file.
std::vector<uint8_t> readFileBytes(const std::string& path, FileKind kind);

}  // namespace vesperine::songsource
