// Writes the fuzzers' seed corpora from the project's own songs, sources and MIDI files:
//   make_fuzz_seeds SOURCE_DIR OUT_DIR  fills OUT_DIR/image, OUT_DIR/midi and OUT_DIR/source.
#include "data/builtin_song.h"
#include "tests/test_songs.h"
#include "tests/tools/smf_bytes.h"
#include "tools/songsource/compile_song.h"
#include "tools/songsource/midi_file.h"
#include "tools/songwrite/file_bytes.h"
#include "tools/songwrite/song_decoder.h"
#include "tools/songwrite/song_writer.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vesperine;
using testing::Track;
using testing::smf;

namespace {

// Turns a failed write into an exception carrying the path, so the single catch in main ends the
// run with status 1. Files written before it stay on disk.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!songwrite::writeFileBytes(path, bytes)) throw std::runtime_error(path + ": cannot write");
}

// A small song every reader path can take whole, rendering included.
songwrite::Song tinySong() {
    // Keep the written image within kSmallImage (4096 bytes) in fuzz_entries.cpp: songImage
    // renders only images up to that size, so a larger seed would skip the synthesizer.
    songwrite::Song s = testing::baseSong();
    s.endTime = 400;
    s.timing = {{0, 500000, 4, 2, 24}, {192, 400000, 3, 2, 24}};
    s.patches = {songwrite::patchBody(testing::steadyParams(2), 4,
                                      {{0, 127, kEnvelope1Params[kEnvAmount]},
                                       {10, 90, kOscillatorParams[0][kOscRingMod]}})};
    s.speech = {"!hEH_lOW "};
    // Three notes share tick 0, so the seed holds a chord; the next one sits on channel 15, the
    // last of the sixteen.
    for (uint8_t n : {60, 64, 67}) testing::addNote(s, 0, 0, n, 90, 96);
    testing::addNote(s, 15, 96, 62, 100, 96);
    s.channels[0].controllers[6].push_back({0, 100});
    s.channels[0].pitchBends.push_back({48, 0, 64});
    s.channels[0].programs.push_back({0, 0});
    return s;
}

std::vector<std::vector<uint8_t>> handMadeMidi() {
    // Times passed to at() are deltas. Arrays without a status byte use running status: {60, 90}
    // repeats note-on 0x92 while key 60 still sounds, and {1, 3} continues 0xB2 as controller 1.
    // The one note-off at tick 15 thus meets two note-ons, and controller 123 follows at tick 20.
    // The drum note starts and ends at tick 25, with length zero.
    Track all;
    all.at(0, {0xFF, 0x58, 4, 3, 2, 24, 8}).at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}).at(0, {0xC2, 5});
    all.at(0, {0xF0, 3, 0x7E, 0x7F, 0xF7}).at(0, {0xFF, 0x01, 1, 'x'}).at(0, {0x92, 60, 100});
    all.at(0, {60, 90}).at(10, {0xB2, 7, 99}).at(0, {1, 3}).at(0, {0xA2, 60, 5}).at(0, {0xD2, 7});
    all.at(0, {0xE2, 0, 0x40}).at(5, {0x82, 60, 64}).at(5, {0xB2, 123, 0}).at(5, {0x99, 36, 100});
    all.at(0, {0x89, 36, 20}).end();
    // The tempo halves from 500000 to 250000 microseconds per quarter at tick 100, just where
    // track a releases its note and track b starts one. Track b ends its note at tick 150 with a
    // velocity-0 note-on instead of a note-off.
    Track tempo, a, b;
    tempo.at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}).at(100, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90}).end();
    a.at(0, {0x90, 60, 100}).at(100, {0x80, 60, 0}).end();
    b.at(100, {0x90, 64, 90}).at(50, {0x90, 64, 0}).end();
    return {smf(0, 480, {all}), smf(1, 96, {tempo, a, b})};
}

// Follows the same decode and export path as songImage; the warnings are dropped.
std::vector<uint8_t> exported(const std::vector<uint8_t>& image) {
    std::vector<std::string> warnings;
    return songsource::exportMidi(songwrite::decodeSong(image.data(), image.size(), "seed"), warnings);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const std::string src = argv[1], out = argv[2];
    try {
        // All three images exist before the first write, so a song that fails to compile leaves
        // the output untouched.
        const std::vector<uint8_t> builtin(kBuiltinSong, kBuiltinSong + kBuiltinSongSize);
        const std::vector<uint8_t> example = songsource::compileSongImage(src + "/docs/song-example.yaml").image;
        const std::vector<uint8_t> tiny = songwrite::writeSong(tinySong());
        writeFile(out + "/image/builtin.song", builtin);
        writeFile(out + "/image/example.song", example);
        writeFile(out + "/image/tiny.song", tiny);
        writeFile(out + "/midi/builtin.mid", exported(builtin));
        writeFile(out + "/midi/example.mid", exported(example));
        writeFile(out + "/midi/tiny.mid", exported(tiny));
        int n = 0;
        for (const auto& midi : handMadeMidi()) writeFile(out + "/midi/hand" + std::to_string(++n) + ".mid", midi);
        for (const char* name : {"data/vesperine.yaml", "docs/song-example.yaml", "tools/songsource/default_bank.yaml"}) {
            const std::string path = src + "/" + name;
            // Only the name after the last slash is kept, so the listed files need distinct names
            // or a later one would replace an earlier one.
            const std::string base = path.substr(path.rfind('/') + 1);
            writeFile(out + "/source/" + base, songwrite::readFileBytes(path, songwrite::FileKind::Source));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
