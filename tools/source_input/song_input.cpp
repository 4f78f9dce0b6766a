// A song from a file for the commands that play or render one: a song image as it stands, or a
// song source compiled in memory, which also names the patches.
#include "tools/source_input/song_input.h"

#include "tools/songsource/song_source.h"
#include "tools/songwrite/file_bytes.h"

#include <stdexcept>

namespace vesperine {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

SongInput readSongInput(const std::string& path) {
    SongInput input;
    if (!endsWith(path, ".yaml") && !endsWith(path, ".yml")) {
        input.image = songwrite::readFileBytes(path, songwrite::FileKind::SongImage);
        return input;
    }
    songsource::CompiledSong compiled = songsource::compileSourceFile(path);
    try {
        input.image = songwrite::writeSong(compiled.song);
    } catch (const std::invalid_argument& e) {
        throw songwrite::SourceError(path + ": " + e.what());
    }
    input.patchNames = std::move(compiled.patchNames);
    input.warnings = std::move(compiled.warnings);
    return input;
}

}  // namespace vesperine
