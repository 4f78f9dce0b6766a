// A song image with its program changes taken out, for a host format that cannot deliver them:
// every channel then plays program 0, as the synthesizer starts.
//   without_programs IN.song OUT.song
#include "tools/songwrite/file_bytes.h"
#include "tools/songwrite/song_decoder.h"
#include "tools/songwrite/song_writer.h"
#include "tools/songwrite/source_error.h"

#include <cstdio>
#include <exception>

using namespace vesperine::songwrite;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: without_programs IN.song OUT.song\n");
        return 2;
    }
    try {
        const std::vector<uint8_t> image = readFileBytes(argv[1], FileKind::SongImage);
        Song song = decodeSong(image.data(), image.size(), argv[1]);
        for (ChannelEvents& channel : song.channels) channel.programs.clear();
        if (!writeFileBytes(argv[2], writeSong(song))) {
            std::perror(argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "without_programs: %s\n", e.what());
        return 1;
    }
    return 0;
}
