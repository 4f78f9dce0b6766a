// Vesperine: renders the built-in song to "Vesperine - Dorvalin.wav" in the current directory.
#include "data/builtin_song.h"
#include "player/song_player.h"

#include <cstdio>
#include <memory>

int main() {
    auto player = std::make_unique<vesperine::SongPlayer>();
    if (!player->open(vesperine::kBuiltinSong, vesperine::kBuiltinSongSize, 44100)) return 1;
    if (!player->renderToWave("Vesperine - Dorvalin.wav")) {
        std::fprintf(stderr, "vesperine: cannot write \"Vesperine - Dorvalin.wav\"\n");
        return 1;
    }
    return 0;
}
