// A song from a file for the commands that play or render one: a song image as it stands, or a
// song source compiled in memory, which also names the patches.
#pragma once

#include "tools/songsource/compile_song.h"

#include <string>

namespace vesperine {

// The image; for a source also the patch names by program and the compiler's warnings.
using SongInput = songsource::CompiledImage;

// A file named *.yaml or *.yml is compiled; any other is read as a song image, or as a player
// whose song (and its names) is taken. Throws
// songwrite::SourceError (its message names the file) when it cannot be read or compiled.
SongInput readSongInput(const std::string& path);

}  // namespace vesperine
