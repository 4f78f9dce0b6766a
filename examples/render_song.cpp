// Renders a song image into a 16-bit stereo WAV file with the embedding library alone (the
// synthesizer and the song player, no threads, no files of theirs): the same bytes as
// `songtool render`.   render_song SONG.song OUT.wav [RATE]
#include "player/pcm.h"
#include "player/sequencer.h"
#include "player/song_cursor.h"
#include "player/song_image.h"
#include "synth/little_endian.h"
#include "synth/synth.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

using namespace vesperine;

int main(int argc, char** argv) {
    const unsigned long rate = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 44100;
    std::FILE* in = argc > 2 ? std::fopen(argv[1], "rb") : nullptr;
    if (!in || !supportedSampleRate(static_cast<int64_t>(rate))) {
        std::fprintf(stderr, "usage: render_song SONG.song OUT.wav [RATE, %d..%d]\n", kMinSampleRate, kMaxSampleRate);
        return 2;
    }
    std::vector<uint8_t> song;
    for (int c; (c = std::fgetc(in)) != EOF;) song.push_back(static_cast<uint8_t>(c));
    std::fclose(in);

    // The image is read in place; its sound (patches, global effects, speech texts) is copied.
    auto image = std::make_unique<SongImage>();
    const char* why = nullptr;
    if (!parseSong(song.data(), song.size(), *image, &why)) {
        std::fprintf(stderr, "%s: not a song image: %s\n", argv[1], why);
        return 1;
    }
    const SoundSet sound = soundSetOf(*image);
    auto synth = std::make_unique<Synth>();  // one block of storage, a few megabytes
    Sequencer sequencer(*image, sound, *synth);
    sequencer.setSampleRate(static_cast<uint32_t>(rate));
    sequencer.rewind();  // sets the synthesizer up with the song's sound
    SongCursor cursor(*synth, sequencer);

    std::FILE* out = std::fopen(argv[2], "wb");
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                          16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    writeU32Le(header + 24, static_cast<uint32_t>(rate));
    writeU32Le(header + 28, static_cast<uint32_t>(4 * rate));
    if (!out || std::fwrite(header, 1, sizeof header, out) != sizeof header) return 1;
    // Any slice size gives the same samples: the cursor cuts each slice where an event is due.
    float floats[2 * 1024];
    int16_t pcm[2 * 1024];
    uint32_t bytes = 0;
    while (!cursor.ended()) {
        const uint32_t frames = cursor.render(floats, 1024);
        floatsToPcm16(floats, pcm, 2 * frames, 32767.0f, 32767.0f);
        for (uint32_t i = 0; i < 2 * frames; ++i) {
            const uint8_t sample[2] = {static_cast<uint8_t>(pcm[i]), static_cast<uint8_t>(pcm[i] >> 8)};
            std::fwrite(sample, 1, 2, out);
        }
        bytes += 4 * frames;
    }
    writeU32Le(header + 4, bytes + 36);
    writeU32Le(header + 40, bytes);
    const bool written = std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(header, 1, 44, out) == 44;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
