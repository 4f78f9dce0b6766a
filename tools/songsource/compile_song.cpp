// A song's files compiled into a song image: a song source, or a MIDI file with the source of its
// sound. Every tool that turns these files into an image does it here, with the same messages.
#include "tools/songsource/compile_song.h"

#include "tools/songsource/midi_file.h"
#include "tools/songsource/song_source.h"
#include "tools/songwrite/file_bytes.h"

#include <stdexcept>

namespace vesperine::songsource {

CompiledImage compileSongImage(const std::string& path, SongFile kind, const std::string& patches) {
    CompiledSong compiled;
    if (kind == SongFile::Midi) {
        compiled = patches.empty() ? defaultBank() : compileSourceFile(patches, SourcePart::SoundOnly);
        const std::vector<uint8_t> bytes = songwrite::readFileBytes(path, songwrite::FileKind::Midi);
        addMidi(compiled, importMidi(bytes.data(), bytes.size(), path));
    } else {
        compiled = compileSourceFile(path);
    }
    CompiledImage out;
    try {
        out.image = songwrite::writeSong(compiled.song);
    } catch (const std::invalid_argument& e) {  // what the compiler's own checks let through
        throw SourceError(path + ": " + e.what());
    }
    out.patchNames = std::move(compiled.patchNames);
    if (kind == SongFile::Source) {
        out.title = std::move(compiled.title);
        out.author = std::move(compiled.author);
    }
    out.warnings = std::move(compiled.warnings);
    return out;
}

}  // namespace vesperine::songsource
