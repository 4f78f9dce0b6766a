// The song a window program plays and the names it shows: the song attached to the program's
// own file, or the built-in song.
#pragma once

#include "player/attachment.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

struct WindowSong {
    std::vector<uint8_t> attached;  // the attached image; empty for the built-in song
    const uint8_t* image = nullptr;
    size_t size = 0;
    std::string title;     // "TITLE - AUTHOR": the window's name
    std::string label;     // the greyed text beside the buttons
    std::string waveFile;  // what Render Wave writes: "TITLE - AUTHOR.wav"
};

// From the program's own file (null when it cannot be opened): its attachment, or else the
// built-in image with its names and the maker's address as the label. False, with `problem`
// one line for the user, when the file cannot be read or its attachment is damaged.
bool loadWindowSong(FileReader* ownFile, const uint8_t* builtin, size_t builtinSize,
                    WindowSong& song, std::string& problem);

}  // namespace vesperine
