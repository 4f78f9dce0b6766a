// A song image read from a file: an image as it stands, or the song a player carries.
#pragma once

#include "player/song_names.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine::songwrite {

// The image in the file at `path`: the file itself (within a song image's size limit), or, when
// it is a window program with a song attached (songtool player), that song, whose names go to
// `names` if given. Throws SourceError naming the file: a program with a damaged song, or a
// program that carries none, is refused.
std::vector<uint8_t> readSongImageFile(const std::string& path, SongNames* names = nullptr);

}  // namespace vesperine::songwrite
