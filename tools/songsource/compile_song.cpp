// A song's files compiled into a song image: a song source, or a MIDI file with the source of its
// sound. Every tool that turns these files into an image does it here, with the same messages.
#include "tools/songsource/compile_song.h"

#include "tools/songsource/midi_file.h"
#include "tools/songsource/song_source.h"
#include "tools/songwrite/file_bytes.h"

#include <stdexcept>

namespace vesperine::songsource {

namespace {

// The image of a compiled song; `name` is the file's, for the messages.
CompiledImage imageOf(CompiledSong& compiled, const std::string& name, SongFile kind) {
    CompiledImage out;
    try {
        out.image = songwrite::writeSong(compiled.song);
    } catch (const std::invalid_argument& e) {  // what the compiler's own checks let through
        throw SourceError(name + ": " + e.what());
    }
    out.patchNames = std::move(compiled.patchNames);
    if (kind == SongFile::Source) {
        out.title = std::move(compiled.title);
        out.author = std::move(compiled.author);
    }
    out.warnings = std::move(compiled.warnings);
    return out;
}

}  // namespace

CompiledImage compileSongImage(const std::string& path, SongFile kind, const std::string& patches) {
    CompiledSong compiled;
    if (kind == SongFile::Midi) {
        compiled = patches.empty() ? defaultBank() : compileSourceFile(patches, SourcePart::SoundOnly);
        const std::vector<uint8_t> bytes = songwrite::readFileBytes(path, songwrite::FileKind::Midi);
        addMidi(compiled, importMidi(bytes.data(), bytes.size(), path));
    } else {
        compiled = compileSourceFile(path);
    }
    return imageOf(compiled, path, kind);
}

CompiledImage compileSongImage(const std::vector<uint8_t>& bytes, const std::string& name, SongFile kind) {
    const size_t limit = kind == SongFile::Midi ? songwrite::kMaxMidiBytes : songwrite::kMaxSourceBytes;
    if (bytes.size() > limit)
        throw SourceError(name + ": larger than " + std::to_string(limit >> 20) + " MiB, the most " +
                          (kind == SongFile::Midi ? "a MIDI file" : "a song source") + " may hold");
    CompiledSong compiled;
    if (kind == SongFile::Midi) {
        compiled = defaultBank();
        addMidi(compiled, importMidi(bytes.data(), bytes.size(), name));
    } else {
        compiled = compileSource(std::string(bytes.begin(), bytes.end()), name);
    }
    return imageOf(compiled, name, kind);
}

}  // namespace vesperine::songsource
