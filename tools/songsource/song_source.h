// Compiles readable song sources (YAML with a compact note notation) into song images.
#pragma once

#include "tools/songwrite/song_writer.h"
#include "tools/songwrite/source_error.h"

#include <string>
#include <vector>

namespace vesperine::songsource {

using songwrite::SourceError;

struct CompiledSong {
    songwrite::Song song;
    std::vector<std::string> patchNames;  // by program number
    int drumProgram = -1;                 // the program pinned to MIDI channel 10, or -1
    std::vector<std::string> warnings;    // each names the file
    std::string title, author;            // empty where the source gives none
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

}  // namespace vesperine::songsource
