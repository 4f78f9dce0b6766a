// A song from a file for the commands that play or render one: a song image as it stands, or a
// song source compiled in memory, which also names the patches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

struct SongInput {
    std::vector<uint8_t> image;
    std::vector<std::string> patchNames;  // by program; empty for an image
    std::vector<std::string> warnings;    // the compiler's, each naming the file
};

// A file named *.yaml or *.yml is compiled; any other is read as a song image. Throws
// songwrite::SourceError (its message names the file) when it cannot be read or compiled.
SongInput readSongInput(const std::string& path);

}  // namespace vesperine
