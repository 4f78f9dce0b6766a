// A song from a file for the commands that play or render one: a song image as it stands, or a
// song source compiled in memory, which also names the patches.
#include "tools/source_input/song_input.h"

#include "tools/songwrite/song_file.h"

namespace vesperine {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

SongInput readSongInput(const std::string& path) {
    if (endsWith(path, ".yaml") || endsWith(path, ".yml")) return songsource::compileSongImage(path);
    SongInput input;
    SongNames names;
    input.image = songwrite::readSongImageFile(path, &names);
    input.title = std::move(names.title);
    input.author = std::move(names.author);
    return input;
}

}  // namespace vesperine
