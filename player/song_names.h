// A song's title and author: what a player shows in its window and names its WAV file after.
#pragma once

#include <string>
#include <string_view>

namespace vesperine {

struct SongNames {
    std::string title;
    std::string author;
};

// The built-in song's.
inline const SongNames kBuiltinSongNames{"Vesperine", "Dorvalin"};

inline constexpr size_t kMaxSongNameLength = 64;

// Empty when `name` can be part of a file name on Linux and on Windows: 1 to 64 printable
// ASCII characters, none of / \ : * ? " < > |, no space or dot at either end, and not a device
// name Windows reserves. Otherwise the rule it breaks, as one line ("holds ':', ...").
std::string songNameProblem(std::string_view name);

// "TITLE - AUTHOR": the window's name; with ".wav", the file that Render Wave writes.
std::string songLabel(const SongNames& names);

}  // namespace vesperine
