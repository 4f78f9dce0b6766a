// songtool player: the window program (a stub) with a song and its names attached, so that it
// plays that song under those names.
#pragma once

#include "player/song_names.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

// The window program installed beside this one: vesperine, or vesperine.exe on Windows.
std::string defaultPlayerStub();

// Writes `out`: the stub's own bytes (without any song a player already carries), then the
// image and the names. Everything is checked before anything is written: the names (the rule
// broken, in one line), the image (it must parse, and last no longer than a WAV file holds),
// and the stub (a window program of this project). An `out` that exists is replaced only once
// the new file is whole; on Linux it gets the run bits. Returns 0, or prints one line on stderr
// and returns 2 (a request that cannot be met) or 1 (a file that cannot be read or written).
int writePlayer(const std::vector<uint8_t>& image, const SongNames& names, const std::string& stub,
                const std::string& out);

}  // namespace vesperine
