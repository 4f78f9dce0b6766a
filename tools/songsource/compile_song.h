// A song's files compiled into a song image: a song source, or a MIDI file with the source of its
// sound. Every tool that turns these files into an image does it here, with the same messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine::songsource {

enum class SongFile { Source, Midi };

struct CompiledImage {
    std::vector<uint8_t> image;
    std::vector<std::string> patchNames;  // by program number
    std::vector<std::string> warnings;    // each names the file
    std::string title, author;            // the source's; empty for a MIDI file
};

// Compiles the song source at `path`; or imports the MIDI file at `path` onto the sound of
// `patches` (a song source of which only the sound is taken; the default General MIDI bank when
// empty), which is compiled first. Throws SourceError naming the file at fault.
CompiledImage compileSongImage(const std::string& path, SongFile kind = SongFile::Source,
                               const std::string& patches = {});

// The same for a file already read into `bytes` (a page's, which has no files): `name` names it
// in messages, and a MIDI file is imported onto the default General MIDI bank. The size limits
// of the files read from a path hold. A source's `midi:` is still a file beside `name`.
CompiledImage compileSongImage(const std::vector<uint8_t>& bytes, const std::string& name, SongFile kind);

}  // namespace vesperine::songsource
