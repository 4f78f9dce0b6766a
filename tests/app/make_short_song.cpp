// Writes a one-second song image, for a player whose window must see its song end.
#include "tests/test_songs.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_short_song OUT.song\n");
        return 2;
    }
    using namespace vesperine;
    // One held note from the first tick to the last: 192 ticks at 96 per quarter and 120 beats
    // per minute is one second.
    songwrite::Song song = testing::baseSong();
    song.globals = testing::neutralGlobals();
    song.patches = {songwrite::patchBody(testing::steadyParams(), 8, {})};
    testing::addNote(song, 0, 0, 69, 100, 192);
    song.endTime = 192;
    std::vector<uint8_t> image;
    try {
        image = songwrite::writeSong(song);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_short_song: %s\n", e.what());
        return 1;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
}
